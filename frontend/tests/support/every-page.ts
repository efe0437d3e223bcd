// The accessibility journey over every page at one screen size (one file per size, so that the
// sizes run side by side).

import type { BrowserContext } from 'playwright-core';
import { beforeAll, expect, it } from 'vitest';
import { browserForFile, expectAccessible, newContext, watchForFaults } from './browser';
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

  it(`every page is accessible and fits the screen (${size})`, async () => {
    const guest = await newContext(browser(), viewport);
    const member = await newContext(browser(), viewport);
    await signIn(member);
    for (const visit of pageVisits) {
      const page = await (visit.signedIn ? member : guest).newPage();
      const faults = watchForFaults(page);
      await page.goto(visit.path);
      await pageReady(page, visit);
      await expectAccessible(page, visit.name);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      expect(overflow, `${visit.name} is wider than the screen`).toBeLessThanOrEqual(0);
      expect(faults, visit.name).toEqual([]);
      await page.close();
    }
    await guest.close();
    await member.close();
  });
}
