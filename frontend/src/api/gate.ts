// The renewal gate: a request that answers 401 is sent again under a lock that every tab of the
// browser shares, and the session is renewed only when the second try still answers 401. A tab
// that waited for the lock while another renewed therefore finds the session renewed and does not
// spend the (rotating) refresh token a second time.

export interface Answer {
  status: number;
}

// Runs `body` while holding the lock `name`; resolves with its result.
export type LockRunner = <T>(name: string, body: () => Promise<T>) => Promise<T>;

export interface GateOptions {
  lock: LockRunner;
  // Renews the session; true when the service issued new tokens.
  renew: () => Promise<boolean>;
  // Called once per failed renewal, with the session gone.
  renewalFailed: () => void;
  // Whether the access token may still be live (its readable cookie is there). When it is not
  // once the lock is held, no other tab renewed meanwhile (a renewal sets it), so the request is
  // not sent a second time before the renewal. Absent: always sent again.
  accessMaybeLive?: () => boolean;
}

export const kRenewalLock = 'norvo-session-renewal';

export type Gate = <R extends Answer>(send: () => Promise<R>) => Promise<R>;

export function createGate(options: GateOptions): Gate {
  return async (send) => {
    const first = await send();
    if (first.status !== 401) return first;
    return options.lock(kRenewalLock, async () => {
      let again = first;
      if (options.accessMaybeLive?.() !== false) {
        again = await send();
        if (again.status !== 401) return again;
      }
      if (!(await options.renew())) {
        options.renewalFailed();
        return again;
      }
      return send();
    });
  };
}

// The browser's Web Locks when it has them (secure contexts); else a lock within this page only.
export function browserLock(): LockRunner {
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  if (locks) return (name, body) => locks.request(name, body);
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(_name: string, body: () => Promise<T>): Promise<T> => {
    const run = tail.then(body, body);
    tail = run.catch(() => undefined);
    return run;
  };
}
