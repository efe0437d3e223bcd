// The translation jobs page: from the start page to a job over five products, its estimate first;
// the job's progress bar moves to 100 % without a reload while the page follows the job; the one
// product whose translation comes back broken is listed as failed and opens in the product editor.
// The page is accessible with a finished job on it, wide and at 360 px. A running job is
// cancelled from the page.

import type { BrowserContext, Locator, Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { browserForFile, expectAccessible, narrow, newContext, watchForFaults } from '../support/browser';
import { freshEmail, storeProductText, verifiedAccount } from '../support/stack';

const browser = browserForFile();

async function signedIn(): Promise<BrowserContext> {
  const email = freshEmail('jobs');
  await verifiedAccount(email, 'Password123');
  const context = await newContext(browser());
  const login = await context.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } });
  expect(login.status()).toBe(200);
  return context;
}

// Starts a job over the products (from English into Polish) after its estimate, which is for
// `count` products (and names the ones without source texts as `missing` says); returns the job
// on the page.
async function startJob(page: Page, ids: string, count: number, missing?: string): Promise<Locator> {
  await page.getByLabel('Into language').selectOption({ label: 'Polski' });
  await page.getByLabel('Product ids').fill(ids);
  expect(await page.getByRole('button', { name: 'Start the job' }).count()).toBe(0);
  await page.getByRole('button', { name: 'Estimate' }).click();
  await page
    .getByRole('status')
    .getByText(new RegExp(`^The job holds ${count} products, ${count} of them to translate; [0-9,]+ characters would be sent`))
    .waitFor();
  if (missing) await page.getByRole('status').getByText(missing).waitFor();
  await page.getByRole('button', { name: 'Start the job' }).click();
  const started = await page.getByText(/^Job \d+ started\.$/).textContent();
  const id = started!.match(/\d+/)![0];
  return page.getByRole('listitem').filter({ has: page.getByRole('heading', { name: `Job ${id}: English → Polski` }) });
}

it('a job runs to 100 % on the page and its failed product opens in the editor', async () => {
  // The stand-in answers a text holding "[slow]" after a while, and one holding "[broken]" with
  // mark-up that fails the structural check.
  storeProductText(401, 1, { name: 'Teacup', description: '<p>A teacup.</p>' });
  storeProductText(402, 1, { name: 'Saucer [slow]', description: '<p>A saucer.</p>' });
  storeProductText(403, 1, { name: 'Milk jug', description: '<p>A jug [broken].</p>' });
  storeProductText(404, 1, { name: 'Sugar bowl', description: '<p>A bowl.</p>' });
  storeProductText(405, 1, { name: 'Tray', description: '<p>A tray.</p>' });
  const context = await signedIn();
  const page = await context.newPage();
  const faults = watchForFaults(page);
  await page.goto('/en/');
  await page.getByRole('link', { name: 'Translate many products at once' }).click();
  await page.getByRole('heading', { name: 'Translation jobs', exact: true }).waitFor();
  // Every value the bar shows from now on, and a mark that a reload would wipe.
  await page.evaluate(() => {
    const w = window as unknown as { seen: string[]; sameVisit: boolean };
    w.seen = [];
    w.sameVisit = true;
    new MutationObserver(() => {
      for (const bar of document.querySelectorAll('[role=progressbar]')) {
        const v = bar.getAttribute('aria-valuenow');
        if (v !== null && w.seen[w.seen.length - 1] !== v) w.seen.push(v);
      }
    }).observe(document.body, { subtree: true, childList: true, attributes: true });
  });

  // 498 and 499 have no English texts: named by id, and not in the job, whose count is the estimate's.
  const missing = '#498 and #499 have no texts in English, so the job leaves them out.';
  const job = await startJob(page, '401, 402 403\n404 405 499 498', 5, missing);
  const bar = job.getByRole('progressbar', { name: /: English → Polski$/ });
  await bar.and(page.locator('[aria-valuenow="100"]')).waitFor({ timeout: 30_000 });
  await job.locator('.badge', { hasText: 'Finished' }).waitFor();
  expect(await bar.getAttribute('aria-valuetext')).toBe('5 of 5 products handled (100%)');
  const seen = await page.evaluate(() => (window as unknown as { seen: string[] }).seen);
  expect(seen.length, `values shown: ${seen.join(', ')}`).toBeGreaterThan(1);
  expect(seen[seen.length - 1]).toBe('100');
  expect(await page.evaluate(() => (window as unknown as { sameVisit?: boolean }).sameVisit)).toBe(true);
  await expectAccessible(page, 'jobs page with a finished job');

  await job.getByRole('button', { name: 'Failed products (1)' }).click();
  const failed = job.getByRole('list', { name: /^Failed products of job/ });
  await failed.getByRole('link', { name: 'Product #403' }).waitFor();
  expect(await failed.getByRole('listitem').count()).toBe(1);
  await page.setViewportSize(narrow);
  await expectAccessible(page, 'jobs page at 360 px');
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  expect(overflow, 'the jobs page is wider than the screen').toBeLessThanOrEqual(0);

  await failed.getByRole('link', { name: 'Product #403' }).click();
  await page.getByRole('heading', { name: 'Product texts' }).waitFor();
  await page.getByRole('button', { name: 'Save changes' }).waitFor();
  expect(new URL(page.url()).search).toBe('?product=403&shop=1&text_lang=1');
  expect(await page.getByLabel('Name', { exact: true }).inputValue()).toBe('Milk jug');
  expect(faults).toEqual([]);
  await context.close();
});

it('a running job is cancelled from the page', async () => {
  for (const id of [411, 412, 413, 414, 415, 416]) {
    storeProductText(id, 1, { name: `Plate ${id} [slow]`, description: '<p>A plate.</p>' });
  }
  const context = await signedIn();
  const page = await context.newPage();
  await page.goto('/en/translation-jobs');
  const job = await startJob(page, '411 412 413 414 415 416', 6);
  await job.getByRole('button', { name: 'Cancel job' }).click();
  await job.getByText(/^Job \d+ cancelled\.$/).waitFor();
  await job.locator('.badge', { hasText: 'Cancelled' }).waitFor();
  expect(Number(await job.getByRole('progressbar').getAttribute('aria-valuenow'))).toBeLessThan(100);
  expect(await job.getByRole('button', { name: 'Cancel job' }).count()).toBe(0);
  await context.close();
});

it('offers a staff member to bring only out-of-date fields up to date, and no overwriting of every field', async () => {
  storeProductText(406, 1, { name: 'Ladle', description: '<p>A ladle.</p>' });
  const context = await signedIn();
  const page = await context.newPage();
  await page.goto('/en/translation-jobs');
  const choices = page.getByRole('group', { name: 'Fields to write' });
  await choices.getByRole('radio').first().waitFor();
  expect(await choices.getByRole('radio').count()).toBe(2);
  await choices.getByLabel('Only the fields out of date whose text nobody has edited since the machine wrote it').check();
  await page.getByLabel('Into language').selectOption({ label: 'Polski' });
  await page.getByLabel('Product ids').fill('406');
  const asked = page.waitForRequest((r) => r.url().endsWith('/translation-jobs/estimate'));
  await page.getByRole('button', { name: 'Estimate' }).click();
  const request = await asked;
  expect(request.postDataJSON().write).toBe('outdated');
  expect((await request.response())!.status()).toBe(200);
  await context.close();
});
