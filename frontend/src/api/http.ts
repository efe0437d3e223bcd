// The one place that talks to the service: JSON in and out, cookies of this origin, and the
// renewal gate for the routes that need a session. Pages use the typed client (client.ts).

import { browserLock, createGate } from './gate';

// A failed call: the HTTP status (0 when no reply came) and the service's `error` text, if any.
export interface ApiError {
  status: number;
  text: string | null;
  // The service's own code of the refusal, where it gives one ("session_ended").
  code?: string | null;
  // Seconds to wait, from Retry-After (a 429).
  retryAfter?: number | null;
}

export type Result<T> = { ok: true; status: number; data: T } | { ok: false; error: ApiError };

interface Raw {
  status: number;
  body: unknown;
  retryAfter?: number | null;
}

type Method = 'GET' | 'POST';

async function exchange(method: Method, path: string, body?: unknown, signal?: AbortSignal): Promise<Raw> {
  const init: RequestInit = { method, credentials: 'same-origin', headers: {} };
  if (signal) init.signal = signal;
  if (body !== undefined) {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  try {
    const reply = await fetch(path, init);
    const text = await reply.text();
    let parsed: unknown = null;
    try {
      parsed = text === '' ? null : JSON.parse(text);
    } catch {
      parsed = null;
    }
    const wait = Number.parseInt(reply.headers.get('Retry-After') ?? '', 10);
    return { status: reply.status, body: parsed, retryAfter: Number.isFinite(wait) ? wait : null };
  } catch {
    // No reply: the network failed, or the caller stopped waiting (status 0 either way).
    return { status: 0, body: null };
  }
}

function toResult<T>(raw: Raw): Result<T> {
  if (raw.status >= 200 && raw.status < 300) return { ok: true, status: raw.status, data: raw.body as T };
  const body = raw.body as { error?: unknown; code?: unknown } | null;
  const text = typeof body?.error === 'string' ? body.error : null;
  const code = typeof body?.code === 'string' ? body.code : null;
  return { ok: false, error: { status: raw.status, text, code, retryAfter: raw.retryAfter ?? null } };
}

let sessionLost: (refusal: ApiError) => void = () => undefined;

// Called when a renewal fails, with the refresh's refusal: the session is over and the user must
// sign in again.
export function onSessionLost(handler: (refusal: ApiError) => void): void {
  sessionLost = handler;
}

let lastRefusal: ApiError = { status: 0, text: null };

export const kRefreshPath = '/api/v1/public/auth/refresh';

// Whether the browser holds the readable cookie `name` (the session's marks; never a token).
export function hasCookie(name: string): boolean {
  if (typeof document === 'undefined') return false;
  return document.cookie.split(';').some((part) => part.trim().startsWith(`${name}=`));
}

const gate = createGate({
  lock: browserLock(),
  renew: async () => {
    const reply = toResult<unknown>(await exchange('POST', kRefreshPath));
    if (!reply.ok) lastRefusal = reply.error;
    return reply.ok;
  },
  renewalFailed: () => sessionLost(lastRefusal),
  accessMaybeLive: () => hasCookie('is_authenticated'),
});

// A call that needs no session: a 401 here is an answer (wrong password), not an expired token.
export async function call<T>(method: Method, path: string, body?: unknown): Promise<Result<T>> {
  return toResult<T>(await exchange(method, path, body));
}

// A call that needs the session: an expired access token is renewed through the gate.
export async function callSigned<T>(
  method: Method,
  path: string,
  body?: unknown,
  signal?: AbortSignal,
): Promise<Result<T>> {
  return toResult<T>(await gate(() => exchange(method, path, body, signal)));
}
