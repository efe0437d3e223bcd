import { api } from '../../api/client';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { settings } from '../../settings/settings';
import { Alert } from '../../ui/Alert';
import { EmailField } from '../../ui/Field';
import { Page } from '../../ui/Page';
import { SubmitButton } from '../../ui/SubmitButton';
import { useEmailRequest } from '../../ui/useEmailRequest';

export function ForgotPasswordPage() {
  const { email, setEmail, emailError, done, busy, error, onSubmit } = useEmailRequest(
    api.forgotPassword,
  );
  const mailOff = settings.value?.features.email_enabled === false;
  return (
    <Page title={t('forgot.title')} narrow>
      {done !== null ? (
        <>
          <Alert kind="success">{done}</Alert>
          {mailOff && <p>{t('forgot.mail_off')}</p>}
        </>
      ) : (
        <>
          <p>{t('forgot.intro')}</p>
          {error && <Alert kind="error">{error}</Alert>}
          <form onSubmit={onSubmit} noValidate>
            <EmailField value={email} onInput={setEmail} error={emailError} autofocus />
            <div class="actions">
              <SubmitButton busy={busy}>{t('forgot.submit')}</SubmitButton>
            </div>
          </form>
        </>
      )}
      <p class="aside">
        <Link to="sign-in">{t('common.to_sign_in')}</Link>
      </p>
    </Page>
  );
}
