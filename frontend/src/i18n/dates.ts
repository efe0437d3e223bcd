import { languageCode } from './language';

// A time of the service ("2026-12-22T10:41:33Z") as the reader's local date and time to the
// minute, in the page's language; a text that is not a time is shown as it is.
export function dateTime(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return new Intl.DateTimeFormat(languageCode.value, { dateStyle: 'short', timeStyle: 'short' }).format(date);
}
