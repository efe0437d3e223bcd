// Debian's chromium driven by playwright-core: found on PATH (or named by NORVO_CHROMIUM), never
// downloaded. Playwright passes --no-sandbox itself; the other switches keep a browser on a closed
// network from reaching out.

import AxeBuilder from '@axe-core/playwright';
import { execFileSync } from 'node:child_process';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';
import { baseUrl } from './stack';

function chromiumPath(): string {
  const named = process.env['NORVO_CHROMIUM'];
  if (named) return named;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('chromium not found on PATH (scripts/setup installs it; NORVO_CHROMIUM names another)');
}

export async function launch(): Promise<Browser> {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export const wide = { width: 1280, height: 800 };
export const narrow = { width: 360, height: 740 };

export type ColourScheme = 'light' | 'dark';

export async function newContext(
  browser: Browser,
  viewport = wide,
  colorScheme: ColourScheme = 'light',
): Promise<BrowserContext> {
  return browser.newContext({ baseURL: baseUrl, viewport, colorScheme });
}

// A new page of the context, signed in through the sign-in page.
export async function signInPage(context: BrowserContext, email: string): Promise<Page> {
  const page = await context.newPage();
  await signInOnPage(page, email);
  await page.getByText('Signed in as').waitFor();
  return page;
}

// Fails on any script error of the page and on anything its security policy refused.
export function watchForFaults(page: Page): string[] {
  const faults: string[] = [];
  page.on('pageerror', (e) => faults.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy|Refused to/i.test(m.text())) faults.push(m.text());
  });
  return faults;
}

// No accessibility violation of impact "serious" or "critical".
export async function expectAccessible(page: Page, what: string): Promise<void> {
  const result = await new AxeBuilder({ page }).analyze();
  const bad = result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  expect(bad, what).toEqual([]);
}

// One browser for the journeys of a file: launched before them, closed after them.
export function browserForFile(): () => Browser {
  let browser: Browser | undefined;
  beforeAll(async () => {
    browser = await launch();
  });
  afterAll(async () => {
    await browser?.close();
  });
  return () => {
    if (!browser) throw new Error('the browser is not launched yet');
    return browser;
  };
}

// Signs in through the sign-in page's form, as a person does.
export async function signInOnPage(page: Page, email: string, password = 'Password123'): Promise<void> {
  await page.goto('/en/sign-in');
  await page.getByLabel('E-mail').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}
