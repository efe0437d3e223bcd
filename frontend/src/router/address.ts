// The address bar as a signal. Paths are "/<lang>/<page>"; a path without a language segment
// (such as "/admin/users" from the administrator's e-mail) is served in the preferred language.

import { signal } from '@preact/signals';
import { byCode, languageCode, languages } from '../i18n/language';

export interface Address {
  path: string;
  search: string;
}

function current(): Address {
  return { path: window.location.pathname, search: window.location.search };
}

export const address = signal<Address>(current());
// How many times the page moved within itself; the first page of a visit keeps the browser's focus.
export const moves = signal(0);

window.addEventListener('popstate', () => {
  address.value = current();
  moves.value++;
});

// A page with unsaved work asks before the user leaves it: within the page through navigate(),
// and when the tab is closed or reloaded through the browser's own question. Each form guards
// its own work, so that a second form on the page (a translation) never lifts the first's guard.
interface Guard {
  dirty: () => boolean;
  question: string;
}
const guards = new Set<Guard>();

// Returns what ends this guard.
export function guardLeaving(dirty: () => boolean, question = ''): () => void {
  const guard = { dirty, question };
  guards.add(guard);
  return () => guards.delete(guard);
}

function unsaved(): Guard | undefined {
  return [...guards].find((g) => g.dirty());
}

window.addEventListener('beforeunload', (e) => {
  if (unsaved()) e.preventDefault();
});

export function navigate(to: string, options: { replace?: boolean } = {}): void {
  const pending = unsaved();
  if (pending && !window.confirm(pending.question)) return;
  if (options.replace) window.history.replaceState(null, '', to);
  else window.history.pushState(null, '', to);
  address.value = current();
  moves.value++;
}

// Puts the visit on another address without counting a move (the browser keeps its focus).
export function redirect(to: string): void {
  window.history.replaceState(null, '', to);
  address.value = current();
}

// Takes a secret (an e-mailed token) out of the address bar and the history entry at once.
export function dropQuery(): void {
  window.history.replaceState(null, '', window.location.pathname);
  address.value = current();
}

export interface PathParts {
  code: string | null; // the language segment, when the path has one
  rest: string; // the page's own path, without slashes at either end
}

export function splitPath(path: string): PathParts {
  const segments = path.split('/').filter((s) => s !== '');
  const first = segments[0];
  // Without the list of languages (the service has no database), a two-letter segment still is one.
  const known = languages.value.length === 0 ? /^[a-z]{2}$/i.test(first ?? '') : byCode(first ?? '') !== undefined;
  if (first !== undefined && known) return { code: first, rest: segments.slice(1).join('/') };
  return { code: null, rest: segments.join('/') };
}

export function localPath(rest: string, code: string = languageCode.value): string {
  return rest === '' ? `/${code}` : `/${code}/${rest}`;
}
