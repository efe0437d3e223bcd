// An expired access token while two tabs send requests at the same time: the session is renewed
// once (the tabs share the renewal lock) and both tabs stay signed in. A renewal that fails sends
// the user to sign in, once, and the sign-in then leads home.

import type { BrowserContext, Route } from 'playwright-core';
import { expect, it } from 'vitest';
import { browserForFile, newContext, signInPage } from '../support/browser';
import { baseUrl, expiredAccessToken, freshEmail, sql, verifiedAccount } from '../support/stack';

const browser = browserForFile();

async function expireAccessToken(context: BrowserContext, email: string): Promise<void> {
  const id = Number(sql(`SELECT id FROM norvo_customers WHERE email = '${email}'`));
  await context.addCookies([{ name: 'access_token', value: expiredAccessToken(id), url: baseUrl }]);
}

it('renews an expired session once for two tabs at the same time', async () => {
  const email = freshEmail('two-tabs');
  await verifiedAccount(email, 'Password123');
  const context = await newContext(browser());
  const first = await signInPage(context, email);
  const second = await context.newPage();
  await second.goto('/en');
  await second.getByText('Signed in as').waitFor();

  await expireAccessToken(context, email);
  const renewals: string[] = [];
  context.on('request', (r) => {
    if (r.url().endsWith('/api/v1/public/auth/refresh')) renewals.push(r.url());
  });
  // The first request of each tab is held until both have sent theirs, so both meet the expired
  // token at the same time.
  let held: Route[] | null = [];
  await context.route('**/api/v1/public/auth/me', async (route) => {
    if (held === null) return route.continue();
    held.push(route);
    if (held.length < 2) return;
    const both = held;
    held = null;
    await Promise.all(both.map((r) => r.continue()));
  });
  await Promise.all([first.reload(), second.reload()]);
  await first.getByText('Signed in as').waitFor();
  await second.getByText('Signed in as').waitFor();
  expect(renewals).toHaveLength(1);
  await context.close();
});

it('sends the user to sign in when the renewal fails', async () => {
  const email = freshEmail('ended');
  await verifiedAccount(email, 'Password123');
  const context = await newContext(browser());
  const page = await signInPage(context, email);
  await expireAccessToken(context, email);
  await context.addCookies([{ name: 'refresh_token', value: 'revoked', url: baseUrl }]);
  await page.reload();
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  await context.close();
});

it('goes to sign-in once after renewals fail on a page, and the sign-in leads home', async () => {
  const email = freshEmail('lost');
  await verifiedAccount(email, 'Password123');
  const context = await newContext(browser());
  const page = await signInPage(context, email);
  await expireAccessToken(context, email);
  await context.addCookies([{ name: 'refresh_token', value: 'revoked', url: baseUrl }]);
  const before = await page.evaluate(() => history.length);
  // A move within the page to one that sends two signed requests at once: both renewals fail.
  await page.evaluate(() => {
    history.pushState(null, '', '/en/translation-jobs');
    dispatchEvent(new PopStateEvent('popstate'));
  });
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  await page.waitForLoadState('networkidle');
  // The move itself and one step to the sign-in page.
  expect(await page.evaluate(() => history.length)).toBe(before + 2);
  await page.getByLabel('E-mail').fill(email);
  await page.getByLabel('Password').fill('Password123');
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.waitForURL((url: URL) => url.pathname !== '/en/sign-in');
  expect(new URL(page.url()).pathname).toBe('/en');
  await context.close();
});
