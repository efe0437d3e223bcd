import { useEffect, useRef, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import type { ApiError } from '../../api/http';
import { t } from '../../i18n/texts';
import { guardLeaving } from '../../router/address';
import { allowList } from '../../product/allowList';
import { changedFields, looksLikeXhtml, updatableFields, xhtmlFields, type Texts, type UpdatableField } from '../../product/fields';
import { SafeMarkup } from '../../product/SafeMarkup';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Field } from '../../ui/Field';
import { SubmitButton } from '../../ui/SubmitButton';
import { useSubmit } from '../../ui/useSubmit';

// Lines of the fields written on several.
const rowsOf: Partial<Record<UpdatableField, number>> = {
  description: 10,
  description_short: 4,
  usage: 5,
  meta_description: 3,
};

// Elements that the allow-list refuses, as far as a quick look at the text tells.
function refusedHere(text: string): boolean {
  if (!looksLikeXhtml(text)) return true;
  return [...text.matchAll(/<([a-zA-Z][a-zA-Z0-9]*)/g)].some((m) => !(m[1]!.toLowerCase() in allowList.elements));
}

// The field a refusal of the service concerns, when it can be told.
function refusedField(error: ApiError, changes: Partial<Texts>): UpdatableField | null {
  if (error.status !== 400) return null;
  const markup = (Object.keys(changes) as UpdatableField[]).filter((f) => xhtmlFields.has(f));
  const suspects = markup.filter((f) => refusedHere(changes[f] ?? ''));
  if (suspects.length === 1) return suspects[0]!;
  return markup.length === 1 ? markup[0]! : null;
}

interface TextsFormProps {
  productKey: ProductKey;
  original: Texts;
  onSaved: (texts: Texts) => void;
  idPrefix?: string; // when two forms share the page
  saveLabel?: string;
  sendAll?: boolean; // a translation is saved whole
}

// The updatable texts of one product in one language. A save sends only what changed; a failed
// save keeps everything typed and shows the service's message at its field.
export function TextsForm({ productKey, original, onSaved, idPrefix = '', saveLabel, sendAll = false }: TextsFormProps) {
  const [texts, setTexts] = useState<Texts>(original);
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<UpdatableField, string>>>({});
  const [saved, setSaved] = useState<string | null>(null);
  const [preview, setPreview] = useState<Partial<Record<UpdatableField, boolean>>>({});
  const dirty = useRef(false);
  dirty.current = Object.keys(changedFields(original, texts)).length > 0;
  useEffect(() => {
    guardLeaving(() => dirty.current, t('product.leave_unsaved'));
    return () => guardLeaving(null);
  }, []);
  const { busy, error, onSubmit } = useSubmit(async () => {
    setSaved(null);
    const changes = sendAll ? { ...texts } : changedFields(original, texts);
    if (Object.keys(changes).length === 0) {
      setSaved(t('product.nothing_changed'));
      return null;
    }
    const reply = await api.saveProductText(productKey, changes);
    if (!reply.ok) {
      const text = errorText(reply.error);
      const field = refusedField(reply.error, changes);
      setFieldErrors(field ? { [field]: text } : {});
      return field ? t('product.save_refused') : text;
    }
    setFieldErrors({});
    setSaved(reply.data.message);
    onSaved(texts);
    return null;
  });
  const set = (f: UpdatableField) => (v: string) => setTexts((old) => ({ ...old, [f]: v }));
  return (
    <form onSubmit={onSubmit} noValidate class="texts">
      {error && <Alert kind="error">{error}</Alert>}
      {saved && <Alert kind="success">{saved}</Alert>}
      {updatableFields.map((f) => {
        const id = `${idPrefix}${f}`;
        const markup = xhtmlFields.has(f);
        return (
          <div key={f} class={markup ? 'markup-field' : undefined}>
            <Field
              id={id}
              label={t(`product.field_${f}`)}
              value={texts[f]}
              onInput={set(f)}
              rows={rowsOf[f]}
              error={fieldErrors[f]}
              hint={markup ? t('product.markup_hint') : undefined}
            />
            {markup && (
              <>
                <button
                  type="button"
                  class="button button--quiet-dark"
                  aria-expanded={preview[f] ? 'true' : 'false'}
                  aria-controls={`${id}-preview`}
                  onClick={() => setPreview((p) => ({ ...p, [f]: !p[f] }))}
                >
                  {preview[f] ? t('product.hide_preview') : t('product.show_preview')}
                </button>
                {preview[f] && (
                  <div id={`${id}-preview`}>
                    <SafeMarkup html={texts[f]} label={t('product.preview_of', t(`product.field_${f}`))} />
                  </div>
                )}
              </>
            )}
          </div>
        );
      })}
      <div class="actions">
        <SubmitButton busy={busy}>{saveLabel ?? t('product.save')}</SubmitButton>
      </div>
    </form>
  );
}
