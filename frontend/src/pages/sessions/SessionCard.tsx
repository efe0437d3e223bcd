import type { SessionInfo } from '../../api/types';
import { dateTime } from '../../i18n/show';
import { t } from '../../i18n/texts';
import { Confirm } from '../../ui/Confirm';
import { agentText } from './agentText';
import { AskButton } from './AskButton';

interface Props {
  session: SessionInfo;
  asking: boolean; // its end waits for the user's answer
  busy: boolean;
  onAsk: () => void;
  onEnd: () => void;
  onCancel: () => void;
}

export function endButtonId(session: SessionInfo): string {
  return `end-session-${session.id}`;
}

function Time({ at }: { at: string }) {
  return <time dateTime={at}>{dateTime(at)}</time>;
}

// One session: the browser and system it signed in with, from where and when, and its end; the
// current one is marked and ends only with a sign-out.
export function SessionCard({ session, asking, busy, onAsk, onEnd, onCancel }: Props) {
  const agent = agentText(session.user_agent);
  const started = dateTime(session.created_at);
  return (
    <li class={session.current ? 'session session--current' : 'session'}>
      <h2 class="session__title">
        {agent}
        {session.current && ' '}
        {session.current && <span class="badge badge--current">{t('sessions.current')}</span>}
      </h2>
      <dl class="facts">
        <dt>{t('sessions.client')}</dt>
        <dd>{session.client || t('sessions.unknown_client')}</dd>
        <dt>{t('sessions.started')}</dt>
        <dd>
          <Time at={session.created_at} />
        </dd>
        <dt>{t('sessions.last_active')}</dt>
        <dd>
          <Time at={session.last_active_at} />
        </dd>
      </dl>
      {session.user_agent.trim() !== '' && (
        <details class="session__agent">
          <summary>{t('sessions.raw_agent')}</summary>
          <code>{session.user_agent}</code>
        </details>
      )}
      {!session.current &&
        (asking ? (
          <Confirm
            question={t('sessions.confirm_end', agent, started)}
            yes={t('sessions.confirm_end_yes')}
            no={t('sessions.cancel')}
            onYes={onEnd}
            onNo={onCancel}
          />
        ) : (
          <div class="actions">
            <AskButton id={endButtonId(session)} busy={busy} label={t('sessions.end_of', agent, started)} onClick={onAsk}>
              {t('sessions.end')}
            </AskButton>
          </div>
        ))}
    </li>
  );
}
