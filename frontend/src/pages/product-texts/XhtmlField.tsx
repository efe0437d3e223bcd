import { useState } from 'preact/hooks';
import { t } from '../../i18n/texts';
import { looksLikeXhtml } from '../../product/fields';
import { FormattedEditor } from '../../product/FormattedEditor';
import { SafeMarkup } from '../../product/SafeMarkup';
import { representable } from '../../product/xhtml';
import { Field } from '../../ui/Field';

function formattedViewCanShow(text: string): boolean {
  return looksLikeXhtml(text) && representable(new DOMParser().parseFromString(text, 'text/html').body);
}

interface XhtmlFieldProps {
  id: string;
  label: string;
  value: string;
  onInput: (value: string) => void;
  error: string | undefined;
  rows: number;
}

// An XHTML field: the formatted view where it can show the stored mark-up without loss, and the
// source view always; a text the formatted view cannot represent opens in the source view.
export function XhtmlField({ id, label, value, onInput, error, rows }: XhtmlFieldProps) {
  const [canFormat] = useState(() => formattedViewCanShow(value));
  const [formatted, setFormatted] = useState(canFormat);
  const [preview, setPreview] = useState(false);
  const [refused, setRefused] = useState(false);
  const toFormatted = () => {
    if (!formattedViewCanShow(value)) {
      setRefused(true);
      return;
    }
    setRefused(false);
    setFormatted(true);
  };
  const labelId = `${id}-label`;
  return (
    <div class="markup-field">
      {(!canFormat || refused) && !formatted && <p class="field__hint">{t('editor.source_only')}</p>}
      {formatted ? (
        <div class="field">
          <span id={labelId} class="label">
            {label}
          </span>
          <FormattedEditor id={id} labelId={labelId} value={value} onChange={onInput} />
          {error && <div class="field__error" id={`${id}-error`}>{error}</div>}
        </div>
      ) : (
        <>
          <Field id={id} label={label} value={value} onInput={onInput} rows={rows} error={error} hint={t('product.markup_hint')} />
          <button
            type="button"
            class="button button--quiet-dark"
            aria-expanded={preview ? 'true' : 'false'}
            aria-controls={`${id}-preview`}
            onClick={() => setPreview((p) => !p)}
          >
            {preview ? t('product.hide_preview') : t('product.show_preview')}
          </button>
          {preview && (
            <div id={`${id}-preview`}>
              <SafeMarkup html={value} label={t('product.preview_of', label)} />
            </div>
          )}
        </>
      )}
      <div class="views" role="group" aria-label={t('editor.views_of', label)}>
        <button type="button" class="tool" aria-pressed={formatted ? 'true' : 'false'} onClick={toFormatted}>
          {t('editor.formatted')}
        </button>
        <button type="button" class="tool" aria-pressed={formatted ? 'false' : 'true'} onClick={() => setFormatted(false)}>
          {t('editor.source')}
        </button>
      </div>
    </div>
  );
}
