// How the administration page writes an account and its history.

import type { AdminUser } from '../../api/types';
import { dateTime } from '../../i18n/show';
import { t } from '../../i18n/texts';

export function fullName(a: Pick<AdminUser, 'first_name' | 'last_name' | 'email'>): string {
  return `${a.first_name} ${a.last_name}`.trim() || a.email;
}

// A time as every page writes one; none (an account that never signed in) as "never".
export function shortTime(text: string | undefined): string {
  return text ? dateTime(text) : t('admin.never');
}

export function statusText(a: AdminUser): string {
  return [
    t(a.is_active ? 'admin.status_active' : 'admin.status_inactive'),
    t(a.email_verified ? 'admin.status_verified' : 'admin.status_unverified'),
    t(a.approved ? 'admin.status_approved' : 'admin.status_awaiting'),
  ].join(', ');
}

// One recorded change: "is_active: true → false".
export function changeText(before: Record<string, unknown>, after: Record<string, unknown>): string {
  const keys = [...new Set([...Object.keys(before), ...Object.keys(after)])];
  return keys
    .map((k) => `${k}: ${k in before ? String(before[k]) : '—'} → ${k in after ? String(after[k]) : '—'}`)
    .join('; ');
}
