// Signing in and up with help: the password can be shown, one that fails the rule is not sent, a
// throttled sign-in says how long to wait, and a session ended from another device lands on the
// sign-in page saying so.

import { expect, it } from 'vitest';
import { browserForFile, expectAccessible, newContext, signInOnPage } from '../support/browser';
import { freshEmail, verifiedAccount } from '../support/stack';

const browser = browserForFile();

it('shows the password on request and does not send one the rule refuses', async () => {
  const context = await newContext(browser());
  const page = await context.newPage();
  const registrations: string[] = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/api/v1/public/auth/register')) registrations.push(r.url());
  });
  await page.goto('/en/sign-up');
  await page.getByLabel('First name').fill('Maria');
  await page.getByLabel('Last name').fill('Nowak');
  await page.getByLabel('E-mail').fill(freshEmail('rule'));
  const password = page.getByLabel('New password', { exact: true });
  await password.fill('short');
  await page.getByLabel('Repeat the new password').fill('short');
  expect(await password.getAttribute('type')).toBe('password');
  const show = page.getByRole('button', { name: 'Show password' }).first();
  await show.click();
  expect(await password.getAttribute('type')).toBe('text');
  expect(await show.getAttribute('aria-pressed')).toBe('true');
  await expectAccessible(page, 'sign-up, password shown');
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.locator('#password-error').getByText('Not yet').waitFor();
  expect(registrations).toEqual([]);
  await context.close();
});

it('says how long a throttled sign-in must wait', async () => {
  const email = freshEmail('throttled');
  await verifiedAccount(email, 'Password123');
  const context = await newContext(browser());
  const page = await context.newPage();
  for (let i = 0; i < 5; i++) {
    await signInOnPage(page, email, `Wrong${i}Password`);
    await page.getByRole('alert').waitFor();
  }
  await signInOnPage(page, email, 'Password123');
  // The pair is blocked for AUTH_THROTTLE_PAIR_BLOCK, 15 minutes.
  await page.getByRole('alert').getByText(/You can try again in 15 min\./).waitFor();
  await context.close();
});

it('lands on the sign-in page saying that the session was ended from another device', async () => {
  const email = freshEmail('ended-elsewhere');
  await verifiedAccount(email, 'Password123');
  const here = await newContext(browser());
  const page = await here.newPage();
  await signInOnPage(page, email);
  await page.getByText('Signed in as').waitFor();

  const elsewhere = await newContext(browser());
  expect((await elsewhere.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } })).status()).toBe(200);
  expect((await elsewhere.request.post('/api/v1/public/auth/sessions/end-others', { data: {} })).status()).toBe(200);

  await page.reload();
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  await page.getByText('This session was ended from another device').waitFor();
  await here.close();
  await elsewhere.close();
});
