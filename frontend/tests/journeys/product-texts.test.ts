// The product texts page: find a product by part of its name (or open it by its address), change its name and description, save
// (only the changed fields go out), reload and find them; stored mark-up never runs; a refused
// description shows the service's message at its field and keeps the text; a language without
// texts opens an empty form whose save creates them.

import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, expect, it } from 'vitest';
import { browserForFile, newContext, watchForFaults } from '../support/browser';
import { freshEmail, sql, storeProductText, verifiedAccount } from '../support/stack';

const browser = browserForFile();
const email = freshEmail('editor');
beforeAll(async () => {
  await verifiedAccount(email, 'Password123');
});

async function signedIn(): Promise<BrowserContext> {
  const context = await newContext(browser());
  const reply = await context.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } });
  expect(reply.status()).toBe(200);
  return context;
}

async function open(context: BrowserContext, product: number, lang: number): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`/en/product-texts?product=${product}&shop=1&text_lang=${lang}`);
  await page.getByRole('heading', { name: 'Product texts' }).waitFor();
  await page.getByRole('button', { name: 'Save changes' }).waitFor();
  return page;
}

function stored(product: number, lang: number, column: string): string {
  return sql(`SELECT \`${column}\` FROM ps_product_lang WHERE id_product = ${product} AND id_shop = 1 AND id_lang = ${lang}`);
}

it('saves the name and a description changed in the formatted view, only those, and shows them after a reload', async () => {
  storeProductText(101, 1, { name: 'Teapot', description: '<p>A teapot.</p>', description_short: '<p>Short.</p>', meta_title: 'Teapot title' });
  const context = await signedIn();
  const page = await context.newPage();
  const faults = watchForFaults(page);
  await page.goto('/en/');
  await page.getByRole('link', { name: /Edit a product/ }).click();
  await page.getByLabel('Name or id of the product').fill('eapo');
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  await page.getByRole('link', { name: 'Teapot' }).click();
  await page.getByRole('button', { name: 'Save changes' }).waitFor();
  expect(new URL(page.url()).search).toBe('?product=101&shop=1&text_lang=1');
  expect(await page.getByLabel('Name', { exact: true }).inputValue()).toBe('Teapot');
  await page.getByLabel('Name', { exact: true }).fill('Blue teapot');
  const description = page.getByRole('textbox', { name: 'Description', exact: true });
  await description.click();
  await page.keyboard.press('End');
  await page.locator('[role=toolbar][aria-controls="description"]').getByRole('button', { name: 'Bold' }).click();
  await page.keyboard.type(' in blue');
  const sent = page.waitForRequest((r) => r.url().includes('/save-product-description'));
  await page.getByRole('button', { name: 'Save changes' }).click();
  expect(Object.keys((await sent).postDataJSON() as object).sort()).toEqual(['description', 'name']);
  await page.getByRole('status').getByText('Product description saved').waitFor();
  expect(stored(101, 1, 'description')).toMatch(/^<p>A teapot\.<(b|strong)>(\s|\u00a0)in blue<\/(b|strong)><\/p>$/);
  await page.reload();
  await page.getByRole('button', { name: 'Save changes' }).waitFor();
  expect(await page.getByLabel('Name', { exact: true }).inputValue()).toBe('Blue teapot');
  await description.locator('b, strong').getByText('in blue').waitFor();
  expect(stored(101, 1, 'meta_title')).toBe('Teapot title');
  expect(stored(101, 1, 'description_short')).toBe('<p>Short.</p>');
  expect(faults).toEqual([]);
  await context.close();
});

it('keeps mark-up the formatted view cannot show byte for byte when another field is saved', async () => {
  const kept = '<table border="1"><tr><td>Size</td><td>350&nbsp;ml</td></tr></table><!-- note --><p align="center">x</p>';
  storeProductText(106, 1, { name: 'Cup', description: kept });
  const context = await signedIn();
  const page = await open(context, 106, 1);
  await page.getByText('cannot show, so it opens as source').first().waitFor();
  expect(await page.getByLabel('Description', { exact: true }).inputValue()).toBe(kept);
  await page.getByRole('group', { name: 'View of Description' }).getByRole('button', { name: 'Formatted' }).click();
  expect(await page.getByLabel('Description', { exact: true }).inputValue()).toBe(kept);
  await page.getByLabel('Name', { exact: true }).fill('Big cup');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await page.getByRole('status').getByText('Product description saved').waitFor();
  expect(stored(106, 1, 'name')).toBe('Big cup');
  expect(stored(106, 1, 'description')).toBe(kept);
  await context.close();
});

