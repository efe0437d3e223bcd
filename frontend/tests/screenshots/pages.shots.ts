// Writes docs/screenshots/<page>-wide.png and <page>-360.png for every page of the front end.

import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, it } from 'vitest';
import { launch, narrow, newContext, wide } from '../support/browser';
import { pageReady, pageVisits } from '../support/pages';
import { freshEmail, sql, verifiedAccount } from '../support/stack';

const out = resolve(import.meta.dirname, '../../../docs/screenshots');

it('photographs every page', async () => {
  mkdirSync(out, { recursive: true });
  const email = freshEmail('staff');
  await verifiedAccount(email, 'Password123');
  // An administrator, so that the users page shows the accounts rather than its refusal.
  sql(`UPDATE norvo_customers SET role = 'admin' WHERE email = '${email}'`);
  const browser = await launch();
  for (const [size, viewport] of [['wide', wide], ['360', narrow]] as const) {
    const guest = await newContext(browser, viewport);
    const member = await newContext(browser, viewport);
    const login = await member.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } });
    expect(login.status()).toBe(200);
    for (const visit of pageVisits) {
      const page = await (visit.signedIn ? member : guest).newPage();
      await page.goto(visit.path);
      await pageReady(page, visit);
      await page.waitForLoadState('networkidle');
      await page.screenshot({ path: `${out}/${visit.name}-${size}.png`, fullPage: true });
      await page.close();
    }
    await guest.close();
    await member.close();
  }
  await browser.close();
});
