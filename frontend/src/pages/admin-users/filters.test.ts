import { expect, it } from 'vitest';
import { filterInSearch } from './filters';

it.each([
  ['?filter=awaiting_approval', 'awaiting_approval'],
  ['?search=x&filter=admins', 'admins'],
  ['', ''],
  ['?filter=everyone', ''],
  ['?filter=', ''],
])('%s shows %s', (search, filter) => {
  expect(filterInSearch(search)).toBe(filter);
});
