// How the jobs page writes numbers and times.

import { languageCode } from '../../i18n/language';
import { t } from '../../i18n/texts';

export function count(n: number): string {
  return new Intl.NumberFormat(languageCode.value).format(n);
}

// "2026-12-22T10:41:33Z" as the reader's local date and time to the minute; none as "—".
export function when(text: string | null): string {
  if (!text) return t('jobs.not_yet');
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return new Intl.DateTimeFormat(languageCode.value, { dateStyle: 'short', timeStyle: 'short' }).format(date);
}
