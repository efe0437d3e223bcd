import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { dateTime, roleName } from './show';
import { useTexts } from './texts';

// Times are shown in the reader's zone; the table is written for UTC.
process.env['TZ'] = 'UTC';

const catalogue = JSON.parse(
  readFileSync(new URL('../../../app/catalogue/catalogue.json', import.meta.url), 'utf8'),
) as Record<string, { Frontend: Parameters<typeof useTexts>[0] }>;

interface Case {
  language: string;
  times: Array<[string, string]>;
  roles: Array<[string, string]>;
}

// Each language: the service's times as its page writes them, and the roles by their names.
const cases: Case[] = [
  {
    language: 'en',
    times: [
      ['2027-01-03T04:09:00Z', '1/3/27, 4:09 AM'],
      ['2027-01-03T04:09:59.900+00:00', '1/3/27, 4:09 AM'],
      ['2026-12-22T23:41:33+01:00', '12/22/26, 10:41 PM'],
    ],
    roles: [
      ['admin', 'administrator'],
      ['user', 'user'],
    ],
  },
  {
    language: 'pl',
    times: [
      ['2027-01-03T04:09:00Z', '3.01.2027, 04:09'],
      ['2027-01-03T04:09:59.900+00:00', '3.01.2027, 04:09'],
      ['2026-12-22T23:41:33+01:00', '22.12.2026, 22:41'],
    ],
    roles: [
      ['admin', 'administrator'],
      ['user', 'użytkownik'],
    ],
  },
];

describe.each(cases)('in $language', ({ language, times, roles }) => {
  it.each(times)('writes %s as %s', (text, shown) => {
    expect(dateTime(text, language)).toBe(shown);
  });

  it.each(roles)('names the role %s %s', (role, shown) => {
    useTexts(catalogue[language]!.Frontend);
    expect(roleName(role)).toBe(shown);
  });

  it('shows a text that is not a time, and a role it does not know, as they are', () => {
    useTexts(catalogue[language]!.Frontend);
    expect(dateTime('not yet', language)).toBe('not yet');
    expect(roleName('auditor')).toBe('auditor');
  });
});
