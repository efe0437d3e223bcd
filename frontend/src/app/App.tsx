import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { t } from '../i18n/texts';
import { address, localPath, redirect, splitPath } from '../router/address';
import { findRoute, type Route } from '../router/routes';
import { approved, checkSession, learnApproval, rememberReturn, user } from '../session/session';
import { appName } from '../settings/settings';
import { AwaitingApproval } from '../ui/Approval';
import { Layout } from '../ui/Layout';

// Pages loaded on first use, kept for later visits.
const loaded = new Map<Route, ComponentType>();

function useView(route: Route): ComponentType | null {
  const eager = 'page' in route.view ? route.view.page : (loaded.get(route) ?? null);
  const [, setReady] = useState(0);
  useEffect(() => {
    if (eager !== null || !('load' in route.view)) return;
    let live = true;
    void route.view.load().then((m) => {
      loaded.set(route, m.default);
      if (live) setReady((n) => n + 1);
    });
    return () => {
      live = false;
    };
  }, [route, eager]);
  return eager;
}

// A page for signed-in users asks the service about the session once; without one, it is the
// sign-in page's turn, which returns here afterwards (query included: a filter asked for by link).
// A check the service could not answer is asked again after a pause, never taken as signed out.
const kRecheckAfterMs = 5000;

function useSessionFor(route: Route, path: string, search: string): boolean {
  const needsCheck = route.signedIn && user.value === null;
  const [round, setRound] = useState(0);
  useEffect(() => {
    if (!needsCheck) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    void checkSession().then((state) => {
      if (!live || state === 'signed-in') return;
      if (state === 'unavailable') {
        timer = setTimeout(() => setRound((n) => n + 1), kRecheckAfterMs);
        return;
      }
      rememberReturn(path + search);
      redirect(localPath('sign-in'));
    });
    return () => {
      live = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [needsCheck, path, search, round]);
  return !needsCheck;
}

export function App() {
  const { path, search } = address.value;
  const route = findRoute(splitPath(path).rest);
  const View = useView(route);
  const allowed = useSessionFor(route, path, search);
  const title = t(route.title);
  // While the account waits, each move asks again, so that an approval shows at the next one.
  useEffect(() => {
    if (user.peek() !== null && approved.peek() === false) void learnApproval();
  }, [path]);
  const waiting = route.tool === true && approved.value === false;
  useEffect(() => {
    const name = appName();
    document.title = name ? `${title} · ${name}` : title;
  }, [title]);
  return (
    <Layout>
      {allowed && waiting ? (
        <AwaitingApproval title={title} />
      ) : View && allowed ? (
        <View />
      ) : (
        <p class="loading" role="status">
          {t('common.loading')}
        </p>
      )}
    </Layout>
  );
}
