import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { JobEstimate, JobRequest, JobScope, JobWrite, Shop } from '../../api/types';
import { languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { user } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Field } from '../../ui/Field';
import { LanguageSelect, ShopSelect } from '../../ui/Selects';
import { kMaxProducts, parseProductIds } from './jobs';
import { EstimateActions } from './EstimateActions';
import { EstimateText } from './EstimateText';
import { count } from './format';

interface Props {
  shops: Shop[];
  onStarted: () => void;
}

type Built = { ok: true; request: JobRequest } | { ok: false; idsError: string };

// A job is started only after its estimate was shown for exactly the request the form now holds.

// Overwriting every field is for administrators; out-of-date fields are anyone's to bring up to date.
const kWrites: readonly JobWrite[] = ['empty', 'outdated'];
const kAdminWrites: readonly JobWrite[] = ['empty', 'outdated', 'all'];
export function JobForm({ shops, onStarted }: Props) {
  const admin = user.value?.role === 'admin';
  const langs = languages.value;
  const [shop, setShop] = useState(String(shops[0]?.id_shop ?? ''));
  const [from, setFrom] = useState(String((langs.find((l) => l.is_default) ?? langs[0])?.id ?? ''));
  const [to, setTo] = useState(String(langs.find((l) => String(l.id) !== from)?.id ?? ''));
  const [scope, setScope] = useState<JobScope>('list');
  const [ids, setIds] = useState('');
  const [write, setWrite] = useState<JobWrite>('empty');
  const [estimate, setEstimate] = useState<{ key: string; value: JobEstimate } | null>(null);
  const [idsError, setIdsError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [started, setStarted] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const targets = langs.filter((l) => String(l.id) !== from);
  const build = (): Built => {
    const request: JobRequest = {
      shopID: Number(shop),
      fromLangID: Number(from),
      toLangID: Number(to),
      scope,
      write,
    };
    if (scope !== 'list') return { ok: true, request };
    const parsed = parseProductIds(ids);
    if (!parsed.ok) {
      const text =
        parsed.error === 'bad' ? t('jobs.ids_bad', parsed.bad ?? '') : t(`jobs.ids_${parsed.error}`, count(kMaxProducts));
      return { ok: false, idsError: text };
    }
    return { ok: true, request: { ...request, productIDs: parsed.ids } };
  };
  const built = build();
  const current = built.ok ? JSON.stringify(built.request) : null;
  const shown = estimate !== null && estimate.key === current ? estimate.value : null;

  const run = async (action: (r: JobRequest) => Promise<void>) => {
    if (busy) return;
    setError(null);
    setStarted(null);
    if (!built.ok) {
      setIdsError(built.idsError);
      return;
    }
    setIdsError(null);
    setBusy(true);
    try {
      await action(built.request);
    } finally {
      setBusy(false);
    }
  };
  const onEstimate = (e: Event) => {
    e.preventDefault();
    void run(async (request) => {
      const reply = await api.estimateJob(request);
      if (!reply.ok) return setError(errorText(reply.error));
      setEstimate({ key: JSON.stringify(request), value: reply.data });
    });
  };
  const onStart = () =>
    void run(async (request) => {
      const reply = await api.startJob(request);
      if (!reply.ok) {
        const e = reply.error;
        return setError(e.status === 409 && e.text === null ? t('jobs.already_running') : errorText(e));
      }
      setEstimate(null);
      setStarted(t('jobs.started', reply.data.job.id));
      onStarted();
    });
  const onChangeFrom = (value: string) => {
    setFrom(value);
    if (value === to) setTo(String(langs.find((l) => String(l.id) !== value)?.id ?? ''));
  };

  return (
    <form class="job-form" onSubmit={onEstimate} noValidate aria-labelledby="job-form-title">
      <h2 id="job-form-title" class="subhead">
        {t('jobs.new')}
      </h2>
      <div class="job-form__row">
        <ShopSelect id="job_shop" label={t('product.shop')} value={shop} onChange={setShop} items={shops} />
        <LanguageSelect
          id="job_from"
          label={t('jobs.from')}
          value={from}
          onChange={onChangeFrom}
          items={langs}
        />
        <LanguageSelect id="job_to" label={t('jobs.to')} value={to} onChange={setTo} items={targets} />
      </div>
      {admin && (
        <fieldset class="choices">
          <legend>{t('jobs.products')}</legend>
          {(['list', 'all', 'missing'] as const).map((s) => (
            <label key={s} class="choice">
              <input type="radio" name="job_scope" value={s} checked={scope === s} onChange={() => setScope(s)} />
              {t(`jobs.scope_${s}`)}
            </label>
          ))}
        </fieldset>
      )}
      {scope === 'list' && (
        <Field
          id="job_ids"
          label={t('jobs.ids')}
          value={ids}
          onInput={setIds}
          rows={3}
          hint={t('jobs.ids_hint', count(kMaxProducts))}
          error={idsError}
        />
      )}
      <fieldset class="choices">
        <legend>{t('jobs.write')}</legend>
        {(admin ? kAdminWrites : kWrites).map((w) => (
          <label key={w} class="choice">
            <input type="radio" name="job_write" value={w} checked={write === w} onChange={() => setWrite(w)} />
            {t(`jobs.write_${w}`)}
          </label>
        ))}
      </fieldset>
      {error && <Alert kind="error">{error}</Alert>}
      {started && <Alert kind="success">{started}</Alert>}
      {shown && <EstimateText estimate={shown} fromLang={Number(from)} />}
      <EstimateActions shown={shown} busy={busy} onStart={onStart} />
    </form>
  );
}
