// What an error reply says to the user. The service's catalogue messages are shown as they are;
// the few fixed English texts (the authentication step's and the framework's) and replies without
// a text are replaced by the page's own texts, chosen by status.

import type { ApiError } from '../api/http';
import { t } from '../i18n/texts';

const fixedTexts = new Set([
  'invalid authorization header format',
  'authorization token required',
  'invalid or expired token',
  'user not found',
  'user account is inactive',
  'Not Found',
  'Method Not Allowed',
  'Request Entity Too Large',
]);

const byStatus: Record<number, string> = {
  0: 'error.network',
  401: 'error.signed_out',
  403: 'error.account_inactive',
  404: 'error.not_found',
  405: 'error.not_allowed',
  413: 'error.too_large',
};

export function errorText(error: ApiError): string {
  const said =
    error.text !== null && error.text !== '' && !fixedTexts.has(error.text)
      ? error.text
      : t(byStatus[error.status] ?? 'error.unexpected');
  // A refusal for too many attempts (or a spent budget) also says how long to wait.
  if (error.status === 429 && error.retryAfter != null && error.retryAfter > 0) {
    return `${said} ${t('error.wait', waitText(error.retryAfter))}`;
  }
  return said;
}

// Seconds as a person reads them: whole minutes from two minutes on, else seconds.
export function waitText(seconds: number): string {
  if (seconds >= 120) return t('error.wait_minutes', Math.ceil(seconds / 60));
  return t('error.wait_seconds', seconds);
}
