// The administrator follows the new-user notification's link to the users page, finds the new
// account at the top, approves it, deactivates it (after confirming) and activates it again, and
// sees each action in its history; the account's access follows at once. Anyone else who opens
// the address is told that the page is for administrators.

import { expect, it } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { browserForFile, expectAccessible, newContext, watchForFaults } from '../support/browser';
import { baseUrl, freshEmail, mailTo, sql, verifiedAccount } from '../support/stack';

const browser = browserForFile();

async function signIn(context: BrowserContext, email: string): Promise<void> {
  const reply = await context.request.post('/api/v1/public/auth/login', {
    data: { email, password: 'Password123' },
  });
  expect(reply.status()).toBe(200);
}

// The notification about the account among the administrator's mail, and its button's address.
// The HTML part may travel quoted-printable: soft line breaks and "=3D" undone.
async function notificationLink(about: string): Promise<string> {
  for (let n = 1; ; n++) {
    const mail = (await mailTo('admin@shop.test', n)).replace(/=\r\n/g, '').replace(/=3D/g, '=');
    if (!mail.includes(about)) continue;
    // With approval required (as the journeys run) the link opens the accounts that wait.
    const match = mail.match(new RegExp(`href="(${baseUrl}/admin/users)(?:\\?filter=awaiting_approval)?"`));
    if (!match) throw new Error(`no link in the notification:\n${mail}`);
    return match[1]!;
  }
}

it('the notification leads the administrator to the new account and its actions', async () => {
  const adminEmail = freshEmail('boss');
  await verifiedAccount(adminEmail, 'Password123');
  sql(`UPDATE norvo_customers SET role = 'admin' WHERE email = '${adminEmail}'`);
  const newcomer = freshEmail('newcomer');
  await verifiedAccount(newcomer, 'Password123');
  // As if it had signed up while approval was required.
  sql(
    `UPDATE norvo_account_approvals SET approved = 0 WHERE customer_id = ` +
      `(SELECT id FROM norvo_customers WHERE email = '${newcomer}')`,
  );
  const link = await notificationLink(newcomer);

  const context = await newContext(browser());
  await signIn(context, adminEmail);
  const member = await newContext(browser());
  await signIn(member, newcomer);
  const page = await context.newPage();
  const faults = watchForFaults(page);
  await page.goto(link);
  await page.getByRole('heading', { name: 'Users', exact: true }).waitFor();
  // The link of the notification while approval is required opens on the accounts that wait.
  await page.goto(`${link}?filter=awaiting_approval`);
  await page.getByRole('heading', { name: 'Users', exact: true }).waitFor();
  expect(await page.getByLabel('Show').inputValue()).toBe('awaiting_approval');
  await page.getByLabel('Name or e-mail').fill(newcomer);
  await page.getByLabel('Show').selectOption('awaiting_approval');
  await page.getByRole('button', { name: 'Search' }).click();
  const row = page.getByRole('row', { name: new RegExp(newcomer) });
  await row.getByText('awaiting approval').waitFor();
  await expectAccessible(page, 'users page');
  await page.getByRole('button', { name: `Details of ${newcomer}` }).click();
  await page.getByRole('heading', { name: 'Maria Nowak' }).waitFor();

  await page.getByRole('button', { name: 'Approve', exact: true }).click();
  await page.getByText('The account was approved').waitFor();

  await page.getByRole('button', { name: 'Deactivate' }).click();
  const question = page.getByRole('alertdialog');
  await question.getByText(`Deactivate ${newcomer}?`).waitFor();
  await expectAccessible(page, 'confirmation');
  await question.getByRole('button', { name: 'Yes, go ahead' }).click();
  await page.getByText('The account was deactivated and its sessions ended').waitFor();
  expect((await member.request.get('/api/v1/public/auth/me')).status()).toBe(403);

  await page.getByRole('button', { name: 'Activate' }).click();
  await page.getByText('The account was activated').waitFor();
  await signIn(member, newcomer);
  expect((await member.request.get('/api/v1/public/auth/me')).status()).toBe(200);

  const history = page.getByRole('region', { name: 'History', exact: true });
  await history.getByRole('row').nth(3).waitFor();
  const actions = await history.locator('tbody tr td:nth-child(3)').allTextContents();
  expect(actions).toEqual(['activated', 'deactivated', 'approved']);
  const actors = await history.locator('tbody tr td:nth-child(2)').allTextContents();
  expect(actors).toEqual([adminEmail, adminEmail, adminEmail]);
  expect(faults).toEqual([]);
  await context.close();
  await member.close();
});

it('anyone else is told the page is for administrators', async () => {
  const email = freshEmail('plain');
  await verifiedAccount(email, 'Password123');
  const context = await newContext(browser());
  await signIn(context, email);
  const page = await context.newPage();
  await page.goto('/en/admin/users');
  await page.getByText('This page is for administrators').waitFor();
  expect(await page.getByRole('link', { name: 'Users' }).count()).toBe(0);
  expect((await context.request.get('/api/v1/restricted/admin/users')).status()).toBe(403);
  await context.close();
});

it('the page lists the service-wide actions with who did them', async () => {
  const adminEmail = freshEmail('reloader');
  await verifiedAccount(adminEmail, 'Password123');
  sql(`UPDATE norvo_customers SET role = 'admin' WHERE email = '${adminEmail}'`);
  const context = await newContext(browser());
  await signIn(context, adminEmail);
  expect((await context.request.get('/api/v1/translations/reload')).status()).toBe(200);
  const page = await context.newPage();
  const faults = watchForFaults(page);
  await page.goto('/admin/users');
  await page.getByRole('heading', { name: 'Service-wide actions' }).waitFor();
  const row = page.getByRole('row', { name: new RegExp(adminEmail) });
  await row.getByText('catalogue reloaded').waitFor();
  await expectAccessible(page, 'users page with the service-wide actions');
  expect(faults).toEqual([]);
  await context.close();
});
