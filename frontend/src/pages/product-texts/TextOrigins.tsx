import { useEffect, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import type { FieldProvenance } from '../../api/types';
import { t } from '../../i18n/texts';
import type { UpdatableField } from '../../product/fields';
import { errorText } from '../../ui/errors';

// Where each of the open texts came from, read again whenever `refresh` changes (after a save or a
// review); null until known or when the service refuses (the editor then shows no marks).
export function useTextOrigins(key: ProductKey, refresh: number): Map<string, FieldProvenance> | null {
  const [origins, setOrigins] = useState<Map<string, FieldProvenance> | null>(null);
  useEffect(() => {
    let live = true;
    void api.textProvenance(key).then((reply) => {
      if (live) setOrigins(reply.ok ? new Map(reply.data.items.map((p) => [p.field, p])) : null);
    });
    return () => {
      live = false;
    };
  }, [refresh]);
  return origins;
}

export const kOutcomeId = 'review-outcome';

interface ReviewProps {
  productKey: ProductKey;
  onMarked: () => void;
  onOutcome: (text: string) => void;
}

function useMarkReviewed({ productKey, onMarked, onOutcome }: ReviewProps) {
  const [busy, setBusy] = useState(false);
  // The button goes once its texts are reviewed: the focus moves to `then` rather than be lost.
  const mark = async (then: string, fields?: string[]) => {
    setBusy(true);
    const reply = await api.markReviewed(productKey, fields);
    setBusy(false);
    onOutcome(reply.ok ? reply.data.message : errorText(reply.error));
    if (!reply.ok) return;
    document.getElementById(then)?.focus();
    onMarked();
  };
  return { busy, mark };
}

// Under a field: whether its text is out of date against its source or machine-written and not
// reviewed, and the button that marks it reviewed. Nothing for a text that needs no attention.
export function FieldOrigin({ field, origin, ...review }: ReviewProps & { field: UpdatableField; origin: FieldProvenance | undefined }) {
  const { busy, mark } = useMarkReviewed(review);
  if (!origin || (origin.state !== 'out_of_date' && !origin.machine_unreviewed)) return null;
  const label = t(`product.field_${field}`);
  return (
    <p class="field-mark" id={`origin-${field}`}>
      {origin.state === 'out_of_date' && <span>{t('product.field_out_of_date', label)}</span>}
      {origin.machine_unreviewed && <span>{t('product.field_unreviewed', label)}</span>}
      {origin.machine_unreviewed && (
        <button
          type="button"
          class="button button--secondary button--small"
          aria-label={t('product.mark_reviewed_field', label)}
          disabled={busy}
          onClick={() => void mark(field, [field])}
        >
          {t('product.mark_reviewed')}
        </button>
      )}
    </p>
  );
}

// Above the form while any text is unreviewed: marks them all reviewed at once.
export function ReviewAll({ origins, ...review }: ReviewProps & { origins: Map<string, FieldProvenance> | null }) {
  const { busy, mark } = useMarkReviewed(review);
  const unreviewed = origins ? [...origins.values()].filter((o) => o.machine_unreviewed).length : 0;
  if (unreviewed === 0) return null;
  return (
    <p class="field-mark">
      <span>{t('product.unreviewed_count', unreviewed)}</span>
      <button type="button" class="button button--secondary button--small" disabled={busy} onClick={() => void mark(kOutcomeId)}>
        {t('product.mark_all_reviewed')}
      </button>
    </p>
  );
}
