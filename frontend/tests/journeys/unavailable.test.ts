// A service whose database fails for a moment answers 503: the page keeps the person signed in,
// shows the service's message, and goes on once the service answers again. A sign-out the service
// could not store leaves the person signed in too.

import type { Route } from 'playwright-core';
import { expect, it } from 'vitest';
import { browserForFile, newContext, signInPage } from '../support/browser';
import { freshEmail, verifiedAccount } from '../support/stack';

const browser = browserForFile();
const kMessage = 'The service is briefly unavailable. Please try again in a moment.';

function unavailable(route: Route): Promise<void> {
  return route.fulfill({
    status: 503,
    headers: { 'Content-Type': 'application/json', 'Retry-After': '5' },
    body: JSON.stringify({ error: kMessage }),
  });
}

it('keeps the person signed in while the service cannot check the session or store a sign-out', async () => {
  const email = freshEmail('unavailable');
  await verifiedAccount(email, 'Password123');
  const context = await newContext(browser());
  const page = await signInPage(context, email);

  let checks = 0;
  await context.route('**/api/v1/public/auth/me', (route) => (checks++ === 0 ? unavailable(route) : route.continue()));
  await page.reload();
  await page.getByText(kMessage).waitFor();
  // Asked again after the pause, and answered this time: never sent to sign in.
  await page.getByText('Signed in as').waitFor({ timeout: 15000 });
  expect(page.url()).not.toContain('sign-in');
  expect(checks).toBeGreaterThanOrEqual(2);

  await context.route('**/api/v1/public/auth/logout', unavailable);
  await page.getByRole('button', { name: 'Sign out' }).click();
  await page.getByText(kMessage).waitFor();
  expect(page.url()).not.toContain('sign-in');
  await expect(page.getByText('Signed in as').isVisible()).resolves.toBe(true);
  await context.close();
});
