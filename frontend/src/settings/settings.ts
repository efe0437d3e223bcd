// The service's public settings, read once before the first page shows.

import { signal } from '@preact/signals';
import { api } from '../api/client';
import type { Settings } from '../api/types';

export const settings = signal<Settings | null>(null);

export async function loadSettings(): Promise<void> {
  const reply = await api.settings();
  settings.value = reply.ok ? (reply.data.items ?? null) : null;
}

export function appName(): string {
  return settings.value?.app.name ?? '';
}
