import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import { t } from '../../i18n/texts';
import { localPath, navigate } from '../../router/address';
import { Link } from '../../router/Link';
import { useLinkToken } from '../../router/useLinkToken';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { showNotice } from '../../ui/notice';
import { Page } from '../../ui/Page';
import { PasswordFields, passwordProblems } from '../../ui/PasswordFields';
import { SubmitButton } from '../../ui/SubmitButton';
import { missing, useSubmit } from '../../ui/useSubmit';

// The page of the reset e-mail's link: a new password, then the sign-in page with the service's word.
export function ResetPasswordPage() {
  const token = useLinkToken();
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const { busy, error, onSubmit } = useSubmit(async () => {
    const problems = {
      ...passwordProblems(password, confirm),
      ...missing({ password, confirm_password: confirm }, t('form.required')),
    };
    setFieldErrors(problems);
    if (Object.keys(problems).length > 0) return null;
    const reply = await api.resetPassword(token, password);
    if (!reply.ok) return errorText(reply.error);
    showNotice(reply.data.message, 'success');
    navigate(localPath('sign-in'));
    return null;
  });
  if (token === '') {
    return (
      <Page title={t('reset.title')} narrow>
        <Alert kind="error">{t('reset.no_token')}</Alert>
        <p>
          <Link to="forgot-password">{t('reset.ask_again')}</Link>
        </p>
      </Page>
    );
  }
  return (
    <Page title={t('reset.title')} narrow>
      {error && (
        <Alert kind="error">
          {error} <Link to="forgot-password">{t('reset.ask_again')}</Link>
        </Alert>
      )}
      <form onSubmit={onSubmit} noValidate>
        <PasswordFields
          password={password}
          confirm={confirm}
          onPassword={setPassword}
          onConfirm={setConfirm}
          errors={fieldErrors}
        />
        <div class="actions">
          <SubmitButton busy={busy}>{t('reset.submit')}</SubmitButton>
        </div>
      </form>
    </Page>
  );
}
