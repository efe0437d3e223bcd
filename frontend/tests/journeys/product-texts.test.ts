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

function stored(product: number, lang: number, column: string, shop = 1): string {
  return sql(`SELECT \`${column}\` FROM ps_product_lang WHERE id_product = ${product} AND id_shop = ${shop} AND id_lang = ${lang}`);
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
  // The journeys' service calls a stand-in for Cloud Translation, and the page says so.
  await page.getByText('Translations come from a local stand-in for Cloud Translation').waitFor();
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

it("shows the service's message when the account's characters of the hour are spent, and no translation", async () => {
  storeProductText(131, 1, { name: 'Bowl', description: '<p>A bowl.</p>' });
  // The account's hour already holds its whole budget (TRANSLATE_ACCOUNT_CHARS_PER_HOUR).
  const id = sql(`SELECT id FROM norvo_customers WHERE email = '${email}'`);
  sql(
    'INSERT INTO norvo_translation_account_budget (account_id, hour, hour_chars) ' +
      `VALUES (${id}, UNIX_TIMESTAMP() DIV 3600, 200000) ` +
      'ON DUPLICATE KEY UPDATE hour = VALUES(hour), hour_chars = VALUES(hour_chars)',
  );
  const context = await signedIn();
  const page = await open(context, 131, 1);
  await page.getByLabel('Into').selectOption({ label: 'Polski' });
  const reply = page.waitForResponse((r) => r.url().includes('/translate-product-description'));
  await page.getByRole('button', { name: 'Translate', exact: true }).click();
  expect((await reply).status()).toBe(429);
  await page.getByText("You have used up this hour's characters of machine translation").waitFor();
  expect(await page.getByRole('heading', { name: 'Translation into Polski' }).count()).toBe(0);
  await page.getByRole('button', { name: 'Translate', exact: true }).waitFor();
  sql(`DELETE FROM norvo_translation_account_budget WHERE account_id = ${id}`);
  await context.close();
});

it('saves into the language its tab and heading show, and asks before a tab drops unsaved changes', async () => {
  storeProductText(108, 1, { name: 'Vase', meta_title: 'Vase title' });
  storeProductText(108, 2, { name: 'Wazon', meta_title: 'Tytuł wazonu' });
  const context = await signedIn();
  const page = await open(context, 108, 1);
  const faults = watchForFaults(page);
  const tabs = page.getByRole('tablist', { name: 'Language of the texts' });
  expect(await tabs.getByRole('tab', { selected: true }).textContent()).toContain('English');
  expect(await page.getByRole('heading', { level: 2 }).first().textContent()).toMatch(/Vase.*#108.*English/);
  // Unsaved changes: the tab asks first, and a "no" keeps the English texts and what was typed.
  await page.getByLabel('Name', { exact: true }).fill('Tall vase');
  page.once('dialog', (d) => void d.dismiss());
  await tabs.getByRole('tab', { name: /Polski/ }).click();
  expect(await page.getByLabel('Name', { exact: true }).inputValue()).toBe('Tall vase');
  expect(new URL(page.url()).searchParams.get('text_lang')).toBe('1');
  page.once('dialog', (d) => void d.accept());
  await tabs.getByRole('tab', { name: /Polski/ }).click();
  await page.getByRole('heading', { level: 2, name: /Wazon.*#108.*Polski/ }).waitFor();
  expect(new URL(page.url()).searchParams.get('text_lang')).toBe('2');
  expect(await page.getByLabel('Name', { exact: true }).inputValue()).toBe('Wazon');
  await page.getByLabel('Name', { exact: true }).fill('Wysoki wazon');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await page.getByRole('status').getByText('Product description saved').waitFor();
  expect(stored(108, 2, 'name')).toBe('Wysoki wazon');
  expect(stored(108, 1, 'name')).toBe('Vase');
  expect(stored(108, 2, 'meta_title')).toBe('Tytuł wazonu');
  // The finder searches in the open language and has no language of its own.
  expect(await page.getByRole('search').getByLabel('Language of the texts').count()).toBe(0);
  expect(faults).toEqual([]);
  await context.close();
});

it('lists the shop\'s products on arrival with their languages, narrows them as one types, and never shows an older answer', async () => {
  storeProductText(120, 1, { name: 'Listed teapot' });
  storeProductText(120, 2, { name: 'Czajniczek' });
  storeProductText(121, 1, { name: 'Listed teacup' });
  storeProductText(122, 2, { name: 'Tylko polski dzbanek' });
  const context = await signedIn();
  const page = await context.newPage();
  const faults = watchForFaults(page);
  // The answer to the first query typed comes late: it must not replace the newer one.
  // (Not awaited in the handler, which would hold back the routes of later requests too.)
  await page.route('**/product-description/search?*', (route) => {
    const slow = new URL(route.request().url()).searchParams.get('q') === 'Listed tea';
    setTimeout(() => void route.continue(), slow ? 1500 : 0);
  });
  await page.goto('/en/product-texts');
  const row = (id: number) => page.locator('.hit', { hasText: `#${id}` });
  await row(120).waitFor();
  // The state of its texts there, once the page's marks arrive.
  await expect.poll(() => row(120).textContent()).toContain('Polski: up to date');
  expect(await row(121).textContent()).toContain('Polski: no texts yet');
  // Only in Polish: listed too, by its Polish name.
  expect(await row(122).getByRole('link').textContent()).toBe('Tylko polski dzbanek');
  const late = page.waitForResponse((r) => new URL(r.url()).searchParams.get('q') === 'Listed tea');
  await page.getByLabel('Name or id of the product').fill('Listed tea');
  await page.waitForRequest((r) => r.url().includes('/search?') && new URL(r.url()).searchParams.get('q') === 'Listed tea');
  await page.getByLabel('Name or id of the product').fill('Listed teac');
  await page.waitForResponse((r) => new URL(r.url()).searchParams.get('q') === 'Listed teac');
  await late;
  await page.waitForTimeout(500); // time for the late answer to be read, were it shown
  expect(await page.locator('.hit').count()).toBe(1);
  await row(121).waitFor();
  // The tabs of an open product mark its languages; a save that creates texts marks that one.
  await row(121).getByRole('link').click();
  const polish = page.getByRole('tab', { name: /Polski/ });
  await expect.poll(() => polish.textContent()).toContain('no texts yet');
  await polish.click();
  await page.getByLabel('Name', { exact: true }).fill('Filiżanka');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await page.getByRole('status').getByText('Product description saved').waitFor();
  await expect.poll(() => polish.textContent()).toContain('has texts');
  expect(faults).toEqual([]);
  await context.close();
});

it('keeps the save bar in view at 360 px while changes wait, saves with Ctrl+S and says so beside it, and discards', async () => {
  const long = '<p>' + 'A long description. '.repeat(400) + '</p>';
  storeProductText(130, 1, { name: 'Tray', description: long });
  const context = await signedIn();
  const page = await context.newPage();
  await page.setViewportSize({ width: 360, height: 740 });
  await page.goto('/en/product-texts?product=130&shop=1&text_lang=1');
  await page.getByRole('button', { name: 'Save changes' }).waitFor();
  const bar = page.getByRole('group', { name: 'Saving the texts' });
  const inView = async () => {
    const box = (await bar.boundingBox())!;
    return box.y >= 0 && box.y + box.height <= 740;
  };
  await page.getByLabel('Note when out of stock').fill('Back in May');
  await bar.getByText('Unsaved changes').waitFor();
  expect(await inView()).toBe(true);
  await page.keyboard.press('Control+s');
  await bar.getByRole('status').getByText('Product description saved').waitFor();
  expect(stored(130, 1, 'available_later')).toBe('Back in May');
  expect(await page.evaluate(() => document.activeElement?.id)).toBe('available_later');
  // A refusal is told beside the bar and at its field.
  await page.getByRole('group', { name: 'View of Description' }).getByRole('button', { name: 'Source' }).click();
  await page.getByLabel('Description', { exact: true }).fill('<p>Unclosed');
  await page.keyboard.press('Control+s');
  await bar.getByRole('alert').getByText('see the field marked').waitFor();
  expect(await inView()).toBe(true);
  await page.locator('#description-error').waitFor();
  // Discard puts the stored texts back, and the focus stays on the button.
  await bar.getByRole('button', { name: 'Discard changes' }).click();
  const description = page.getByRole('textbox', { name: 'Description', exact: true });
  await expect.poll(() => description.textContent()).toContain('A long description.');
  expect(await description.textContent()).not.toContain('Unclosed');
  expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Discard changes');
  expect(await bar.getByText('Unsaved changes').count()).toBe(0);
  expect(stored(130, 1, 'description')).toBe(long);
  await context.close();
});

it('translates three products selected across pages into Polish as one job started from the list', async () => {
  // Shop 2, where no other journey starts a job: one job per shop and target language runs at once.
  for (let id = 140; id <= 163; id++) storeProductText(id, 1, { name: `Bulk bowl ${id}`, description: '<p>A bowl.</p>' }, 2);
  const context = await signedIn();
  const page = await context.newPage();
  const faults = watchForFaults(page);
  await page.goto('/en/product-texts');
  await page.getByLabel('Shop', { exact: true }).selectOption('2');
  await page.getByLabel('Name or id of the product').fill('Bulk bowl');
  await page.getByRole('status').getByText('Products 1–20 of 24').waitFor();
  await page.getByRole('checkbox', { name: 'Select Bulk bowl 141' }).check();
  await page.getByRole('checkbox', { name: 'Select Bulk bowl 142' }).check();
  await page.getByRole('navigation', { name: 'Pages of products' }).getByRole('button', { name: 'Next' }).click();
  await page.getByRole('status').getByText('Products 21–24 of 24').waitFor();
  await page.getByRole('checkbox', { name: 'Select Bulk bowl 163' }).check();
  await page.getByText('3 selected').waitFor();
  await page.getByLabel('Translate selected into').selectOption({ label: 'Polski' });
  await page.getByRole('button', { name: 'Estimate' }).click();
  await page.getByRole('status').getByText(/^The job holds 3 products, 3 of them to translate/).waitFor();
  await page.getByRole('button', { name: 'Start the job' }).click();
  await page.getByText(/^Job \d+ started\./).waitFor();
  await expect
    .poll(() => sql('SELECT COUNT(*) FROM ps_product_lang WHERE id_shop = 2 AND id_lang = 2 AND id_product IN (141, 142, 163)'), { timeout: 20_000 })
    .toBe('3');
  expect(stored(163, 2, 'name', 2)).toContain('Bulk bowl 163');
  expect(stored(163, 2, 'link_rewrite', 2)).not.toBe('');
  expect(sql('SELECT COUNT(*) FROM ps_product_lang WHERE id_shop = 2 AND id_lang = 2 AND id_product BETWEEN 140 AND 162 AND id_product NOT IN (141, 142)')).toBe('0');
  expect(faults).toEqual([]);
  await context.close();
});

it('shows the source formatted, and before a translation replaces stored Polish texts compares them field by field and keeps what is kept', async () => {
  storeProductText(170, 1, { name: 'Bowl', meta_title: 'Bowl title', description: '<p>A <em>bowl</em>.</p>' });
  storeProductText(170, 2, { name: 'Miska', meta_title: 'Tytuł miski' });
  const context = await signedIn();
  const page = await open(context, 170, 1);
  const faults = watchForFaults(page);
  await page.getByLabel('Into').selectOption({ label: 'Polski' });
  await page.getByRole('button', { name: 'Translate', exact: true }).click();
  await page.getByRole('heading', { name: 'Translation into Polski' }).waitFor();
  // The source as the shop shows it, not its mark-up.
  const source = page.getByRole('region', { name: 'Source text of Description' });
  expect(await source.locator('em').textContent()).toBe('bowl');
  expect(await source.textContent()).not.toContain('<p>');
  const translatedName = await page.locator('#translated_name').inputValue();
  const translatedTitle = await page.locator('#translated_meta_title').inputValue();
  await page.getByRole('button', { name: 'Save into Polski' }).click();
  // Nothing is written before the comparison is answered.
  const review = page.getByRole('region', { name: 'Texts that the translation would replace' });
  await review.waitFor();
  expect(stored(170, 2, 'description')).toBe('');
  const name = review.getByRole('group', { name: 'Name', exact: true });
  expect(await name.getByText('Miska').count()).toBe(1);
  expect(await review.getByRole('group').count()).toBe(2); // the empty description is not asked about
  await name.getByLabel('Keep the stored text').check();
  await review.getByRole('group', { name: 'Meta title' }).getByLabel('Replace it with the translation').check();
  await page.getByRole('button', { name: 'Save the chosen texts' }).click();
  await page.getByRole('status').getByText('Product description saved').waitFor();
  expect(stored(170, 2, 'name')).toBe('Miska');
  expect(stored(170, 2, 'meta_title')).toBe(translatedTitle);
  expect(translatedName).not.toBe('Miska');
  expect(stored(170, 2, 'description')).toBe('<p>A <em>bowl</em>.</p>');
  expect(faults).toEqual([]);
  await context.close();
});

it('still asks before leaving unsaved texts once a translation is shown beside them', async () => {
  storeProductText(175, 1, { name: 'Ladle' });
  const context = await signedIn();
  const page = await open(context, 175, 1);
  await page.getByLabel('Name', { exact: true }).fill('Big ladle');
  await page.getByLabel('Into').selectOption({ label: 'Polski' });
  await page.getByRole('button', { name: 'Translate', exact: true }).click();
  await page.getByRole('heading', { name: 'Translation into Polski' }).waitFor();
  const asked: string[] = [];
  page.once('dialog', (d) => {
    asked.push(d.message());
    void d.dismiss();
  });
  // By keyboard: the selected tab, an arrow to the next one, Enter to open it.
  await page.getByRole('tab', { selected: true }).focus();
  await page.keyboard.press('ArrowRight');
  expect(await page.evaluate(() => document.activeElement?.textContent)).toContain('Polski');
  await page.keyboard.press('Enter');
  await expect.poll(() => asked.length).toBe(1);
  expect(new URL(page.url()).searchParams.get('text_lang')).toBe('1');
  expect(await page.locator('#name').inputValue()).toBe('Big ladle');
  await context.close();
});
