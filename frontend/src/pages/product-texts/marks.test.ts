import { expect, it } from 'vitest';
import type { TextMarks } from '../../api/types';
import { byProduct, marksOf } from './marks';

const m = (missing: number, up: number, out: number, unreviewed: number): TextMarks => ({
  id_product: 1,
  id_lang: 2,
  missing,
  up_to_date: up,
  out_of_date: out,
  unreviewed,
});

it.each([
  ['no marks, no texts', undefined, false, ['missing']],
  ['no marks, texts', undefined, true, ['up_to_date']],
  ['every text empty', m(8, 0, 0, 0), true, ['missing']],
  ['all current and reviewed', m(2, 6, 0, 0), true, ['up_to_date']],
  ['one out of date', m(0, 7, 1, 0), true, ['out_of_date']],
  ['one unreviewed', m(0, 8, 0, 1), true, ['unreviewed']],
  ['both', m(0, 6, 2, 3), true, ['out_of_date', 'unreviewed']],
])('%s', (_, marks, has, kinds) => {
  expect(marksOf(marks, has)).toEqual(kinds);
});

it('groups the marks of a page by product and language', () => {
  const grouped = byProduct([m(0, 8, 0, 0), { ...m(1, 7, 0, 0), id_lang: 1 }, { ...m(8, 0, 0, 0), id_product: 3 }]);
  expect(grouped.get(1)?.get(2)?.up_to_date).toBe(8);
  expect(grouped.get(1)?.get(1)?.missing).toBe(1);
  expect(grouped.get(3)?.get(2)?.missing).toBe(8);
  expect(grouped.get(2)).toBeUndefined();
});
