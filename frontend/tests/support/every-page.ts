// The accessibility journey over every page at one screen size (one file per size, so that the
// sizes run side by side), in the light and the dark colour scheme.

import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, expect, it } from 'vitest';
import { browserForFile, expectAccessible, newContext, watchForFaults, type ColourScheme } from './browser';
import { pageReady, pageVisits } from './pages';
import { freshEmail, verifiedAccount } from './stack';

export function everyPageIsAccessible(size: string, viewport: { width: number; height: number }): void {
  const browser = browserForFile();
  const email = freshEmail('a11y');
  beforeAll(async () => {
    await verifiedAccount(email, 'Password123');
  });

  async function signIn(context: BrowserContext): Promise<void> {
    const reply = await context.request.post('/api/v1/public/auth/login', {
      data: { email, password: 'Password123' },
    });
    expect(reply.status()).toBe(200);
  }

  const schemes: ColourScheme[] = ['light', 'dark'];
  it.each(schemes)(`every page is accessible and fits the screen (${size}, %s colours)`, async (scheme) => {
    const guest = await newContext(browser(), viewport, scheme);
    const member = await newContext(browser(), viewport, scheme);
    await signIn(member);
    for (const visit of pageVisits) {
      const page = await (visit.signedIn ? member : guest).newPage();
      const faults = watchForFaults(page);
      await page.goto(visit.path);
      await pageReady(page, visit);
      expect(await groundIsDark(page), `${visit.name} follows the ${scheme} scheme`).toBe(scheme === 'dark');
      await expectAccessible(page, `${visit.name} (${scheme})`);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      expect(overflow, `${visit.name} is wider than the screen`).toBeLessThanOrEqual(0);
      expect(faults, visit.name).toEqual([]);
      await page.close();
    }
    await guest.close();
    await member.close();
  });
}

// Whether the page's ground is dark: its relative luminance (sRGB channels, roughly) below a half.
async function groundIsDark(page: Page): Promise<boolean> {
  const colour = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
  const [r = 255, g = 255, b = 255] = (colour.match(/\d+/g) ?? []).map(Number);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b < 128;
}
