import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { TranslationJob } from '../../api/types';
import { languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { user } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { FailedProducts } from './FailedProducts';
import { count, when } from './format';
import { canCancel, canRetry, progress } from './jobs';

interface Props {
  job: TranslationJob;
  shopName: string;
  onChanged: () => void;
}

function languageName(id: number): string {
  return languages.value.find((l) => l.id === id)?.name ?? `#${id}`;
}

function stateText(job: TranslationJob): string {
  if (job.state === 'paused' && job.pauseReason === 'daily_cap') return t('jobs.state_paused_daily_cap');
  return t(`jobs.state_${job.state}`);
}

// One job: what it translates, how far it is, and what may be done with it.
export function JobCard({ job, shopName, onChanged }: Props) {
  const me = user.value;
  const admin = me?.role === 'admin';
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ kind: 'success' | 'error'; text: string } | null>(null);
  const { handled, percent } = progress(job);
  const titleId = `job-${job.id}-title`;
  const failuresId = `job-${job.id}-failures`;

  const act = async (action: 'cancel' | 'retry') => {
    if (busy) return;
    setBusy(true);
    const reply = action === 'cancel' ? await api.cancelJob(job.id) : await api.retryJob(job.id);
    setBusy(false);
    setMessage(
      reply.ok ? { kind: 'success', text: t(`jobs.${action}_done`, job.id) } : { kind: 'error', text: errorText(reply.error) },
    );
    if (reply.ok) onChanged();
  };

  return (
    <li class="job">
      <h3 id={titleId} class="job__title">
        {t('jobs.job_title', job.id, languageName(job.fromLangID), languageName(job.toLangID))}
      </h3>
      <p class="job__state">
        <span class={`badge badge--${job.state}`}>{stateText(job)}</span> {t('jobs.in_shop', shopName)}
      </p>
      <div
        class="progress"
        role="progressbar"
        aria-labelledby={titleId}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        aria-valuetext={t('jobs.progress', count(handled), count(job.total), percent)}
      >
        <div class="progress__bar" style={{ width: `${percent}%` }} />
      </div>
      <p class="job__progress">{t('jobs.progress', count(handled), count(job.total), percent)}</p>
      <dl class="facts job__facts">
        <dt>{t('jobs.done')}</dt>
        <dd>{count(job.done)}</dd>
        <dt>{t('jobs.failed')}</dt>
        <dd>{count(job.failed)}</dd>
        <dt>{t('jobs.skipped')}</dt>
        <dd>{count(job.skipped)}</dd>
        <dt>{t('jobs.characters_sent')}</dt>
        <dd>{count(job.charactersSent)}</dd>
        <dt>{t('jobs.characters_from_memory')}</dt>
        <dd>{count(job.charactersFromMemory)}</dd>
        <dt>{t('jobs.started_at')}</dt>
        <dd>{when(job.startedAt)}</dd>
        <dt>{t('jobs.finished_at')}</dt>
        <dd>{when(job.finishedAt)}</dd>
      </dl>
      <div class="actions">
        {me && canCancel(job, me.user_id, admin) && (
          <button
            type="button"
            class="button button--secondary"
            aria-disabled={busy ? 'true' : undefined}
            aria-describedby={titleId}
            onClick={() => void act('cancel')}
          >
            {t('jobs.cancel')}
          </button>
        )}
        {me && canRetry(job, me.user_id, admin) && (
          <button
            type="button"
            class="button button--secondary"
            aria-disabled={busy ? 'true' : undefined}
            aria-describedby={titleId}
            onClick={() => void act('retry')}
          >
            {t('jobs.retry')}
          </button>
        )}
        {job.failed > 0 && (
          <button
            type="button"
            class="button button--secondary"
            aria-expanded={open ? 'true' : 'false'}
            aria-controls={failuresId}
            aria-describedby={titleId}
            onClick={() => setOpen(!open)}
          >
            {t('jobs.show_failed', count(job.failed))}
          </button>
        )}
      </div>
      {message && <Alert kind={message.kind}>{message.text}</Alert>}
      <div id={failuresId}>{open && job.failed > 0 && <FailedProducts key={job.failed} job={job} />}</div>
    </li>
  );
}
