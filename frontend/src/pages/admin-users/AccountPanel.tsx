import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { AdminAction, AdminUser, AuditEntry, Paged } from '../../api/types';
import { roleName } from '../../i18n/show';
import { t } from '../../i18n/texts';
import { user } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { Confirm } from '../../ui/Confirm';
import { errorText } from '../../ui/errors';
import { AuditTable } from './AuditTable';
import { fullName, shortTime, statusText } from './format';

// The actions that lock someone out ask first.
const kConfirm: Partial<Record<AdminAction, string>> = {
  deactivate: 'admin.confirm_deactivate',
  'revoke-admin': 'admin.confirm_revoke',
  'end-sessions': 'admin.confirm_end_sessions',
};

// The actions that fit the account as it is now; one's own lock-outs are not offered.
function actionsFor(a: AdminUser, self: boolean): AdminAction[] {
  const out: AdminAction[] = [];
  if (!a.is_active) out.push('activate');
  else if (!self) out.push('deactivate');
  if (a.role !== 'admin') out.push('grant-admin');
  else if (!self) out.push('revoke-admin');
  if (!a.approved) out.push('approve');
  if (!a.email_verified && a.provider === 'local') out.push('resend-verification');
  out.push('end-sessions');
  return out;
}

interface PanelProps {
  id: number;
  onChanged: () => void;
  onClose: () => void;
}

export function AccountPanel({ id, onChanged, onClose }: PanelProps) {
  const [account, setAccount] = useState<AdminUser | null>(null);
  const [trail, setTrail] = useState<Paged<AuditEntry> | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<AdminAction | null>(null);
  const [busy, setBusy] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);

  const readTrail = async () => {
    const reply = await api.adminTrail(id);
    if (reply.ok) setTrail(reply.data);
  };
  useEffect(() => {
    void api.adminUser(id).then((reply) => {
      if (!reply.ok) return setError(errorText(reply.error));
      setAccount(reply.data.user);
      heading.current?.focus();
    });
    void readTrail();
  }, [id]);

  const run = async (action: AdminAction) => {
    if (busy) return;
    setBusy(true);
    setConfirming(null);
    setError(null);
    setDone(null);
    try {
      const reply = await api.adminAction(action, id);
      if (!reply.ok) return setError(errorText(reply.error));
      setAccount(reply.data.user);
      setDone(reply.data.message);
      onChanged();
      await readTrail();
    } finally {
      setBusy(false);
    }
  };
  const ask = (action: AdminAction) => (kConfirm[action] ? setConfirming(action) : void run(action));

  const self = account !== null && account.id === user.value?.user_id;
  return (
    <section class="panel" aria-labelledby="account-title">
      <h2 id="account-title" tabIndex={-1} ref={heading}>
        {account ? fullName(account) : t('common.loading')}
      </h2>
      {error && <Alert kind="error">{error}</Alert>}
      {done && <Alert kind="success">{done}</Alert>}
      {account && (
        <>
          <dl class="facts">
            <dt>{t('form.email')}</dt>
            <dd>{account.email}</dd>
            <dt>{t('admin.col_role')}</dt>
            <dd>{roleName(account.role)}</dd>
            <dt>{t('admin.col_status')}</dt>
            <dd>{statusText(account)}</dd>
            <dt>{t('admin.provider')}</dt>
            <dd>{t(`admin.provider_${account.provider === 'google' ? 'google' : 'local'}`)}</dd>
            <dt>{t('admin.sessions')}</dt>
            <dd>{account.sessions ?? 0}</dd>
            <dt>{t('admin.last_login')}</dt>
            <dd>{shortTime(account.last_login_at)}</dd>
            <dt>{t('admin.col_created')}</dt>
            <dd>{shortTime(account.created_at)}</dd>
          </dl>
          {confirming ? (
            <Confirm
              question={t(kConfirm[confirming] ?? '', account.email)}
              yes={t('admin.confirm')}
              no={t('admin.cancel')}
              onYes={() => void run(confirming)}
              onNo={() => setConfirming(null)}
            />
          ) : (
            <div class="actions">
              {actionsFor(account, self).map((action) => (
                <button
                  key={action}
                  type="button"
                  class="button button--secondary"
                  aria-disabled={busy ? 'true' : undefined}
                  onClick={() => ask(action)}
                >
                  {t(`admin.do_${action.replace('-', '_')}`)}
                </button>
              ))}
              <button type="button" class="button button--secondary" onClick={onClose}>
                {t('admin.close')}
              </button>
            </div>
          )}
        </>
      )}
      <h3>{t('admin.trail')}</h3>
      {trail && trail.items.length === 0 && <p>{t('admin.trail_empty')}</p>}
      {trail && trail.items.length > 0 && <AuditTable label={t('admin.trail')} items={trail.items} />}
    </section>
  );
}
