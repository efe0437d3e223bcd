import { useState } from 'preact/hooks';
import { roleName } from '../../i18n/show';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { approved, user } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { takeNotice } from '../../ui/notice';
import { Page } from '../../ui/Page';

// The signed-in home: the account, the ways into the product editor, the translation jobs and the
// account's sessions, and the way out.
export function HomePage() {
  const [notice] = useState(takeNotice);
  const account = user.value;
  if (!account) return null;
  const name = `${account.first_name} ${account.last_name}`.trim() || account.email;
  return (
    <Page title={t('home.title')}>
      {notice && <Alert kind={notice.kind}>{notice.text}</Alert>}
      <p class="lead">{t('home.welcome', name)}</p>
      <dl class="facts">
        <dt>{t('form.email')}</dt>
        <dd>{account.email}</dd>
        <dt>{t('home.role')}</dt>
        <dd>{roleName(account.role)}</dd>
      </dl>
      {approved.value === false ? (
        <div class="waiting">
          <h2>{t('approval.home_heading')}</h2>
          <p>{t('approval.home_text')}</p>
        </div>
      ) : (
        <>
          <p>
            <Link to="product-texts">{t('home.product_texts')}</Link>
          </p>
          <p>
            <Link to="translation-jobs">{t('home.translation_jobs')}</Link>
          </p>
        </>
      )}
      <p>
        <Link to="sessions">{t('home.sessions')}</Link>
      </p>
      {account.role === 'admin' && (
        <p>
          <Link to="admin/users">{t('home.admin_users')}</Link>
        </p>
      )}
      {account.role === 'admin' && (
        <p>
          <Link to="admin/translation-terms">{t('home.translation_terms')}</Link>
        </p>
      )}
    </Page>
  );
}
