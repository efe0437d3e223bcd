// How every page writes a time and a role, one way per page language: times through Intl in the
// page's language, roles by their catalogue names.

import { languageCode } from './language';
import { t } from './texts';

// A time of the service ("2026-12-22T10:41:33Z") as the reader's local date and time to the
// minute; a text that is not a time is shown as it is.
export function dateTime(text: string, language: string = languageCode.value): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return new Intl.DateTimeFormat(language, { dateStyle: 'short', timeStyle: 'short' }).format(date);
}

const kRoles = new Set(['admin', 'user']);

// "admin" as "administrator"; a role the page does not know is shown as the service names it.
export function roleName(role: string): string {
  return kRoles.has(role) ? t(`role.${role}`) : role;
}
