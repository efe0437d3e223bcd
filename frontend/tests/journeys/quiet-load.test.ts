// A first load asks nothing of the session when none can exist (no failing requests, nothing red
// in the console), asks once when one does, and keeps the favicon in the browser's cache.

import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { browserForFile, newContext, signInOnPage } from '../support/browser';
import { freshEmail, verifiedAccount } from '../support/stack';

const browser = browserForFile();

function record(page: Page): { requests: string[]; errors: string[] } {
  const seen = { requests: [] as string[], errors: [] as string[] };
  page.on('request', (r) => seen.requests.push(new URL(r.url()).pathname));
  page.on('console', (m) => {
    if (m.type() === 'error') seen.errors.push(m.text());
  });
  return seen;
}

const sessionCalls = (paths: string[]) => paths.filter((p) => p.startsWith('/api/v1/public/auth/'));

it('loads an anonymous page without a request about the session', async () => {
  const context = await newContext(browser());
  const page = await context.newPage();
  const seen = record(page);
  await page.goto('/en');
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  expect(sessionCalls(seen.requests)).toEqual([]);
  expect(seen.errors).toEqual([]);
  await context.close();
});

it('asks once with a session, clears the mark at sign-out, and caches the favicon', async () => {
  const email = freshEmail('quiet');
  await verifiedAccount(email, 'Password123');
  const context = await newContext(browser());
  const page = await context.newPage();
  await signInOnPage(page, email);
  await page.getByText('Signed in as').waitFor();
  const mark = (await context.cookies()).find((c) => c.name === 'has_session');
  expect(mark?.httpOnly).toBe(false);
  expect(mark?.value).toBe('1');

  const seen = record(page);
  await page.reload();
  await page.getByText('Signed in as').waitFor();
  expect(sessionCalls(seen.requests)).toEqual(['/api/v1/public/auth/me']);
  expect(seen.errors).toEqual([]);
  const icon = await page.request.get('/favicon.ico');
  expect(icon.headers()['cache-control']).toBe('public, max-age=86400');

  await page.getByRole('button', { name: 'Sign out', exact: true }).click();
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  expect((await context.cookies()).some((c) => c.name === 'has_session')).toBe(false);
  await context.close();
});
