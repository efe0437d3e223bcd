// The language of the page: the path's first segment when it names a language, else the lang_id
// cookie, the browser's language, or the service's default. The chosen one is written back into
// the cookie, which the service reads to answer in the same language.

import { computed, signal } from '@preact/signals';
import type { Language } from '../api/types';

export const languages = signal<Language[]>([]);
export const language = signal<Language | null>(null);
export const languageCode = computed(() => language.value?.iso_code ?? 'en');

const kCookie = 'lang_id';
const kYear = 365 * 24 * 3600;

export function byCode(code: string): Language | undefined {
  const lower = code.toLowerCase();
  return languages.value.find((l) => l.iso_code.toLowerCase() === lower);
}

function fromCookie(): Language | undefined {
  const match = document.cookie.match(/(?:^|;\s*)lang_id=(\d+)/);
  const id = match ? Number(match[1]) : NaN;
  return languages.value.find((l) => l.id === id);
}

// The language for a visit whose path names none.
export function preferredLanguage(): Language | null {
  const all = languages.value;
  return (
    fromCookie() ??
    byCode(navigator.language.split('-')[0] ?? '') ??
    all.find((l) => l.is_default) ??
    all[0] ??
    null
  );
}

export function useLanguage(lang: Language): void {
  language.value = lang;
  document.cookie = `${kCookie}=${lang.id}; path=/; max-age=${kYear}; SameSite=Lax`;
  document.documentElement.lang = lang.iso_code;
  document.documentElement.dir = lang.rtl ? 'rtl' : 'ltr';
}
