import { t } from '../../i18n/texts';
import { xhtmlFields, type Texts, type UpdatableField } from '../../product/fields';
import { SafeMarkup } from '../../product/SafeMarkup';

interface ReviewProps {
  fields: readonly UpdatableField[]; // those whose stored text the save would replace
  stored: Texts;
  incoming: Texts;
  kept: ReadonlySet<UpdatableField>;
  onChoose: (field: UpdatableField, keep: boolean) => void;
  idPrefix: string;
}

// A text as the shop shows it: mark-up formatted (through the sanitizer), plain text as it is.
export function Shown({ field, text, label }: { field: UpdatableField; text: string; label: string }) {
  if (text === '') return <p class="muted">—</p>;
  return xhtmlFields.has(field) ? <SafeMarkup html={text} label={label} /> : <p class="plain">{text}</p>;
}

// Before a translation is saved over texts that exist: each field it would replace, the stored
// text beside the new one, with the choice to keep or replace it.
export function OverwriteReview({ fields, stored, incoming, kept, onChoose, idPrefix }: ReviewProps) {
  return (
    <section class="review" aria-labelledby={`${idPrefix}review-title`}>
      <h3 id={`${idPrefix}review-title`}>{t('product.review_title')}</h3>
      <p>{t('product.review_intro')}</p>
      {fields.map((f) => {
        const label = t(`product.field_${f}`);
        return (
          <fieldset key={f} class="review__field">
            <legend>{label}</legend>
            <div class="side-by-side">
              <div>
                <h4>{t('product.review_stored')}</h4>
                <Shown field={f} text={stored[f]} label={t('product.review_stored_of', label)} />
              </div>
              <div>
                <h4>{t('product.review_new')}</h4>
                <Shown field={f} text={incoming[f]} label={t('product.review_new_of', label)} />
              </div>
            </div>
            <div class="choices choices--inline">
              <label class="choice">
                <input type="radio" name={`${idPrefix}keep_${f}`} checked={kept.has(f)} onChange={() => onChoose(f, true)} />
                {t('product.review_keep')}
              </label>
              <label class="choice">
                <input type="radio" name={`${idPrefix}keep_${f}`} checked={!kept.has(f)} onChange={() => onChoose(f, false)} />
                {t('product.review_replace')}
              </label>
            </div>
          </fieldset>
        );
      })}
    </section>
  );
}
