// The administrator's count of accounts waiting for approval, in the header: read at each move of
// the page and after an approval, and a link to those accounts in the users list.

import { signal } from '@preact/signals';
import { useEffect } from 'preact/hooks';
import { api } from '../api/client';
import { t } from '../i18n/texts';
import { address } from '../router/address';
import { Link } from '../router/Link';

const waiting = signal(0);

export async function refreshWaiting(): Promise<void> {
  const reply = await api.adminUsers({ search: '', filter: 'awaiting_approval', limit: 1, offset: 0 });
  if (reply.ok) waiting.value = reply.data.count;
}

export function WaitingCount() {
  const path = address.value.path;
  useEffect(() => {
    void refreshWaiting();
  }, [path]);
  if (waiting.value === 0) return null;
  return (
    <Link to="admin/users" search="?filter=awaiting_approval" class="topbar__link topbar__count">
      {t('approval.waiting_count', waiting.value)}
    </Link>
  );
}
