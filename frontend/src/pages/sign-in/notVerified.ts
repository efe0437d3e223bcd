// Whether a refused sign-in says the address is not yet verified. The reply carries only the
// service's text in the page's language, so it is compared with that language's catalogue text.

import type { ApiError } from '../../api/http';
import { api } from '../../api/client';
import { language } from '../../i18n/language';

const kKey = 'err_email_not_verified';

export async function isNotVerified(error: ApiError): Promise<boolean> {
  const lang = language.value;
  if (error.status !== 400 || error.text === null || lang === null) return false;
  const reply = await api.translations(lang.id, 'Backend');
  if (!reply.ok) return false;
  return reply.data.items?.[String(lang.id)]?.['Backend']?.['error']?.[kKey] === error.text;
}
