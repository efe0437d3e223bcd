// The path's language wins: /pl/… shows Polish texts, sets <html lang> and the lang_id cookie
// (so the service answers in Polish too), and keeps them after a reload; the switcher goes back.

import { expect, it } from 'vitest';
import { browserForFile, newContext } from '../support/browser';

const browser = browserForFile();

it('shows Polish under /pl, keeps it after a reload, and switches back to English', async () => {
  const context = await newContext(browser());
  const page = await context.newPage();
  await page.goto('/pl/sign-in');
  await page.getByRole('heading', { name: 'Logowanie' }).waitFor();
  expect(await page.locator('html').getAttribute('lang')).toBe('pl');
  expect(await page.title()).toContain('Logowanie');

  // The service's own messages follow the page's language.
  await page.getByLabel('E-mail').fill('nobody@shop.test');
  await page.getByLabel('Hasło').fill('Whatever123');
  await page.getByRole('button', { name: 'Zaloguj się' }).click();
  await page.getByRole('alert').getByText('Nieprawidłowy adres e-mail lub hasło').waitFor();

  await page.reload();
  await page.getByRole('heading', { name: 'Logowanie' }).waitFor();
  const langCookie = (await context.cookies()).find((c) => c.name === 'lang_id');
  expect(langCookie?.value).toBe('2');

  await page.getByLabel('Język').selectOption({ label: 'English' });
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  expect(new URL(page.url()).pathname).toBe('/en/sign-in');
  expect(await page.locator('html').getAttribute('lang')).toBe('en');

  // A path without a language keeps the one chosen last.
  await page.goto('/forgot-password');
  await page.getByRole('heading', { name: 'Forgot your password?' }).waitFor();
  await context.close();
});
