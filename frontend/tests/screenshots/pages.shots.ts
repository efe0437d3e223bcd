// Writes docs/screenshots/<page>-wide.png and <page>-360.png for every page of the front end.

import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launch, narrow, newContext, wide } from '../support/browser';
import { pageReady, pageVisits } from '../support/pages';
import { freshEmail, sql, storeProductText, verifiedAccount, waitingAccount } from '../support/stack';

const out = resolve(import.meta.dirname, '../../../docs/screenshots');

it('photographs every page', async () => {
  mkdirSync(out, { recursive: true });
  const email = freshEmail('staff');
  await verifiedAccount(email, 'Password123');
  // An administrator, so that the users page shows the accounts rather than its refusal.
  sql(`UPDATE norvo_customers SET role = 'admin' WHERE email = '${email}'`);
  // A terms list to show: a brand kept, a word with a fixed translation.
  sql(
    "INSERT IGNORE INTO norvo_translation_terms (shop_id, source_lang_id, target_lang_id, term, translation, created_at) " +
      "VALUES (1, 1, 2, 'Acme', NULL, NOW(6)), (1, 1, 2, 'mug', 'kubek', NOW(6))",
  );
  const browser = await launch();
  await finishedJob(browser, email);
  for (const [size, viewport] of [['wide', wide], ['360', narrow]] as const) {
    const guest = await newContext(browser, viewport);
    const member = await newContext(browser, viewport);
    const login = await member.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } });
    expect(login.status()).toBe(200);
    for (const visit of pageVisits) {
      const page = await (visit.signedIn ? member : guest).newPage();
      await page.goto(visit.path);
      await pageReady(page, visit);
      if (visit.name === 'translation-jobs') {
        await page.getByRole('button', { name: /^Failed products/ }).first().click();
        await page.getByRole('link', { name: /^Product #/ }).first().waitFor();
      }
      await page.waitForLoadState('networkidle');
      await page.screenshot({ path: `${out}/${visit.name}-${size}.png`, fullPage: true });
      await page.close();
    }
    await guest.close();
    await member.close();
    await waitingHome(browser, viewport, size);
    await darkPages(browser, viewport, size, email);
  }
  await browser.close();
});

// Two pages in the dark colour scheme: one for anyone, one full of an administrator's data.
async function darkPages(browser: Browser, viewport: typeof wide, size: string, email: string): Promise<void> {
  const guest = await newContext(browser, viewport, 'dark');
  const member = await newContext(browser, viewport, 'dark');
  await member.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } });
  for (const visit of pageVisits.filter((v) => v.name === 'sign-in' || v.name === 'admin-users')) {
    const page = await (visit.signedIn ? member : guest).newPage();
    await page.goto(visit.path);
    await pageReady(page, visit);
    await page.waitForLoadState('networkidle');
    await page.screenshot({ path: `${out}/${visit.name}-dark-${size}.png`, fullPage: true });
    await page.close();
  }
  await guest.close();
  await member.close();
}

const waiting = freshEmail('waiting');

// The home page of an account that waits for an administrator's approval.
async function waitingHome(browser: Browser, viewport: typeof wide, size: string): Promise<void> {
  if (size === 'wide') await waitingAccount(waiting, 'Password123');
  const context = await newContext(browser, viewport);
  await context.request.post('/api/v1/public/auth/login', { data: { email: waiting, password: 'Password123' } });
  const page = await context.newPage();
  await page.goto('/en');
  await page.getByRole('heading', { name: 'Waiting for approval' }).waitFor();
  await page.screenshot({ path: `${out}/home-waiting-${size}.png`, fullPage: true });
  await context.close();
}

// A finished translation job with one failed product (the stand-in breaks the mark-up of a text
// holding "[broken]"), so that the jobs page shows a job as its users see it.
async function finishedJob(browser: Browser, email: string): Promise<void> {
  storeProductText(901, 1, { name: 'Milk jug', description: '<p>A jug [broken].</p>' });
  const context = await newContext(browser);
  await context.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } });
  const started = await context.request.post('/api/v1/restricted/translation-jobs/start', {
    data: { shopID: 1, fromLangID: 1, toLangID: 2, scope: 'list', productIDs: [1, 2, 901], write: 'empty' },
  });
  expect(started.status()).toBe(201);
  const { job } = (await started.json()) as { job: { id: number } };
  for (const giveUp = Date.now() + 30_000; ; ) {
    if (Date.now() > giveUp) throw new Error(`job ${job.id} did not finish`);
    const reply = await context.request.get(`/api/v1/restricted/translation-jobs/job?id=${job.id}`);
    if (((await reply.json()) as { job: { state: string } }).job.state === 'finished') break;
    await new Promise((r) => setTimeout(r, 200));
  }
  await context.close();
}
