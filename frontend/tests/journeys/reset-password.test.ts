// Forgot password → the e-mailed link → a new password → the sign-in page with the service's
// word → sign in with the new password; the old one is refused and the form keeps what was typed.

import { expect, it } from 'vitest';
import { browserForFile, newContext, watchForFaults } from '../support/browser';
import { freshEmail, linkIn, mailTo, verifiedAccount } from '../support/stack';

const browser = browserForFile();

it('resets the password through the e-mailed link', async () => {
  const email = freshEmail('forgetful');
  await verifiedAccount(email, 'OldPassword1');
  const context = await newContext(browser());
  const page = await context.newPage();
  const faults = watchForFaults(page);

  await page.goto('/en/sign-in');
  await page.getByRole('link', { name: 'Forgot your password?' }).click();
  await page.getByLabel('E-mail').fill(email);
  await page.getByRole('button', { name: 'Send the link' }).click();
  await page.getByText('If an account with this e-mail address exists').waitFor();

  // The second mail to the address: the first was its verification.
  const link = linkIn(await mailTo(email, 2), 'reset-password');
  await page.goto(link);
  await page.getByRole('heading', { name: 'Choose a new password' }).waitFor();
  await expect.poll(() => page.url()).not.toContain('token');
  await page.getByLabel('New password', { exact: true }).fill('NewPassword22');
  await page.getByLabel('Repeat the new password').fill('NewPassword2');
  await page.getByText('The two passwords differ.').waitFor();
  await page.getByLabel('Repeat the new password').fill('NewPassword22');
  await page.getByRole('button', { name: 'Save the new password' }).click();
  await page.getByText('Your password has been changed').waitFor();
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();

  // The old password is refused, with the service's message, and nothing typed is lost.
  await page.getByLabel('E-mail').fill(email);
  await page.getByLabel('Password').fill('OldPassword1');
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('alert').getByText('Invalid e-mail or password').waitFor();
  expect(await page.getByLabel('E-mail').inputValue()).toBe(email);
  expect(await page.getByLabel('Password').inputValue()).toBe('OldPassword1');

  await page.getByLabel('Password').fill('NewPassword22');
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByText('Signed in as Maria Nowak').waitFor();
  expect(faults).toEqual([]);
  await context.close();
});
