import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { Shop, TranslationJob } from '../../api/types';
import { t } from '../../i18n/texts';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Pager } from '../../ui/Pager';
import { JobCard } from './JobCard';
import { isActive } from './jobs';
import { createPoller } from './poll';

const kPageSize = 20;
const kPollMs = 1000;

interface Props {
  shops: Shop[];
  changes: number;
  onChanged: () => void;
}

// The jobs, newest first, read again about once a second while one of them runs; polling ends
// when none runs and when the page is left.
export function JobList({ shops, changes, onChanged }: Props) {
  const [list, setList] = useState<{ jobs: TranslationJob[]; total: number } | null>(null);
  const [offset, setOffset] = useState(0);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let running = false; // as the last answer said: a failed call is tried again only then
    const poller = createPoller({
      load: () => api.jobs({ limit: kPageSize, offset }),
      onValue: (reply) => {
        setError(reply.ok ? null : errorText(reply.error));
        if (!reply.ok) return;
        setList(reply.data);
        running = reply.data.jobs.some(isActive);
      },
      keepGoing: (reply) => (reply.ok ? reply.data.jobs.some(isActive) : running),
      intervalMs: kPollMs,
    });
    poller.poke();
    return () => poller.stop();
  }, [offset, changes]);

  const shopName = (id: number) => shops.find((s) => s.id_shop === id)?.name || `#${id}`;
  const last = list ? offset + list.jobs.length : 0;
  return (
    <section class="jobs" aria-labelledby="jobs-title">
      <h2 id="jobs-title" class="subhead">
        {t('jobs.list')}
      </h2>
      {error && <Alert kind="error">{error}</Alert>}
      {list && list.total === 0 && <p>{t('jobs.none')}</p>}
      {list && list.jobs.length > 0 && (
        <ul class="job-list">
          {list.jobs.map((job) => (
            <JobCard key={job.id} job={job} shopName={shopName(job.shopID)} onChanged={onChanged} />
          ))}
        </ul>
      )}
      {list && (
        <Pager
          label={t('jobs.paging')}
          offset={offset}
          shown={list.jobs.length}
          count={list.total}
          size={kPageSize}
          onMove={setOffset}
        >
          <p class="muted">{t('jobs.showing', offset + 1, last, list.total)}</p>
        </Pager>
      )}
    </section>
  );
}
