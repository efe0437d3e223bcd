import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import { languageCode } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { settings } from '../../settings/settings';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { EmailField, Field } from '../../ui/Field';
import { Page } from '../../ui/Page';
import { PasswordFields, passwordProblems } from '../../ui/PasswordFields';
import { SubmitButton } from '../../ui/SubmitButton';
import { missing, useSubmit } from '../../ui/useSubmit';

export function SignUpPage() {
  const [form, setForm] = useState({ first_name: '', last_name: '', email: '', password: '', confirm_password: '' });
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [done, setDone] = useState<string | null>(null);
  const set = (name: keyof typeof form) => (value: string) => setForm((f) => ({ ...f, [name]: value }));
  const { busy, error, onSubmit } = useSubmit(async () => {
    // A password the rule refuses is not sent: the page has said so already.
    const problems = { ...passwordProblems(form.password, form.confirm_password), ...missing(form, t('form.required')) };
    setFieldErrors(problems);
    if (Object.keys(problems).length > 0) return null;
    const reply = await api.register({ ...form, lang: languageCode.value });
    if (!reply.ok) {
      if (reply.error.status === 409) setFieldErrors({ email: errorText(reply.error) });
      return errorText(reply.error);
    }
    setDone(reply.data.message);
    return null;
  });
  const mailOff = settings.value?.features.email_enabled === false;
  if (done !== null) {
    return (
      <Page title={t('signup.title')} narrow>
        <Alert kind="success">{done}</Alert>
        <p>{mailOff ? t('signup.mail_off') : t('signup.check_mail')}</p>
        <p>
          <Link to="sign-in">{t('common.to_sign_in')}</Link>
        </p>
      </Page>
    );
  }
  return (
    <Page title={t('signup.title')} narrow>
      {error && <Alert kind="error">{error}</Alert>}
      <form onSubmit={onSubmit} noValidate>
        <div class="row">
          <Field
            id="first_name"
            label={t('signup.first_name')}
            autocomplete="given-name"
            value={form.first_name}
            onInput={set('first_name')}
            error={fieldErrors['first_name']}
            autofocus
          />
          <Field
            id="last_name"
            label={t('signup.last_name')}
            autocomplete="family-name"
            value={form.last_name}
            onInput={set('last_name')}
            error={fieldErrors['last_name']}
          />
        </div>
        <EmailField value={form.email} onInput={set('email')} error={fieldErrors['email']} />
        <PasswordFields
          password={form.password}
          confirm={form.confirm_password}
          onPassword={set('password')}
          onConfirm={set('confirm_password')}
          errors={fieldErrors}
        />
        <div class="actions">
          <SubmitButton busy={busy}>{t('signup.submit')}</SubmitButton>
        </div>
      </form>
      <p class="aside">
        {t('signup.have_account')} <Link to="sign-in">{t('common.to_sign_in')}</Link>
      </p>
    </Page>
  );
}
