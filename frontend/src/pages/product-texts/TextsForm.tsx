import { useEffect, useRef, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import type { ApiError } from '../../api/http';
import { t } from '../../i18n/texts';
import { guardLeaving } from '../../router/address';
import { allowList } from '../../product/allowList';
import { changedFields, looksLikeXhtml, updatableFields, xhtmlFields, type Texts, type UpdatableField } from '../../product/fields';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Field } from '../../ui/Field';
import { SubmitButton } from '../../ui/SubmitButton';
import { useSubmit } from '../../ui/useSubmit';
import { XhtmlField } from './XhtmlField';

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
        const label = t(`product.field_${f}`);
        return xhtmlFields.has(f) ? (
          <XhtmlField key={f} id={id} label={label} value={texts[f]} onInput={set(f)} error={fieldErrors[f]} rows={rowsOf[f] ?? 5} />
        ) : (
          <Field key={f} id={id} label={label} value={texts[f]} onInput={set(f)} rows={rowsOf[f]} error={fieldErrors[f]} />
        );
      })}
      <div class="actions">
        <SubmitButton busy={busy}>{saveLabel ?? t('product.save')}</SubmitButton>
      </div>
    </form>
  );
}
