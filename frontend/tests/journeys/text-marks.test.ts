// Where texts came from, on the product texts page: the list marks a language out of date or
// machine-written and not reviewed, the editor marks each such field, "Mark reviewed" (per field
// and for the whole product) takes the unreviewed mark away, and the filter lists only the products
// whose texts in the open language need attention.

import { beforeAll, expect, it } from 'vitest';
import { browserForFile, expectAccessible, newContext, watchForFaults } from '../support/browser';
import { freshEmail, sql, storeProductText, verifiedAccount } from '../support/stack';

const browser = browserForFile();
const email = freshEmail('reviewer');
beforeAll(async () => {
  await verifiedAccount(email, 'Password123');
});

const q = (text: string) => `'${text.replace(/'/g, "''")}'`;

// A text of product 21 in Polish as a job wrote it from the English `source`. The products' ids
// come before every other journey's, so that their products needing attention never push these
// off the filter's first page.
function jobWrote(field: string, polish: string, source: string, reviewed: boolean): void {
  sql(
    'INSERT INTO norvo_text_provenance (id_shop, id_lang, id_product, field, origin, job_id, written_at, ' +
      'source_lang_id, source_hash, text_hash, reviewed_by, reviewed_at) VALUES ' +
      `(1, 2, 21, '${field}', 'job', 1, NOW(6), 1, SHA2(${q(source)}, 256), SHA2(${q(polish)}, 256), ` +
      `${reviewed ? '1, NOW(6)' : 'NULL, NULL'})`,
  );
}

function reviewedAt(field: string): string {
  return sql(`SELECT IFNULL(reviewed_at, 'none') FROM norvo_text_provenance WHERE id_product = 21 AND id_lang = 2 AND field = '${field}'`);
}

it('marks out-of-date and unreviewed texts in the list and the editor, marks them reviewed, and filters', async () => {
  storeProductText(21, 1, { name: 'Provenance kettle', description: '<p>A kettle, now in steel.</p>', meta_title: 'Kettle' });
  storeProductText(21, 2, { name: 'Provenance czajnik', description: '<p>Czajnik.</p>', meta_title: 'Czajnik tytuł' });
  storeProductText(22, 1, { name: 'Provenance cup', description: '<p>A cup.</p>' });
  storeProductText(22, 2, { name: 'Provenance kubek', description: '<p>Kubek.</p>' });
  jobWrote('name', 'Provenance czajnik', 'Provenance kettle', false); // up to date, not reviewed
  jobWrote('meta_title', 'Czajnik tytuł', 'Kettle', false);
  jobWrote('description', '<p>Czajnik.</p>', '<p>A kettle.</p>', true); // the English one changed since

  const context = await newContext(browser());
  expect((await context.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } })).status()).toBe(200);
  const page = await context.newPage();
  const faults = watchForFaults(page);
  const arrival = page.waitForResponse((r) => r.url().includes('/text-marks'));
  await page.goto('/en/product-texts');
  await arrival; // the products listed on arrival
  const asked: string[] = [];
  page.on('request', (r) => {
    if (r.url().includes('/text-marks')) asked.push(new URL(r.url()).searchParams.get('productIDs') ?? '');
  });
  await page.getByLabel('Name or id of the product').fill('Provenance');
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  const kettle = page.locator('.hit', { has: page.getByRole('link', { name: 'Provenance kettle' }) });
  const cup = page.locator('.hit', { has: page.getByRole('link', { name: 'Provenance cup' }) });
  await kettle.getByText('Polski: out of date, machine-written, not reviewed').waitFor();
  await kettle.getByText('English: up to date').waitFor();
  await cup.getByText('Polski: up to date').waitFor();
  expect(await kettle.locator('[aria-hidden=true]').allInnerTexts()).toContain('PL !?');
  // One request for the whole page of products found.
  expect(asked.map((ids) => ids.split(',').sort())).toEqual([['21', '22']]);
  await expectAccessible(page, 'list with marks');

  await kettle.getByRole('link', { name: 'Provenance kettle' }).click();
  await page.getByRole('tab', { name: /Polski/ }).click();
  await page.getByRole('button', { name: 'Save changes' }).waitFor();
  // The list now searches the Polish names.
  const czajnik = page.locator('.hit', { has: page.getByRole('link', { name: 'Provenance czajnik' }) });
  await czajnik.waitFor();
  await page.getByText('Description: out of date, the text it was translated from has changed since').waitFor();
  await page.getByText('Name: machine-written, not reviewed').waitFor();
  await page.getByText('Machine-written texts not reviewed: 2').waitFor();
  expect(await page.getByText('Description: machine-written, not reviewed').count()).toBe(0);
  await expectAccessible(page, 'editor with marks');

  await page.getByRole('button', { name: 'Mark Name reviewed' }).click();
  await page.getByText('Machine-written texts not reviewed: 1').waitFor();
  expect(await page.getByText('Name: machine-written, not reviewed').count()).toBe(0);
  await page.getByText('Meta title: machine-written, not reviewed').waitFor();
  expect(reviewedAt('name')).not.toBe('none');
  expect(reviewedAt('meta_title')).toBe('none');
  // The list's marks are read again: still out of date and one text unreviewed.
  await czajnik.getByText('Polski: out of date, machine-written, not reviewed').waitFor();

  await page.getByRole('button', { name: 'Mark all reviewed' }).click();
  await page.getByText('Meta title: machine-written, not reviewed').waitFor({ state: 'detached' });
  expect(await page.getByRole('button', { name: /^Mark .*reviewed$/ }).count()).toBe(0);
  expect(reviewedAt('meta_title')).not.toBe('none');
  await czajnik.getByText('Polski: out of date', { exact: true }).waitFor();
  await page.getByText('Description: out of date, the text it was translated from has changed since').waitFor();

  // The filter, in the open language: the kettle's Polish description is out of date, the cup's
  // texts need nothing.
  await page.getByLabel('Only products with texts out of date or not reviewed in Polski').check();
  await page.getByText('Products with texts out of date or not reviewed in Polski').waitFor();
  await page.getByRole('link', { name: 'Product #21' }).waitFor();
  expect(await page.getByRole('link', { name: 'Product #22' }).count()).toBe(0);
  await expectAccessible(page, 'filtered list');
  await page.getByLabel('Only products with texts out of date or not reviewed in Polski').uncheck();
  await page.getByRole('link', { name: 'Provenance kubek' }).waitFor();
  expect(faults).toEqual([]);
  await context.close();
});
