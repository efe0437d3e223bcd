import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import { t } from '../../i18n/texts';
import { localPath, navigate } from '../../router/address';
import { Link } from '../../router/Link';
import { useLinkToken } from '../../router/useLinkToken';
import { signedIn } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { showNotice } from '../../ui/notice';
import { Page } from '../../ui/Page';
import { ResendLink } from './ResendLink';

// The page of the verification e-mail's link: the token goes back to the service, which verifies
// the account and signs it in.
export function VerifyEmailPage() {
  const token = useLinkToken();
  const [error, setError] = useState<string | null>(token === '' ? t('verify.no_token') : null);
  useEffect(() => {
    if (token === '') return;
    void api.completeRegistration(token).then((reply) => {
      if (!reply.ok) {
        setError(errorText(reply.error));
        return;
      }
      signedIn(reply.data.user);
      showNotice(t('verify.done'), 'success');
      navigate(localPath(''), { replace: true });
    });
  }, [token]);
  return (
    <Page title={t('verify.title')} narrow>
      {error === null ? (
        <p role="status">{t('verify.working')}</p>
      ) : (
        <>
          <Alert kind="error">{error}</Alert>
          <p>
            <Link to="sign-in">{t('common.to_sign_in')}</Link>
          </p>
          <ResendLink />
        </>
      )}
    </Page>
  );
}
