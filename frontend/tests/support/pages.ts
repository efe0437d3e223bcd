// Every page of the front end at a real address, as the accessibility journey and the screenshots
// visit them; `signedIn` pages are visited with a session.

import type { Page } from 'playwright-core';

export interface PageVisit {
  name: string;
  path: string;
  signedIn: boolean;
  heading: string; // the page is ready when its heading shows
  ready?: string; // … and, for a page that loads more, this button
  search?: string; // … and, on the product finder, the products found for this
}

// Waits until the visited page shows what it is visited for.
export async function pageReady(page: Page, visit: PageVisit): Promise<void> {
  await page.getByRole('heading', { name: visit.heading, exact: true }).waitFor();
  if (visit.ready) await page.getByRole('button', { name: visit.ready }).waitFor();
  if (visit.search !== undefined) {
    await page.getByLabel('Name or id of the product').fill(visit.search);
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await page.locator('.hits a').first().waitFor();
  }
}

export const pageVisits: PageVisit[] = [
  { name: 'sign-in', path: '/en/sign-in', signedIn: false, heading: 'Sign in' },
  { name: 'sign-up', path: '/en/sign-up', signedIn: false, heading: 'Create an account' },
  { name: 'forgot-password', path: '/en/forgot-password', signedIn: false, heading: 'Forgot your password?' },
  { name: 'verify-email-failed', path: `/en/verify-email?token=${'0'.repeat(64)}`, signedIn: false, heading: 'Confirm your e-mail address' },
  { name: 'reset-password', path: `/en/reset-password?token=${'0'.repeat(64)}`, signedIn: false, heading: 'Choose a new password' },
  { name: 'sign-in-polish', path: '/pl/sign-in', signedIn: false, heading: 'Logowanie' },
  { name: 'home', path: '/en', signedIn: true, heading: 'Start' },
  { name: 'product-finder', path: '/en/product-texts', signedIn: true, heading: 'Product texts', ready: 'Search', search: 'mug' },
  { name: 'product-texts', path: '/en/product-texts?product=1&shop=1&text_lang=1', signedIn: true, heading: 'Product texts', ready: 'Save changes' },
  // Texts a job wrote (in the screenshots), so marked unreviewed.
  { name: 'product-texts-polish', path: '/en/product-texts?product=1&shop=1&text_lang=2', signedIn: true, heading: 'Product texts', ready: 'Save changes' },
  { name: 'translation-jobs', path: '/en/translation-jobs', signedIn: true, heading: 'Translation jobs', ready: 'Estimate' },
  { name: 'sessions', path: '/en/sessions', signedIn: true, heading: 'Sessions', ready: 'Sign out everywhere' },
  { name: 'admin-users', path: '/admin/users', signedIn: true, heading: 'Users' },
  { name: 'translation-terms', path: '/en/admin/translation-terms', signedIn: true, heading: 'Translation terms' },
  { name: 'not-found', path: '/en/no-such-page', signedIn: false, heading: 'Page not found' },
];
