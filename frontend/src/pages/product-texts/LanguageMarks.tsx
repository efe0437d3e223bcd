import type { Language } from '../../api/types';
import { t } from '../../i18n/texts';

// Per active language whether the product has texts in it: the language's code with a tick or a
// dash, and the same in words for a screen reader.
export function LanguageMarks({ items, has }: { items: readonly Language[]; has: readonly number[] }) {
  return (
    <span class="marks">
      {items.map((l) => {
        const yes = has.includes(l.id);
        return (
          <span key={l.id} class={yes ? 'mark mark--yes' : 'mark mark--no'}>
            <span aria-hidden="true">
              {l.iso_code.toUpperCase()} {yes ? '✓' : '–'}
            </span>
            <span class="visually-hidden">{t(yes ? 'product.has_texts' : 'product.no_texts', l.name)}</span>
          </span>
        );
      })}
    </span>
  );
}
