// The keyboard alone signs in, with the focus visible on the way.

import { beforeAll, expect, it } from 'vitest';
import { browserForFile, newContext } from '../support/browser';
import { freshEmail, verifiedAccount } from '../support/stack';

const browser = browserForFile();
const email = freshEmail('keys');
beforeAll(async () => {
  await verifiedAccount(email, 'Password123');
});

it('signs in with the keyboard alone', async () => {
  const context = await newContext(browser());
  const page = await context.newPage();
  await page.goto('/en/sign-in');
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  // The e-mail field has the focus on arrival.
  await page.keyboard.type(email);
  await page.keyboard.press('Tab');
  const outline = await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle);
  expect(outline).not.toBe('none');
  await page.keyboard.type('Password123');
  await page.keyboard.press('Enter');
  await page.getByText('Signed in as').waitFor();
  await context.close();
});
