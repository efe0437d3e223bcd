import type { ComponentChildren } from 'preact';
import { t } from '../i18n/texts';
import { Link } from '../router/Link';
import { signOut, user } from '../session/session';
import { appName, settings } from '../settings/settings';
import { ApprovalBanner } from './Approval';
import { LanguageSwitcher } from './LanguageSwitcher';
import { WaitingCount } from './WaitingCount';

export function Layout({ children }: { children: ComponentChildren }) {
  const account = user.value;
  const version = settings.value?.version.version;
  return (
    <div class="shell">
      <a class="skip" href="#main">
        {t('common.skip_to_content')}
      </a>
      <header class="topbar">
        <Link to="" class="brand">
          {appName() || t('common.back_office')}
        </Link>
        <div class="topbar__tools">
          {account && (
            <Link to="sessions" class="topbar__link">
              {t('sessions.title')}
            </Link>
          )}
          {account?.role === 'admin' && (
            <Link to="admin/users" class="topbar__link">
              {t('admin.title')}
            </Link>
          )}
          {account?.role === 'admin' && (
            <Link to="admin/translation-terms" class="topbar__link">
              {t('terms.title')}
            </Link>
          )}
          {account?.role === 'admin' && <WaitingCount />}
          <LanguageSwitcher />
          {account && (
            <button type="button" class="button button--quiet" onClick={() => void signOut()}>
              {t('common.sign_out')}
            </button>
          )}
        </div>
      </header>
      <ApprovalBanner />
      <main id="main" class="content">
        {children}
      </main>
      <footer class="footer">
        {version ? t('common.version', version) : null}
      </footer>
    </div>
  );
}
