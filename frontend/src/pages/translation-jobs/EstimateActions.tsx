import type { JobEstimate } from '../../api/types';
import { t } from '../../i18n/texts';

interface Props {
  shown: JobEstimate | null; // the estimate of exactly the request the form holds now
  busy: boolean;
  onEstimate?: () => void; // none: the estimate button submits its form
  onStart: () => void;
}

// Estimate, then start: the start appears only beside an estimate, and a job that would hold no
// product cannot be started (aria-disabled, so the focus stays on the button).
export function EstimateActions({ shown, busy, onEstimate, onStart }: Props) {
  const empty = shown !== null && (shown.total ?? shown.products) === 0;
  return (
    <div class="actions">
      <button
        type={onEstimate ? 'button' : 'submit'}
        class={shown ? 'button button--secondary' : 'button button--primary'}
        aria-disabled={busy ? 'true' : undefined}
        onClick={onEstimate}
      >
        {t('jobs.estimate_button')}
      </button>
      {shown && (
        <button
          type="button"
          class="button button--primary"
          aria-disabled={busy || empty ? 'true' : undefined}
          onClick={() => !empty && onStart()}
        >
          {t('jobs.start')}
        </button>
      )}
    </div>
  );
}
