import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { settings } from '../../settings/settings';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { EmailField } from '../../ui/Field';
import { Page } from '../../ui/Page';
import { SubmitButton } from '../../ui/SubmitButton';
import { missing, useSubmit } from '../../ui/useSubmit';

export function ForgotPasswordPage() {
  const [email, setEmail] = useState('');
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [done, setDone] = useState<string | null>(null);
  const { busy, error, onSubmit } = useSubmit(async () => {
    const empty = missing({ email }, t('form.required'));
    setFieldErrors(empty);
    if (Object.keys(empty).length > 0) return null;
    const reply = await api.forgotPassword(email);
    if (!reply.ok) return errorText(reply.error);
    setDone(reply.data.message);
    return null;
  });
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
            <EmailField value={email} onInput={setEmail} error={fieldErrors['email']} autofocus />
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
