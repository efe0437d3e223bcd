import { describe, expect, it } from 'vitest';
import { browserLock, createGate, type LockRunner } from './gate';

// A service whose session is renewed by the first refresh only: refresh tokens rotate, so a second
// renewal with the same token fails.
function service() {
  const state = { valid: false, refreshes: 0, refreshUsed: false };
  const me = async () => ({ status: state.valid ? 200 : 401 });
  const renew = async () => {
    state.refreshes++;
    await new Promise((r) => setTimeout(r, 5));
    if (state.refreshUsed) return false;
    state.refreshUsed = true;
    state.valid = true;
    return true;
  };
  return { state, me, renew };
}

// Web Locks are not in Node; the in-page lock stands in, as in a browser without them.
const lock: LockRunner = browserLock();

describe('renewal gate', () => {
  it('renews once for requests that fail together, and every one then succeeds', async () => {
    const s = service();
    let failed = 0;
    const gate = createGate({ lock, renew: s.renew, renewalFailed: () => failed++ });
    const answers = await Promise.all([gate(s.me), gate(s.me), gate(s.me)]);
    expect(answers.map((a) => a.status)).toEqual([200, 200, 200]);
    expect(s.state.refreshes).toBe(1);
    expect(failed).toBe(0);
  });

  it('does not renew when the retry under the lock already succeeds', async () => {
    const s = service();
    let calls = 0;
    // The first try fails; meanwhile (another tab) the session was renewed.
    const send = async () => ({ status: calls++ === 0 ? 401 : 200 });
    const gate = createGate({ lock, renew: s.renew, renewalFailed: () => undefined });
    expect((await gate(send)).status).toBe(200);
    expect(s.state.refreshes).toBe(0);
  });

  it('renews at once when the access cookie is gone, and sends again only after', async () => {
    const s = service();
    let sent = 0;
    const me = async () => {
      sent++;
      return s.me();
    };
    const gate = createGate({ lock, renew: s.renew, renewalFailed: () => undefined, accessMaybeLive: () => false });
    expect((await gate(me)).status).toBe(200);
    expect(sent).toBe(2);
    expect(s.state.refreshes).toBe(1);
  });

  it('passes other answers through untouched', async () => {
    const s = service();
    const gate = createGate({ lock, renew: s.renew, renewalFailed: () => undefined });
    for (const status of [200, 400, 403, 500]) {
      expect((await gate(async () => ({ status }))).status).toBe(status);
    }
    expect(s.state.refreshes).toBe(0);
  });

  it('reports a failed renewal and returns the 401', async () => {
    const s = service();
    s.state.refreshUsed = true;
    let failed = 0;
    const gate = createGate({ lock, renew: s.renew, renewalFailed: () => failed++ });
    expect((await gate(s.me)).status).toBe(401);
    expect(failed).toBe(1);
  });

  it('keeps the lock usable after a request that throws', async () => {
    const s = service();
    const gate = createGate({ lock, renew: s.renew, renewalFailed: () => undefined });
    let first = true;
    const flaky = async () => {
      if (first) {
        first = false;
        return { status: 401 };
      }
      throw new Error('network');
    };
    await expect(gate(flaky)).rejects.toThrow('network');
    expect((await gate(s.me)).status).toBe(200);
  });
});
