import { Fragment, type ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import type { ApiError } from '../../api/http';
import { t } from '../../i18n/texts';
import { guardLeaving } from '../../router/address';
import { allowList } from '../../product/allowList';
import { changedFields, looksLikeXhtml, updatableFields, xhtmlFields, type Texts, type UpdatableField } from '../../product/fields';
import { errorText } from '../../ui/errors';
import { Field } from '../../ui/Field';
import { SubmitButton } from '../../ui/SubmitButton';
import { toggled } from '../../ui/sets';
import { useSubmit } from '../../ui/useSubmit';
import { OverwriteReview } from './OverwriteReview';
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
  mainForm?: boolean; // the page's own texts: the save bar stays in view and Ctrl/Cmd+S saves
  stored?: Texts | null; // the texts a whole save would replace: each replaced one is reviewed first
  fieldNote?: (f: UpdatableField) => ComponentChildren; // shown under a field: where its text came from
}

// The updatable texts of one product in one language. A save sends only what changed; a failed
// save keeps everything typed and shows the service's message at its field. The save bar is one
// element throughout, so its buttons keep the focus: at the form's end while nothing is unsaved,
// fixed at the bottom of the viewport while something is, with the outcome announced beside it.
export function TextsForm({
  productKey,
  original,
  onSaved,
  idPrefix = '',
  saveLabel,
  sendAll = false,
  mainForm = false,
  stored = null,
  fieldNote,
}: TextsFormProps) {
  const [texts, setTexts] = useState<Texts>(original);
  const [generation, setGeneration] = useState(0); // a discard shows the fields anew
  const form = useRef<HTMLFormElement>(null);
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<UpdatableField, string>>>({});
  const [saved, setSaved] = useState<string | null>(null);
  const dirty = useRef(false);
  const unsaved = Object.keys(changedFields(original, texts)).length > 0;
  dirty.current = unsaved;
  useEffect(() => guardLeaving(() => dirty.current, t('product.leave_unsaved')), []);
  useEffect(() => {
    if (!mainForm) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key.toLowerCase() !== 's' || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
      e.preventDefault(); // not the browser's "save page"
      form.current?.requestSubmit();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [mainForm]);
  const discard = () => {
    setTexts(original);
    setFieldErrors({});
    setSaved(null);
    setGeneration((g) => g + 1);
  };
  // The fields a whole save would overwrite, shown old beside new until the user has chosen.
  const [review, setReview] = useState<UpdatableField[] | null>(null);
  const [kept, setKept] = useState<ReadonlySet<UpdatableField>>(new Set());
  const choose = (f: UpdatableField, keep: boolean) => setKept((old) => toggled(old, f, keep));
  const { busy, error, onSubmit } = useSubmit(async () => {
    setSaved(null);
    const changes: Partial<Texts> = sendAll ? { ...texts } : changedFields(original, texts);
    if (sendAll && stored) {
      if (review === null) {
        const replaced = updatableFields.filter((f) => stored[f] !== '' && stored[f] !== texts[f]);
        if (replaced.length > 0) {
          setReview(replaced);
          return null;
        }
      }
      for (const f of kept) delete changes[f];
    }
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
    setReview(null);
    setSaved(reply.data.message);
    onSaved(texts);
    return null;
  });
  const set = (f: UpdatableField) => (v: string) => setTexts((old) => ({ ...old, [f]: v }));
  const floating = mainForm && unsaved;
  return (
    <form ref={form} onSubmit={onSubmit} noValidate class={floating ? 'texts texts--unsaved' : 'texts'}>
      {updatableFields.map((f) => {
        const id = `${idPrefix}${f}`;
        const label = t(`product.field_${f}`);
        const input = xhtmlFields.has(f) ? (
          <XhtmlField key={`${f}/${generation}`} id={id} label={label} value={texts[f]} onInput={set(f)} error={fieldErrors[f]} rows={rowsOf[f] ?? 5} />
        ) : (
          <Field key={`${f}/${generation}`} id={id} label={label} value={texts[f]} onInput={set(f)} rows={rowsOf[f]} error={fieldErrors[f]} />
        );
        const note = fieldNote?.(f);
        return note ? (
          <Fragment key={f}>
            {input}
            {note}
          </Fragment>
        ) : (
          input
        );
      })}
      {review && stored && (
        <OverwriteReview fields={review} stored={stored} incoming={texts} kept={kept} onChoose={choose} idPrefix={idPrefix} />
      )}
      <div class={floating ? 'save-bar save-bar--fixed' : 'save-bar'} role="group" aria-label={t('product.save_bar')}>
        <div class="save-bar__outcome">
          <span role="status">{saved ?? (floating ? t('product.unsaved') : '')}</span>
          <span role="alert">{error ?? ''}</span>
        </div>
        <div class="actions">
          {mainForm && (
            // aria-disabled, not disabled: a focused button that turns disabled drops the focus.
            <button
              type="button"
              class="button button--secondary"
              onClick={() => unsaved && discard()}
              aria-disabled={unsaved ? undefined : 'true'}
            >
              {t('product.discard')}
            </button>
          )}
          <SubmitButton busy={busy}>{review ? t('product.review_save') : (saveLabel ?? t('product.save'))}</SubmitButton>
        </div>
      </div>
    </form>
  );
}
