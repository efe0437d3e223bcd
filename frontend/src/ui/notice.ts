// A message that outlives a move to another page, e.g. the service's answer to a password reset
// shown on the sign-in page it leads to. It is shown once.

import { signal } from '@preact/signals';

export interface Notice {
  text: string;
  kind: 'success' | 'error' | 'info';
}

export const notice = signal<Notice | null>(null);

export function showNotice(text: string, kind: Notice['kind']): void {
  notice.value = { text, kind };
}

export function takeNotice(): Notice | null {
  const n = notice.value;
  notice.value = null;
  return n;
}