it('shows stored script and event handlers in the source view and never runs them', async () => {
  storeProductText(102, 1, {
    name: 'Trap',
    description:
      '<p>Hello</p><img src="x" onerror="window.ran = 1" /><script>window.ran = 2</script>' +
      '<img alt="inline" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" />',
  });
  const context = await signedIn();
  const page = await open(context, 102, 1);
  const source = await page.getByLabel('Description', { exact: true }).inputValue();
  expect(source).toContain('<script>window.ran = 2</script>');
  expect(source).toContain('onerror=');
  await page
    .locator('.markup-field', { has: page.locator('#description') })
    .getByRole('button', { name: 'Show as formatted text' })
    .click();
  const preview = page.getByRole('region', { name: 'Formatted text of Description' });
  await preview.getByText('Hello').waitFor();
  await page.waitForTimeout(300); // time for a broken image's handler, were it there
  expect(await page.evaluate(() => (window as unknown as { ran?: number }).ran)).toBeUndefined();
  expect(await preview.locator('script, [onerror]').count()).toBe(0);
  // The allow-list's schemes do not include data: the image stays, without its source.
  expect(await preview.locator('img[alt="inline"]').count()).toBe(1);
  expect(await preview.locator('img[src^="data:"]').count()).toBe(0);
  await context.close();
});

it('keeps a refused description and shows the service\'s message at it', async () => {
  storeProductText(103, 1, { name: 'Jug', description: '<p>A jug.</p>' });
  const context = await signedIn();
  const page = await open(context, 103, 1);
  await page.getByRole('group', { name: 'View of Description' }).getByRole('button', { name: 'Source' }).click();
  await page.getByLabel('Description', { exact: true }).fill('<p>An unclosed jug.');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await page.locator('#description-error').waitFor();
  expect((await page.locator('#description-error').textContent())?.length).toBeGreaterThan(0);
  expect(await page.getByLabel('Description', { exact: true }).inputValue()).toBe('<p>An unclosed jug.');
  expect(stored(103, 1, 'description')).toBe('<p>A jug.</p>');
  await context.close();
});

it('opens an empty form for a language without texts, and saving creates them', async () => {
  storeProductText(104, 1, { name: 'Bowl' });
  const context = await signedIn();
  const page = await open(context, 104, 2);
  await page.getByText('no texts in this language yet').waitFor();
  expect(await page.getByLabel('Name', { exact: true }).inputValue()).toBe('');
  await page.getByLabel('Name', { exact: true }).fill('Miska');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await page.getByRole('status').getByText('Product description saved').waitFor();
  expect(stored(104, 2, 'name')).toBe('Miska');
  await context.close();
});

it('translates into Polish beside the source and saves into Polish exactly what was shown', async () => {
  storeProductText(105, 1, { name: 'Plate', description: '<p>A <em>plate</em>.</p>', usage: '<p>Wash by hand.</p>' });
  const context = await signedIn();
  const page = await open(context, 105, 1);
  await page.getByLabel('Into').selectOption({ label: 'Polski' });
  await page.getByRole('button', { name: 'Translate', exact: true }).click();
  await page.getByRole('heading', { name: 'Translation into Polski' }).waitFor();
  await page.locator('#translated_name').fill('Talerz');
  // The plain fields as shown; the XHTML fields, unedited, go out as the translation gave them.
  const fields = ['name', 'meta_title', 'meta_description', 'available_now', 'available_later'];
  const shown: Record<string, string> = {};
  for (const f of fields) shown[f] = await page.locator(`#translated_${f}`).inputValue();
  await page.locator('#translated_description').getByText('plate').waitFor();
  Object.assign(shown, { description: '<p>A <em>plate</em>.</p>', description_short: '', usage: '<p>Wash by hand.</p>' });
  await page.getByRole('button', { name: 'Save into Polski' }).click();
  await page.getByRole('status').getByText('Product description saved').waitFor();
  for (const [f, value] of Object.entries(shown)) expect(stored(105, 2, f), f).toBe(value);
  // The source language is untouched.
  expect(stored(105, 1, 'name')).toBe('Plate');
  await context.close();
});

it('stops waiting for a slow translation when cancelled, and saves nothing', async () => {
  // The stand-in answers a text holding "[slow]" only after a while.
  storeProductText(107, 1, { name: 'Kettle [slow]', description: '<p>A kettle.</p>' });
  const context = await signedIn();
  const page = await open(context, 107, 1);
  const saves: string[] = [];
  page.on('request', (r) => {
    if (r.url().includes('/save-product-description')) saves.push(r.url());
  });
  await page.getByLabel('Into').selectOption({ label: 'Polski' });
  const aborted = page.waitForEvent('requestfailed', (r) => r.url().includes('/translate-product-description'));
  await page.getByRole('button', { name: 'Translate', exact: true }).click();
  await page.getByRole('status').getByText('Translating').waitFor();
  await page.getByRole('button', { name: 'Stop waiting' }).click();
  await aborted;
  await page.getByRole('button', { name: 'Translate', exact: true }).waitFor();
  await page.getByRole('status').getByText('Translating').waitFor({ state: 'detached' });
  await page.waitForTimeout(2500); // past the stand-in's late answer, which must change nothing
  expect(await page.getByRole('heading', { name: 'Translation into Polski' }).count()).toBe(0);
  expect(await page.getByLabel('Name', { exact: true }).inputValue()).toBe('Kettle [slow]');
  expect(saves).toEqual([]);
  expect(sql('SELECT COUNT(*) FROM ps_product_lang WHERE id_product = 107 AND id_lang = 2')).toBe('0');
  await context.close();
});
