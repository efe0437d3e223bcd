// The service's public settings, read once before the first page shows.

import { signal } from '@preact/signals';
import { api } from '../api/client';
import type { Settings } from '../api/types';

export const settings = signal<Settings | null>(null);

export async function loadSettings(): Promise<void> {
  const reply = await api.settings();
  settings.value = reply.ok ? (reply.data.items ?? null) : null;
}

// Machine translations come from a local stand-in, not from Google (a local run without
// credentials): the pages that translate say so.
export function translationStandIn(): boolean {
  return settings.value?.features.translation_stand_in === true;
}

export function appName(): string {
  return settings.value?.app.name ?? '';
}
