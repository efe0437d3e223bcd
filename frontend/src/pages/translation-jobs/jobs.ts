// What the jobs page works out from a job and from the form, apart from showing it.

import type { JobState, TranslationJob } from '../../api/types';

export const kMaxProducts = 10_000;

// States in which a job still changes without anyone doing anything.
export function isActive(job: Pick<TranslationJob, 'state'>): boolean {
  return job.state === 'queued' || job.state === 'running';
}

const kOpen: JobState[] = ['queued', 'running', 'paused'];

// The starter or an administrator may cancel a job that has not ended.
export function canCancel(job: TranslationJob, userId: number, admin: boolean): boolean {
  return kOpen.includes(job.state) && (admin || job.startedBy === userId);
}

// Failed products can be queued again once the job no longer runs.
export function canRetry(job: TranslationJob, userId: number, admin: boolean): boolean {
  return job.failed > 0 && !kOpen.includes(job.state) && (admin || job.startedBy === userId);
}

// Products handled so far (written, failed or left as they were) and their share of all, in whole
// per cent: 100 only when every product is handled.
export function progress(job: Pick<TranslationJob, 'total' | 'done' | 'failed' | 'skipped' | 'state'>): {
  handled: number;
  percent: number;
} {
  const handled = Math.min(job.total, job.done + job.failed + job.skipped);
  if (job.total <= 0) return { handled, percent: job.state === 'finished' ? 100 : 0 };
  return { handled, percent: Math.floor((handled * 100) / job.total) };
}

export type IdsParse = { ok: true; ids: number[] } | { ok: false; error: 'none' | 'too_many' | 'bad'; bad?: string };

// Product ids as typed: separated by commas, semicolons or white space; repeats count once.
export function parseProductIds(text: string): IdsParse {
  const words = text.split(/[\s,;]+/).filter((w) => w !== '');
  const ids = new Set<number>();
  for (const w of words) {
    if (!/^[1-9][0-9]{0,15}$/.test(w)) return { ok: false, error: 'bad', bad: w };
    ids.add(Number(w));
  }
  if (ids.size === 0) return { ok: false, error: 'none' };
  if (ids.size > kMaxProducts) return { ok: false, error: 'too_many' };
  return { ok: true, ids: [...ids] };
}
