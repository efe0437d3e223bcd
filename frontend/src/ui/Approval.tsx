// What an account that waits for an administrator's approval is told, once and plainly: a banner
// under the header on every page, and in place of a tool that it cannot use yet.

import { t } from '../i18n/texts';
import { Link } from '../router/Link';
import { approved, user } from '../session/session';
import { Page } from './Page';

export function ApprovalBanner() {
  if (user.value === null || approved.value !== false) return null;
  return (
    <div class="banner" role="status">
      {t('approval.banner')}
    </div>
  );
}

// A tool's page while the account waits: what is happening, and the way back home.
export function AwaitingApproval({ title }: { title: string }) {
  return (
    <Page title={title}>
      <p>{t('approval.tool_waiting')}</p>
      <p>
        <Link to="">{t('common.to_home')}</Link>
      </p>
    </Page>
  );
}
