// A new staff member whose account waits is told so once and plainly, and offered no tool; the
// administrator sees the count of waiting accounts in the header and approves from it in three
// clicks; the person gets an e-mail and the page changes at the next move.

import { expect, it } from 'vitest';
import { browserForFile, expectAccessible, narrow, newContext, signInOnPage, watchForFaults } from '../support/browser';
import { freshEmail, mailTo, sql, verifiedAccount, waitingAccount } from '../support/stack';

const browser = browserForFile();

it('waits for approval, is approved from the header, and is told', async () => {
  const person = freshEmail('waiting');
  await waitingAccount(person, 'Password123');
  const boss = freshEmail('approver');
  await verifiedAccount(boss, 'Password123');
  sql(`UPDATE norvo_customers SET role = 'admin' WHERE email = '${boss}'`);

  const member = await newContext(browser());
  const page = await member.newPage();
  const faults = watchForFaults(page);
  await signInOnPage(page, person);
  await page.getByRole('heading', { name: 'Waiting for approval' }).waitFor();
  await page.getByRole('status').getByText("waiting for an administrator's approval").waitFor();
  expect(await page.getByRole('link', { name: /Edit a product/ }).count()).toBe(0);
  await expectAccessible(page, 'home, waiting');
  await page.goto('/en/translation-jobs');
  await page.getByText('This tool opens once an administrator has approved your account.').waitFor();
  expect(await page.getByRole('alert').count()).toBe(0);

  const office = await newContext(browser());
  const admin = await office.newPage();
  await signInOnPage(admin, boss);
  await admin.getByText('Signed in as').waitFor();
  await admin.getByRole('link', { name: /Waiting for approval: \d+/ }).click();
  await admin.getByRole('heading', { name: 'Users', exact: true }).waitFor();
  await admin.getByRole('button', { name: `Approve ${person}` }).click();
  const outcome = admin.getByRole('status').getByText('Approved: 1');
  await outcome.waitFor();
  expect(await outcome.evaluate((el) => el === document.activeElement)).toBe(true);
  await expectAccessible(admin, 'users, approved');
  await admin.setViewportSize(narrow);
  await expectAccessible(admin, 'users, approved, narrow');

  expect(await mailTo(person, 2)).toContain('approved');
  await page.getByRole('link', { name: 'Back to the start page' }).click();
  await page.getByRole('link', { name: /Edit a product/ }).waitFor();
  expect(await page.getByText("waiting for an administrator's approval").count()).toBe(0);
  expect(faults).toEqual([]);
  await member.close();
  await office.close();
});
