// The account's sessions: signed in on a phone and at a desk, the desk's sessions page lists both
// (and the session of the registration), this one marked; ending the phone's refuses its access at
// once, ending all others leaves this one, and signing out everywhere leads to the sign-in page.

import { expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserForFile, expectAccessible, narrow, newContext, watchForFaults } from '../support/browser';
import { baseUrl, freshEmail, verifiedAccount } from '../support/stack';

const browser = browserForFile();
const kPhone = 'Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0';

function focused(page: Page): Promise<string> {
  return page.evaluate(() => document.activeElement?.textContent ?? '');
}

it('lists the sessions, ends one, all others, and then every one', async () => {
  const email = freshEmail('sessions');
  await verifiedAccount(email, 'Password123');
  const phone = await browser().newContext({ baseURL: baseUrl, viewport: narrow, userAgent: kPhone });
  const login = await phone.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } });
  expect(login.status()).toBe(200);

  const desk = await newContext(browser());
  const page = await desk.newPage();
  const faults = watchForFaults(page);
  await page.goto('/en/sign-in');
  await page.getByLabel('E-mail').fill(email);
  await page.getByLabel('Password').fill('Password123');
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('link', { name: 'Sessions', exact: true }).click();
  await page.getByRole('heading', { name: 'Sessions', exact: true }).waitFor();

  const sessions = page.locator('.session-list > li');
  await sessions.nth(2).waitFor();
  expect(await sessions.count()).toBe(3);
  // This browser's session comes first and is the one marked.
  expect(await sessions.first().getByRole('heading').textContent()).toMatch(/^Chrome \d+ on Linux This session$/);
  expect(await page.getByText('This session', { exact: true }).count()).toBe(1);
  const phoneCard = sessions.filter({ has: page.getByRole('heading', { name: 'Firefox 121 on Android 14' }) });
  await phoneCard.getByText(kPhone).waitFor({ state: 'attached' }); // the raw text, in its details
  await expectAccessible(page, 'sessions page');

  await phoneCard.getByRole('button', { name: /^End the session of Firefox 121 on Android 14/ }).click();
  await page.getByRole('alertdialog').waitFor();
  await expect.poll(() => focused(page)).toBe('Cancel');
  await expectAccessible(page, 'confirmation');
  await page.getByRole('button', { name: 'Yes, end it' }).click();
  await page.getByText('The session has been ended').waitFor();
  await phoneCard.waitFor({ state: 'detached' });
  expect((await phone.request.get('/api/v1/public/auth/me')).status()).toBe(401);
  expect((await phone.request.post('/api/v1/public/auth/refresh')).status()).toBe(401);

  // By keyboard: Escape answers no and gives the focus back to the button that asked.
  await page.getByRole('button', { name: 'End all other sessions' }).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('alertdialog').waitFor();
  await page.keyboard.press('Escape');
  await page.getByRole('alertdialog').waitFor({ state: 'detached' });
  await expect.poll(() => focused(page)).toBe('End all other sessions');
  await page.keyboard.press('Enter');
  // The dialog renders and takes the focus after the key; a key pressed before would go elsewhere.
  await page.getByRole('alertdialog').waitFor();
  await expect.poll(() => focused(page)).toBe('Cancel');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await page.getByText('Every other session has been ended').waitFor();
  await page.getByText('Your account is not signed in anywhere else.').waitFor();
  expect(await sessions.count()).toBe(1);

  await page.getByRole('button', { name: 'Sign out everywhere' }).click();
  await page.getByRole('button', { name: 'Yes, sign out everywhere' }).click();
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  await page.getByText('You have been signed out everywhere').waitFor();
  expect((await desk.request.get('/api/v1/public/auth/me')).status()).toBe(401);
  expect(faults).toEqual([]);
  await phone.close();
  await desk.close();
});
