// A newcomer signs up in the page, opens the e-mailed link in the browser and lands signed in;
// the link's token leaves the address bar; signing out leaves nothing of the session behind.

import { expect, it } from 'vitest';
import { browserForFile, newContext, watchForFaults } from '../support/browser';
import { freshEmail, linkIn, mailTo } from '../support/stack';

const browser = browserForFile();

it('signs up, verifies through the e-mailed link and signs out', async () => {
  const context = await newContext(browser());
  const page = await context.newPage();
  const faults = watchForFaults(page);
  const email = freshEmail('newcomer');

  await page.goto('/');
  await expect.poll(() => page.url()).toMatch(/\/en\/sign-in$/);
  await page.getByRole('link', { name: 'Create an account' }).click();
  await page.getByLabel('First name').fill('Maria');
  await page.getByLabel('Last name').fill('Nowak');
  await page.getByLabel('E-mail').fill(email);
  await page.getByLabel('New password', { exact: true }).fill('short');
  await expect.poll(() => page.locator('#password-hint').textContent()).toContain('Not yet');
  await page.getByLabel('New password', { exact: true }).fill('Kettle2024x');
  await expect.poll(() => page.locator('#password-hint').textContent()).toContain('meets');
  await page.getByLabel('Repeat the new password').fill('Kettle2024x');
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.getByText('valid for 24 hours').waitFor();

  const link = linkIn(await mailTo(email), 'verify-email');
  expect(link.startsWith(`${process.env['NORVO_URL']}/en/verify-email?token=`)).toBe(true);
  await page.goto(link);
  await page.getByText('Signed in as Maria Nowak').waitFor();
  expect(page.url()).toMatch(/\/en$/);
  expect(await page.evaluate(() => window.location.href + window.history.length)).not.toContain('token');

  await page.getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  expect(await page.getByText('Signed in as').count()).toBe(0);
  // The home page now asks for a sign-in again: no session is left in the browser.
  await page.goBack();
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  const cookies = (await context.cookies()).map((c) => c.name);
  expect(cookies).not.toContain('access_token');
  expect(cookies).not.toContain('refresh_token');
  expect(faults).toEqual([]);
  await context.close();
});
