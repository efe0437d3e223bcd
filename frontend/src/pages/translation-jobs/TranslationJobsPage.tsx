import { useState } from 'preact/hooks';
import { t } from '../../i18n/texts';
import { Alert } from '../../ui/Alert';
import { Page } from '../../ui/Page';
import { StandInNotice } from '../../ui/StandInNotice';
import { useShops } from '../../ui/useShops';
import { JobForm } from './JobForm';
import { JobList } from './JobList';

// Many products of a shop translated in the background: a form that shows what a job would send
// before it starts, and the jobs with their progress, which the page follows while they run.
export default function TranslationJobsPage() {
  const { shops, error } = useShops();
  const [changes, setChanges] = useState(0); // a job started, cancelled or retried: read the list again
  const changed = () => setChanges((n) => n + 1);
  return (
    <Page title={t('jobs.title')}>
      <p>{t('jobs.intro')}</p>
      <StandInNotice />
      {error && <Alert kind="error">{error}</Alert>}
      {shops && <JobForm shops={shops} onStarted={changed} />}
      <JobList shops={shops ?? []} changes={changes} onChanged={changed} />
    </Page>
  );
}
