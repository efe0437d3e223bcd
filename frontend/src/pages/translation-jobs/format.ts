// How the jobs page writes numbers and times.

import { dateTime } from '../../i18n/show';
import { languageCode } from '../../i18n/language';
import { t } from '../../i18n/texts';

export function count(n: number): string {
  return new Intl.NumberFormat(languageCode.value).format(n);
}

// A time as the reader's local date and time; none as "—".
export function when(text: string | null): string {
  return text ? dateTime(text) : t('jobs.not_yet');
}
