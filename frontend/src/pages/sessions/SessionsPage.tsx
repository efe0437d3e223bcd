import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { Result } from '../../api/http';
import type { MessageReply, SessionInfo } from '../../api/types';
import { t } from '../../i18n/texts';
import { signedOut } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { Confirm } from '../../ui/Confirm';
import { errorText } from '../../ui/errors';
import { Page } from '../../ui/Page';
import { AskButton } from './AskButton';
import { endButtonId, SessionCard } from './SessionCard';

// What waits for the user's answer: the end of one session, of all others, or of every one.
type Asking = { what: 'one'; session: SessionInfo } | { what: 'others' } | { what: 'everywhere' };

const kOthersId = 'end-other-sessions';
const kEverywhereId = 'sign-out-everywhere';

function openerId(a: Asking): string {
  if (a.what === 'one') return endButtonId(a.session);
  return a.what === 'others' ? kOthersId : kEverywhereId;
}

// This browser's session first, then the others as the service orders them (latest active first).
function currentFirst(items: SessionInfo[]): SessionInfo[] {
  return [...items.filter((s) => s.current), ...items.filter((s) => !s.current)];
}

// The account's live sessions: where and when each signed in, and the ends of one, of all but
// this one, and of all (which signs this browser out as well).
export default function SessionsPage() {
  const [list, setList] = useState<SessionInfo[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [asking, setAsking] = useState<Asking | null>(null);
  const [busy, setBusy] = useState(false);
  // The button to give the focus back to once its question is answered no.
  const back = useRef<string | null>(null);

  const read = async () => {
    const reply = await api.sessions();
    if (!reply.ok) return setError(errorText(reply.error));
    setList(currentFirst(reply.data.items));
  };
  useEffect(() => {
    void read();
  }, []);
  useLayoutEffect(() => {
    if (asking !== null || back.current === null) return;
    document.getElementById(back.current)?.focus();
    back.current = null;
  }, [asking]);

  const ask = (a: Asking) => {
    if (!busy) setAsking(a);
  };
  const cancel = () => {
    if (asking) back.current = openerId(asking);
    setAsking(null);
  };
  // Ends what the user confirmed. An end that includes this browser's session leads to the
  // sign-in page; otherwise the list is read again, after a failure too, since that may mean the
  // session ended elsewhere meanwhile.
  const end = async (call: () => Promise<Result<MessageReply>>, signsOut = false) => {
    if (busy) return;
    setBusy(true);
    setAsking(null);
    setError(null);
    setDone(null);
    const reply = await call();
    if (reply.ok && signsOut) return signedOut(reply);
    if (reply.ok) setDone(reply.data.message);
    else setError(errorText(reply.error));
    await read();
    setBusy(false);
    // The button pressed is gone with its question: the page's heading takes the focus instead.
    document.getElementById('page-title')?.focus();
  };

  const others = list?.some((s) => !s.current) ?? false;
  return (
    <Page title={t('sessions.title')}>
      <p class="lead">{t('sessions.intro')}</p>
      {error && <Alert kind="error">{error}</Alert>}
      {done && <Alert kind="success">{done}</Alert>}
      {list === null && error === null && (
        <p class="loading" role="status">
          {t('common.loading')}
        </p>
      )}
      {list && (
        <>
          {asking?.what === 'others' && (
            <Confirm
              question={t('sessions.confirm_others')}
              yes={t('sessions.confirm_others_yes')}
              no={t('sessions.cancel')}
              onYes={() => void end(api.endOtherSessions)}
              onNo={cancel}
            />
          )}
          {asking?.what === 'everywhere' && (
            <Confirm
              question={t('sessions.confirm_everywhere')}
              yes={t('sessions.confirm_everywhere_yes')}
              no={t('sessions.cancel')}
              onYes={() => void end(api.signOutEverywhere, true)}
              onNo={cancel}
            />
          )}
          {(asking === null || asking.what === 'one') && (
            <div class="actions">
              {others && (
                <AskButton id={kOthersId} busy={busy} onClick={() => ask({ what: 'others' })}>
                  {t('sessions.end_others')}
                </AskButton>
              )}
              <AskButton id={kEverywhereId} busy={busy} onClick={() => ask({ what: 'everywhere' })}>
                {t('sessions.sign_out_everywhere')}
              </AskButton>
            </div>
          )}
          {!others && <p class="muted">{t('sessions.only_this')}</p>}
          <ul class="session-list">
            {list.map((s) => (
              <SessionCard
                key={s.id}
                session={s}
                asking={asking?.what === 'one' && asking.session.id === s.id}
                busy={busy}
                onAsk={() => ask({ what: 'one', session: s })}
                onEnd={() => void end(() => api.endSession(s.id))}
                onCancel={cancel}
              />
            ))}
          </ul>
        </>
      )}
    </Page>
  );
}
