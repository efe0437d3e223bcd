import { useRef, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import { languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { textsOf, updatableFields, type Texts } from '../../product/fields';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { StandInNotice } from '../../ui/StandInNotice';
import { Shown } from './OverwriteReview';
import { TextsForm } from './TextsForm';

// A machine translation of the shown texts into another language, beside the source, editable,
// and stored in that language only when the user saves it.
export function TranslatePanel({ productKey, source }: { productKey: ProductKey; source: Texts }) {
  const others = languages.value.filter((l) => l.id !== productKey.lang);
  const [to, setTo] = useState(String(others[0]?.id ?? ''));
  const [running, setRunning] = useState<AbortController | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The translation, and the target's stored texts it would replace (null: none yet).
  const [result, setResult] = useState<{ lang: number; texts: Texts; stored: Texts | null } | null>(null);
  const latest = useRef<AbortController | null>(null);
  if (others.length === 0) return null;
  const start = async () => {
    const stop = new AbortController();
    latest.current = stop;
    setRunning(stop);
    setError(null);
    setResult(null);
    const lang = Number(to);
    const reply = await api.translateProductText(productKey, lang, stop.signal);
    const target = reply.ok ? await api.productText({ ...productKey, lang }) : null;
    if (latest.current !== stop) return;
    setRunning(null);
    if (stop.signal.aborted) return;
    if (!reply.ok) return setError(errorText(reply.error));
    if (target && !target.ok && target.error.status !== 404) return setError(errorText(target.error));
    setResult({ lang, texts: textsOf(reply.data), stored: target?.ok ? textsOf(target.data) : null });
  };
  const cancel = () => {
    running?.abort();
    latest.current = null;
    setRunning(null);
  };
  const target = languages.value.find((l) => String(l.id) === String(result?.lang));
  return (
    <section class="translate" aria-labelledby="translate-title">
      <h2 id="translate-title">{t('product.translate_title')}</h2>
      <StandInNotice />
      <div class="translate__bar">
        <div class="field">
          <label for="translate_to">{t('product.translate_to')}</label>
          <select id="translate_to" value={to} onChange={(e) => setTo(e.currentTarget.value)} disabled={running !== null}>
            {others.map((l) => (
              <option key={l.id} value={String(l.id)}>
                {l.name}
              </option>
            ))}
          </select>
        </div>
        {running ? (
          <button type="button" class="button button--secondary" onClick={cancel}>
            {t('product.translate_cancel')}
          </button>
        ) : (
          <button type="button" class="button button--secondary" onClick={() => void start()}>
            {t('product.translate')}
          </button>
        )}
      </div>
      {running && <p role="status">{t('product.translating')}</p>}
      {error && <Alert kind="error">{error}</Alert>}
      {result && target && (
        <div class="side-by-side">
          <div>
            <h3>{t('product.source')}</h3>
            <dl class="source-texts">
              {updatableFields.map((f) => (
                <div key={f}>
                  <dt>{t(`product.field_${f}`)}</dt>
                  <dd>
                    <Shown field={f} text={source[f]} label={t('product.source_of', t(`product.field_${f}`))} />
                  </dd>
                </div>
              ))}
            </dl>
          </div>
          <div>
            <h3>{t('product.translation_into', target.name)}</h3>
            <TextsForm
              productKey={{ ...productKey, lang: result.lang }}
              original={result.texts}
              stored={result.stored}
              idPrefix="translated_"
              sendAll
              saveLabel={t('product.save_translation', target.name)}
              onSaved={() => undefined}
            />
          </div>
        </div>
      )}
    </section>
  );
}
