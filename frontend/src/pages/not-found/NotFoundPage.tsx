import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { Page } from '../../ui/Page';

export function NotFoundPage() {
  return (
    <Page title={t('notfound.title')}>
      <p>{t('notfound.text')}</p>
      <p>
        <Link to="">{t('common.to_home')}</Link>
      </p>
    </Page>
  );
}
