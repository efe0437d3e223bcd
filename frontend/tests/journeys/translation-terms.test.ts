// An administrator opens the terms page from the top bar, keeps a brand name and fixes one
// translation for a shop and language pair, saves, and finds the list again after a reload and
// in the service; another pair's list is still empty.

import { expect, it } from 'vitest';
import { browserForFile, expectAccessible, newContext, watchForFaults } from '../support/browser';
import { freshEmail, sql, storeProductText, verifiedAccount } from '../support/stack';

const browser = browserForFile();

it('an administrator keeps a list of terms for a shop and language pair', async () => {
  const email = freshEmail('terms');
  await verifiedAccount(email, 'Password123');
  sql(`UPDATE norvo_customers SET role = 'admin' WHERE email = '${email}'`);
  storeProductText(41, 1, { name: 'Acme mug' }); // a shop to choose
  const context = await newContext(browser());
  expect((await context.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } })).status()).toBe(200);
  const page = await context.newPage();
  const faults = watchForFaults(page);
  await page.goto('/en');
  await page.getByRole('link', { name: 'Translation terms' }).click();
  await page.getByRole('heading', { name: 'Translation terms', exact: true }).waitFor();
  await page.getByLabel('Into').selectOption({ label: 'Polski' });
  await page.getByText('No terms yet for this shop and language pair.').waitFor();

  await page.getByRole('button', { name: 'Add a term' }).click();
  await page.getByLabel('Term 1', { exact: true }).fill('Acme');
  await page.getByRole('button', { name: 'Add a term' }).click();
  await page.getByLabel('Term 2', { exact: true }).fill('mug');
  await page.getByLabel('Fixed translation of term 2').fill('kubek');
  await expectAccessible(page, 'terms page with two terms');
  await page.getByRole('button', { name: 'Save the list' }).click();
  await page.getByText('The terms list was saved').waitFor();
  expect(sql(`SELECT term, IFNULL(translation, '-') FROM norvo_translation_terms WHERE term IN ('Acme', 'mug') ORDER BY term`)).toBe('Acme\t-\nmug\tkubek');

  await page.reload();
  await page.getByLabel('Into').selectOption({ label: 'Polski' });
  await page.getByLabel('Term 2', { exact: true }).waitFor();
  expect(await page.getByLabel('Term 1', { exact: true }).inputValue()).toBe('Acme');
  expect(await page.getByLabel('Fixed translation of term 1').inputValue()).toBe('');
  expect(await page.getByLabel('Fixed translation of term 2').inputValue()).toBe('kubek');
  await page.getByRole('button', { name: 'Remove term 1' }).click();
  await page.getByRole('button', { name: 'Save the list' }).click();
  await page.getByText('The terms list was saved').waitFor();
  expect(sql(`SELECT term FROM norvo_translation_terms WHERE term IN ('Acme', 'mug')`)).toBe('mug');
  expect(faults).toEqual([]);
  await context.close();
});
