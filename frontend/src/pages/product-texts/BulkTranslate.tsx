import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { JobEstimate, JobRequest, JobScope } from '../../api/types';
import { languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { user } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { LanguageSelect } from '../../ui/Selects';
import { EstimateActions } from '../translation-jobs/EstimateActions';
import { EstimateText } from '../translation-jobs/EstimateText';
import { count } from '../translation-jobs/format';
import { kMaxProducts } from '../translation-jobs/jobs';

interface BulkProps {
  shop: number;
  from: number; // the list's language: the texts translated
  selected: readonly number[];
  onStarted: () => void;
}

// A translation job over the products selected in the list (or, for administrators, every product
// of the shop or those without texts in the target), started only after its estimate was shown
// for exactly that request.
export function BulkTranslate({ shop, from, selected, onStarted }: BulkProps) {
  const admin = user.value?.role === 'admin';
  const targets = languages.value.filter((l) => l.id !== from);
  const [to, setTo] = useState(String(targets[0]?.id ?? ''));
  const [scope, setScope] = useState<JobScope>('list');
  const [estimate, setEstimate] = useState<{ key: string; value: JobEstimate } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [started, setStarted] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  if (targets.length === 0) return null;

  const request: JobRequest = { shopID: shop, fromLangID: from, toLangID: Number(to), scope, write: 'empty' };
  if (scope === 'list') request.productIDs = [...selected];
  const key = JSON.stringify(request);
  const shown = estimate?.key === key ? estimate.value : null;
  const tooMany = scope === 'list' && selected.length > kMaxProducts;
  const none = scope === 'list' && selected.length === 0;

  const run = async (action: () => Promise<void>) => {
    if (busy) return;
    setError(null);
    setStarted(null);
    if (tooMany) return setError(t('jobs.ids_too_many', count(kMaxProducts)));
    if (none) return setError(t('product.select_first'));
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  };
  const onEstimate = () =>
    void run(async () => {
      const reply = await api.estimateJob(request);
      if (!reply.ok) return setError(errorText(reply.error));
      setEstimate({ key, value: reply.data });
    });
  const onStart = () =>
    void run(async () => {
      const reply = await api.startJob(request);
      if (!reply.ok) {
        const e = reply.error;
        return setError(e.status === 409 && e.text === null ? t('jobs.already_running') : errorText(e));
      }
      setEstimate(null);
      setStarted(reply.data.job.id);
      onStarted();
    });

  return (
    <section class="bulk" aria-labelledby="bulk-title">
      <h2 id="bulk-title" class="subhead">
        {t('product.bulk_title')}
      </h2>
      {admin ? (
        <fieldset class="choices">
          <legend>{t('jobs.products')}</legend>
          {(['list', 'all', 'missing'] as const).map((s) => (
            <label key={s} class="choice">
              <input type="radio" name="bulk_scope" value={s} checked={scope === s} onChange={() => setScope(s)} />
              {s === 'list' ? t('product.bulk_selected', count(selected.length)) : t(`jobs.scope_${s}`)}
            </label>
          ))}
        </fieldset>
      ) : (
        <p>{t('product.bulk_selected', count(selected.length))}</p>
      )}
      <LanguageSelect id="bulk_to" label={t('product.bulk_into')} value={to} onChange={setTo} items={targets} />
      <p class="field__hint">{t('jobs.write_empty_only')}</p>
      {error && <Alert kind="error">{error}</Alert>}
      {started !== null && (
        <Alert kind="success">
          {t('jobs.started', started)} <Link to="translation-jobs">{t('product.bulk_follow')}</Link>
        </Alert>
      )}
      {shown && <EstimateText estimate={shown} fromLang={from} />}
      <EstimateActions shown={shown} busy={busy} onEstimate={onEstimate} onStart={onStart} />
    </section>
  );
}
