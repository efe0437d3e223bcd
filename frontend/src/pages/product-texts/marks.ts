import type { TextMarks } from '../../api/types';

export type MarkKind = 'missing' | 'up_to_date' | 'out_of_date' | 'unreviewed';

// What the list shows for one product in one language. Before the marks arrive (or for a language
// they do not name) only whether it has texts is known.
export function marksOf(m: TextMarks | undefined, hasTexts: boolean): MarkKind[] {
  if (!m) return [hasTexts ? 'up_to_date' : 'missing'];
  if (m.up_to_date + m.out_of_date === 0) return ['missing'];
  const kinds: MarkKind[] = [];
  if (m.out_of_date > 0) kinds.push('out_of_date');
  if (m.unreviewed > 0) kinds.push('unreviewed');
  return kinds.length > 0 ? kinds : ['up_to_date'];
}

export const glyph: Record<MarkKind, string> = { missing: '–', up_to_date: '✓', out_of_date: '!', unreviewed: '?' };

// The marks of a page of products, by product and language.
export function byProduct(items: readonly TextMarks[]): Map<number, Map<number, TextMarks>> {
  const out = new Map<number, Map<number, TextMarks>>();
  for (const m of items) {
    const langs = out.get(m.id_product) ?? new Map<number, TextMarks>();
    langs.set(m.id_lang, m);
    out.set(m.id_product, langs);
  }
  return out;
}
