import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPoller } from './poll';

// A load whose answers the test releases one by one.
function controlledLoad() {
  const pending: Array<(v: boolean) => void> = [];
  return {
    load: () => new Promise<boolean>((resolve) => pending.push(resolve)),
    calls: () => pending.length,
    answer: (active: boolean, n = pending.length - 1) => pending[n]!(active),
  };
}

describe('createPoller', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('asks an interval after each answer while something runs, and stops when nothing does', async () => {
    const l = controlledLoad();
    const seen: boolean[] = [];
    const p = createPoller({ load: l.load, onValue: (v) => seen.push(v), keepGoing: (v) => v, intervalMs: 1000 });
    p.poke();
    expect(l.calls()).toBe(1);
    await vi.advanceTimersByTimeAsync(5000); // no answer yet: no second call
    expect(l.calls()).toBe(1);
    l.answer(true);
    await vi.advanceTimersByTimeAsync(999);
    expect(l.calls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(l.calls()).toBe(2);
    l.answer(false);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(l.calls()).toBe(2);
    expect(seen).toEqual([true, false]);
    p.poke(); // something new was started: ask again
    expect(l.calls()).toBe(3);
  });

  it('a poke during a call asks once more after it, never two calls at a time', async () => {
    const l = controlledLoad();
    const p = createPoller({ load: l.load, onValue: () => undefined, keepGoing: () => false, intervalMs: 1000 });
    p.poke();
    p.poke();
    p.poke();
    expect(l.calls()).toBe(1);
    l.answer(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(l.calls()).toBe(2);
    l.answer(false);
    await vi.advanceTimersByTimeAsync(5000);
    expect(l.calls()).toBe(2);
  });

  it('after stop nothing is asked and a late answer is dropped', async () => {
    const l = controlledLoad();
    const seen: boolean[] = [];
    const p = createPoller({ load: l.load, onValue: (v) => seen.push(v), keepGoing: () => true, intervalMs: 1000 });
    p.poke();
    l.answer(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(l.calls()).toBe(2);
    p.stop();
    l.answer(true);
    await vi.advanceTimersByTimeAsync(10_000);
    p.poke();
    expect(l.calls()).toBe(2);
    expect(seen).toEqual([true]);
  });
});
