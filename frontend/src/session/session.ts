// The signed-in account as the page knows it. The tokens themselves live in HttpOnly cookies that
// the page never reads; this is only what the service said about the account.

import { signal } from '@preact/signals';
import { api } from '../api/client';
import { onSessionLost, type Result } from '../api/http';
import type { MessageReply, UserSession } from '../api/types';
import { t } from '../i18n/texts';
import { localPath, navigate } from '../router/address';
import { errorText } from '../ui/errors';
import { showNotice } from '../ui/notice';

export const user = signal<UserSession | null>(null);

export function signedIn(account: UserSession): void {
  user.value = account;
}

// Forgets everything of the session that the page holds.
export function forget(): void {
  user.value = null;
  returnTo = null;
}

export type SessionCheck = 'signed-in' | 'signed-out' | 'unavailable';

// Asks the service who is signed in (renewing an expired access token on the way). A service
// that could not check (its database failed: 503) has not ended the session: the person stays
// signed in and is told.
export async function checkSession(): Promise<SessionCheck> {
  const reply = await api.me();
  if (reply.ok) {
    user.value = reply.data.user;
    return 'signed-in';
  }
  if (reply.error.status === 503) {
    showNotice(errorText(reply.error), 'error');
    return 'unavailable';
  }
  forget();
  return 'signed-out';
}

let returnTo: string | null = null;

export function rememberReturn(path: string): void {
  returnTo = path;
}

// Where a sign-in continues: the page that sent the user to sign in, else the home page.
export function afterSignIn(): string {
  const target = returnTo ?? localPath('');
  returnTo = null;
  return target;
}

export async function signOut(): Promise<void> {
  const reply = await api.logout();
  // The service did not store the end: the session is still live, so the person stays here.
  if (!reply.ok && reply.error.status === 503) {
    showNotice(errorText(reply.error), 'error');
    return;
  }
  signedOut(reply);
}

// After the service ended this browser's session (sign-out, or sign-out everywhere): to the
// sign-in page, with the service's word on it.
export function signedOut(reply: Result<MessageReply>): void {
  forget();
  if (reply.ok) showNotice(reply.data.message, 'success');
  navigate(localPath('sign-in'));
}

// A renewal that failed while signed in: back to the sign-in page, saying why.
onSessionLost(() => {
  if (user.value === null) return;
  forget();
  showNotice(t('auth.session_ended'), 'error');
  navigate(localPath('sign-in'));
});
