import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { Page } from '../../ui/Page';

// Loaded on first use, like every larger page of the back office will be.
export default function AdminUsersPage() {
  return (
    <Page title={t('admin.title')}>
      <p>{t('admin.not_yet')}</p>
      <p>
        <Link to="">{t('common.to_home')}</Link>
      </p>
    </Page>
  );
}
