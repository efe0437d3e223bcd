import { describe, expect, it } from 'vitest';
import type { TranslationJob } from '../../api/types';
import { canCancel, canRetry, parseProductIds, progress } from './jobs';

function job(over: Partial<TranslationJob>): TranslationJob {
  return {
    id: 1, shopID: 1, fromLangID: 1, toLangID: 2, scope: 'list', write: 'empty', state: 'running',
    pauseReason: null, total: 50, done: 0, failed: 0, skipped: 0, charactersSent: 0,
    charactersFromMemory: 0, startedBy: 7, createdAt: '2026-12-22T12:00:00Z', startedAt: null,
    finishedAt: null, ...over,
  };
}

describe('progress', () => {
  it.each([
    [{ total: 50, done: 10, failed: 2, skipped: 3 }, 15, 30],
    [{ total: 3, done: 2 }, 2, 66], // never rounded up to look finished
    [{ total: 50, done: 49, failed: 1 }, 50, 100],
    [{ total: 0, state: 'finished' as const }, 0, 100],
    [{ total: 0, state: 'queued' as const }, 0, 0],
    [{ total: 2, done: 3 }, 2, 100], // counts never shown beyond the total
  ])('%o handles %i products, %i %%', (over, handled, percent) => {
    expect(progress(job(over))).toEqual({ handled, percent });
  });
});

describe('who may cancel and retry', () => {
  it.each([
    ['running, own', job({}), 7, false, true, false],
    ['running, another\'s', job({}), 8, false, false, false],
    ['running, administrator', job({}), 8, true, true, false],
    ['paused, own', job({ state: 'paused', failed: 2 }), 7, false, true, false],
    ['finished with failures, own', job({ state: 'finished', failed: 2 }), 7, false, false, true],
    ['finished with failures, another\'s', job({ state: 'finished', failed: 2 }), 8, false, false, false],
    ['cancelled with failures, administrator', job({ state: 'cancelled', failed: 1 }), 8, true, false, true],
    ['finished without failures', job({ state: 'finished' }), 7, false, false, false],
  ])('%s', (_, j, userId, admin, cancel, retry) => {
    expect(canCancel(j, userId, admin)).toBe(cancel);
    expect(canRetry(j, userId, admin)).toBe(retry);
  });
});

describe('parseProductIds', () => {
  it('takes ids separated by commas, semicolons and white space, each once', () => {
    expect(parseProductIds(' 3, 1;2\n3  7 ')).toEqual({ ok: true, ids: [3, 1, 2, 7] });
  });
  it.each([
    ['', 'none'],
    [' , ', 'none'],
    ['1, 0', 'bad'],
    ['1, x2', 'bad'],
    ['1.5', 'bad'],
    ['-4', 'bad'],
    [Array.from({ length: 10_001 }, (_, i) => i + 1).join(' '), 'too_many'],
  ])('refuses %j (%s)', (text, error) => {
    const r = parseProductIds(text);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.error).toBe(error);
  });
  it('accepts the largest list', () => {
    const r = parseProductIds(Array.from({ length: 10_000 }, (_, i) => i + 1).join(','));
    expect(r.ok && r.ids.length).toBe(10_000);
  });
});
