import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { Shop } from '../../api/types';
import { t } from '../../i18n/texts';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Page } from '../../ui/Page';
import { JobForm } from './JobForm';
import { JobList } from './JobList';

// Many products of a shop translated in the background: a form that shows what a job would send
// before it starts, and the jobs with their progress, which the page follows while they run.
export default function TranslationJobsPage() {
  const [shops, setShops] = useState<Shop[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [changes, setChanges] = useState(0); // a job started, cancelled or retried: read the list again
  useEffect(() => {
    void api.shops().then((reply) => {
      if (reply.ok) setShops(reply.data.items);
      else setError(errorText(reply.error));
    });
  }, []);
  const changed = () => setChanges((n) => n + 1);
  return (
    <Page title={t('jobs.title')}>
      <p>{t('jobs.intro')}</p>
      {error && <Alert kind="error">{error}</Alert>}
      {shops && <JobForm shops={shops} onStarted={changed} />}
      <JobList shops={shops ?? []} changes={changes} onChanged={changed} />
    </Page>
  );
}
