// The signed-in account as the page knows it. The tokens themselves live in HttpOnly cookies that
// the page never reads; this is only what the service said about the account.

import { signal } from '@preact/signals';
import { api } from '../api/client';
import { hasCookie, onSessionLost, type Result } from '../api/http';
import type { MessageReply, UserSession } from '../api/types';
import { t } from '../i18n/texts';
import { localPath, navigate } from '../router/address';
import { errorText } from '../ui/errors';
import { showNotice } from '../ui/notice';

export const user = signal<UserSession | null>(null);
// Whether the account may use the tools (false while it waits for an administrator's approval);
// null until the service has said.
export const approved = signal<boolean | null>(null);

export function signedIn(account: UserSession): void {
  user.value = account;
  approved.value = null;
  void learnApproval();
}

// Forgets everything of the session that the page holds.
export function forget(): void {
  user.value = null;
  approved.value = null;
  returnTo = null;
}

// Asks the service again whether the account is approved (at sign-in, and while it waits, at each
// move of the page, so that an approval shows at the next request).
export async function learnApproval(): Promise<void> {
  const reply = await api.me();
  if (reply.ok && user.value !== null) {
    user.value = reply.data.user;
    approved.value = reply.data.approved;
  }
}
export type SessionCheck = 'signed-in' | 'signed-out' | 'unavailable';

let checking: Promise<SessionCheck> | null = null;

// Asks the service who is signed in (renewing an expired access token on the way), once for
// every caller at the same time, and not at all while the browser holds no session: the
// service's readable `has_session` cookie lives as long as the refresh token. A service that
// could not check (its database failed: 503) has not ended the session: the person stays signed
// in and is told.
export function checkSession(): Promise<SessionCheck> {
  if (!hasCookie('has_session')) {
    forget();
    return Promise.resolve('signed-out');
  }
  checking ??= api.me().then((reply): SessionCheck => {
    checking = null;
    if (reply.ok) {
      user.value = reply.data.user;
      approved.value = reply.data.approved;
      return 'signed-in';
    }
    if (reply.error.status === 503) {
      showNotice(errorText(reply.error), 'error');
      return 'unavailable';
    }
    forget();
    return 'signed-out';
  });
  return checking;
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

// A renewal that failed while signed in: back to the sign-in page, saying why (the service's own
// words when the session was ended elsewhere).
onSessionLost((refusal) => {
  const ended = refusal.code === 'session_ended' && refusal.text ? refusal.text : null;
  // On a first load the page goes to the sign-in page by itself; only the reason is to be told.
  if (user.value === null) {
    if (ended) showNotice(ended, 'error');
    return;
  }
  forget();
  showNotice(ended ?? t('auth.session_ended'), 'error');
  navigate(localPath('sign-in'));
});
