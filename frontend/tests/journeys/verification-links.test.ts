// A verification link that has expired, or that was used already, says so and offers the sign-in
// page; neither signs anyone in. The page of an expired link asks for a new one, which does; so
// does the sign-in page when a sign-in is refused as not verified, and the first link stops working.

import { expect, it } from 'vitest';
import { browserForFile, expectAccessible, narrow, newContext, signInOnPage } from '../support/browser';
import { baseUrl, freshEmail, linkIn, mailTo, registered, sql } from '../support/stack';

const browser = browserForFile();

async function completeRegistration(token: string): Promise<number> {
  const reply = await fetch(`${baseUrl}/api/v1/public/auth/complete-registration`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ token }),
  });
  return reply.status;
}

it.each([
  {
    case: 'expired',
    spoil: async (email: string) => {
      sql(
        `UPDATE norvo_customers SET email_verification_expires = NOW() - INTERVAL 1 HOUR WHERE email = '${email}'`,
      );
    },
    message: 'The verification link has expired',
    resend: true,
  },
  {
    case: 'used',
    spoil: async (_email: string, token: string) => {
      expect(await completeRegistration(token)).toBe(201);
    },
    message: 'Invalid verification link',
    resend: false,
  },
])('an $case link shows its message', async ({ spoil, message, resend }) => {
  const email = freshEmail('linker');
  const token = await registered(email, 'Password123');
  await spoil(email, token);
  const context = await newContext(browser());
  const page = await context.newPage();
  await page.goto(`/en/verify-email?token=${token}`);
  await page.getByRole('alert').getByText(message).waitFor();
  expect(page.url()).toBe(`${baseUrl}/en/verify-email`);
  if (resend) {
    // A new link from the same page, which signs in.
    await page.getByRole('textbox', { name: 'E-mail', exact: true }).fill(email);
    await page.getByRole('button', { name: 'Send a new link' }).click();
    await page.getByRole('status').waitFor();
    await page.goto(linkIn(await mailTo(email, 2), 'verify-email'));
    await page.getByText('Signed in as Maria Nowak').waitFor();
    await context.close();
    return;
  }
  await page.getByRole('link', { name: 'Go to sign-in' }).click();
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  expect((await context.cookies()).map((c) => c.name)).not.toContain('access_token');
  await context.close();
});

it('a sign-in refused as not verified sends the e-mail again, whose link signs in', async () => {
  const email = freshEmail('unverified');
  const first = await registered(email, 'Password123');
  // A new link goes out at most once a minute: the first one went out a minute ago.
  sql(
    `UPDATE norvo_customers SET email_verification_expires = email_verification_expires - INTERVAL 61 SECOND WHERE email = '${email}'`,
  );
  const context = await newContext(browser());
  const page = await context.newPage();
  await signInOnPage(page, email);
  await page.getByRole('alert').getByText('Your e-mail address has not been verified yet').waitFor();
  const resend = page.getByRole('button', { name: 'Send the verification e-mail again' });
  await expectAccessible(page, 'sign-in, not verified, wide');
  await page.setViewportSize(narrow);
  await expectAccessible(page, 'sign-in, not verified, narrow');
  // Pressed from the keyboard; the address is the one typed for the sign-in.
  await resend.focus();
  await page.keyboard.press('Enter');
  await page.getByRole('status').getByText('we have sent it a new verification link', { exact: false }).waitFor();
  expect(await page.getByRole('button', { name: 'Send the verification e-mail again' }).getAttribute('aria-disabled')).toBeNull();
  const second = linkIn(await mailTo(email, 2), 'verify-email');
  expect(await completeRegistration(first)).toBe(400);
  await page.goto(second);
  await page.getByText('Signed in as Maria Nowak').waitFor();
  await context.close();
});
