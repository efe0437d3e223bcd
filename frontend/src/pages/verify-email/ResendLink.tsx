import { api } from '../../api/client';
import { t } from '../../i18n/texts';
import { Alert } from '../../ui/Alert';
import { EmailField } from '../../ui/Field';
import { SubmitButton } from '../../ui/SubmitButton';
import { useEmailRequest } from '../../ui/useEmailRequest';

// A link that no longer works: a new one to the account's address.
export function ResendLink() {
  const { email, setEmail, emailError, done, busy, error, onSubmit } = useEmailRequest(
    api.resendVerification,
  );
  if (done !== null) return <Alert kind="success">{done}</Alert>;
  return (
    <form onSubmit={onSubmit} noValidate aria-labelledby="resend-title">
      <h2 id="resend-title" class="subhead">
        {t('verify.resend_title')}
      </h2>
      {error && <Alert kind="error">{error}</Alert>}
      <EmailField value={email} onInput={setEmail} error={emailError} />
      <div class="actions">
        <SubmitButton busy={busy}>{t('verify.resend')}</SubmitButton>
      </div>
    </form>
  );
}
