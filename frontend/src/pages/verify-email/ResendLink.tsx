import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import { t } from '../../i18n/texts';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { EmailField } from '../../ui/Field';
import { SubmitButton } from '../../ui/SubmitButton';
import { missing, useSubmit } from '../../ui/useSubmit';

// A link that no longer works: a new one to the account's address.
export function ResendLink() {
  const [email, setEmail] = useState('');
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [done, setDone] = useState<string | null>(null);
  const { busy, error, onSubmit } = useSubmit(async () => {
    const empty = missing({ email }, t('form.required'));
    setFieldErrors(empty);
    if (Object.keys(empty).length > 0) return null;
    const reply = await api.resendVerification(email);
    if (!reply.ok) return errorText(reply.error);
    setDone(reply.data.message);
    return null;
  });
  if (done !== null) return <Alert kind="success">{done}</Alert>;
  return (
    <form onSubmit={onSubmit} noValidate aria-labelledby="resend-title">
      <h2 id="resend-title" class="subhead">
        {t('verify.resend_title')}
      </h2>
      {error && <Alert kind="error">{error}</Alert>}
      <EmailField value={email} onInput={setEmail} error={fieldErrors['email']} />
      <div class="actions">
        <SubmitButton busy={busy}>{t('verify.resend')}</SubmitButton>
      </div>
    </form>
  );
}
