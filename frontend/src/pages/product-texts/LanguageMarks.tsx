import type { Language, TextMarks } from '../../api/types';
import { t } from '../../i18n/texts';
import { glyph, marksOf, type MarkKind } from './marks';

interface MarksProps {
  items: readonly Language[];
  has: readonly number[]; // the languages the product has texts in
  marks?: ReadonlyMap<number, TextMarks> | undefined; // by language, once known
}

function spoken(l: Language, kinds: MarkKind[], known: boolean): string {
  if (kinds[0] === 'missing') return t('product.no_texts', l.name);
  if (!known) return t('product.has_texts', l.name);
  return t('product.lang_marks', l.name, kinds.map((k) => t(`product.mark_${k}`)).join(', '));
}

// Per active language the state of the product's texts in it: the language's code with a sign
// per state (see MarksLegend), and the same in words for a screen reader.
export function LanguageMarks({ items, has, marks }: MarksProps) {
  return (
    <span class="marks">
      {items.map((l) => {
        const kinds = marksOf(marks?.get(l.id), has.includes(l.id));
        return (
          <span key={l.id} class={`mark mark--${kinds[0]}`}>
            <span aria-hidden="true">
              {l.iso_code.toUpperCase()} {kinds.map((k) => glyph[k]).join('')}
            </span>
            <span class="visually-hidden">{spoken(l, kinds, marks !== undefined)}</span>
          </span>
        );
      })}
    </span>
  );
}

// What the signs mean, for sighted users (screen readers hear each mark in words).
export function MarksLegend() {
  const kinds: MarkKind[] = ['up_to_date', 'missing', 'out_of_date', 'unreviewed'];
  return (
    <p class="muted marks-legend" aria-hidden="true">
      {kinds.map((k) => `${glyph[k]} ${t(`product.mark_${k}`)}`).join(' · ')}
    </p>
  );
}
