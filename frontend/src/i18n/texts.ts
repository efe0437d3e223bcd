// The page's own texts, from the service's translation catalogue (scope "Frontend"). A key names
// a component and a key within it ("signin.title"); a text that is missing shows its key.

import { signal } from '@preact/signals';
import { api } from '../api/client';
import { format } from './format';

export const kScope = 'Frontend';

type Components = Record<string, Record<string, string>>;

const texts = signal<Components>({});

export function t(key: string, ...args: Array<string | number>): string {
  const dot = key.indexOf('.');
  const text = dot < 0 ? undefined : texts.value[key.slice(0, dot)]?.[key.slice(dot + 1)];
  return text === undefined ? key : format(text, args);
}

export function useTexts(components: Components): void {
  texts.value = components;
}

// Replaces the texts with those of one language; a language without texts leaves every key shown.
export async function loadTexts(langId: number): Promise<void> {
  const reply = await api.translations(langId, kScope);
  useTexts(reply.ok ? (reply.data.items?.[String(langId)]?.[kScope] ?? {}) : {});
}
