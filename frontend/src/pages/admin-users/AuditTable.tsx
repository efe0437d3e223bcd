import type { AuditEntry } from '../../api/types';
import { t } from '../../i18n/texts';
import { ScrollBox } from '../../ui/ScrollBox';
import { changeText, shortTime } from './format';

// Audit rows, newest first: when, by whom, what and the change. An account's history and the
// service-wide actions read alike.
export function AuditTable({ label, items }: { label: string; items: AuditEntry[] }) {
  return (
    <ScrollBox label={label}>
      <table class="table">
        <thead>
          <tr>
            <th scope="col">{t('admin.col_when')}</th>
            <th scope="col">{t('admin.col_who')}</th>
            <th scope="col">{t('admin.col_action')}</th>
            <th scope="col">{t('admin.col_change')}</th>
          </tr>
        </thead>
        <tbody>
          {items.map((e) => (
            <tr key={e.id}>
              <td>{shortTime(e.created_at)}</td>
              <td>{e.actor_id === null ? t('admin.command_line') : e.actor}</td>
              <td>{t(`admin.action_${e.action}`)}</td>
              <td>{changeText(e.before, e.after)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </ScrollBox>
  );
}
