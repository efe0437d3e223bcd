import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import { t } from '../../i18n/texts';
import { navigate } from '../../router/address';
import { Link } from '../../router/Link';
import { afterSignIn, signedIn } from '../../session/session';
import { settings } from '../../settings/settings';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { EmailField, Field } from '../../ui/Field';
import { takeNotice } from '../../ui/notice';
import { Page } from '../../ui/Page';
import { SubmitButton } from '../../ui/SubmitButton';
import { missing, useSubmit } from '../../ui/useSubmit';
import { isNotVerified } from './notVerified';
import { ResendVerification } from './ResendVerification';

export function SignInPage() {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [notice] = useState(takeNotice);
  // The address a "not verified" reply was about: a new verification e-mail is offered for it.
  const [unverified, setUnverified] = useState<string | null>(null);
  const { busy, error, onSubmit } = useSubmit(async () => {
    setUnverified(null);
    const empty = missing({ email, password }, t('form.required'));
    setFieldErrors(empty);
    if (Object.keys(empty).length > 0) return null;
    const reply = await api.login(email, password);
    if (!reply.ok) {
      if (await isNotVerified(reply.error)) setUnverified(email);
      return errorText(reply.error);
    }
    signedIn(reply.data.user);
    navigate(afterSignIn());
    return null;
  });
  const google = settings.value?.features.oauth_google ?? false;
  return (
    <Page title={t('signin.title')} narrow>
      {notice && <Alert kind={notice.kind}>{notice.text}</Alert>}
      {error && <Alert kind="error">{error}</Alert>}
      {unverified !== null && <ResendVerification email={unverified} />}
      <form onSubmit={onSubmit} noValidate>
        <EmailField autocomplete="username" value={email} onInput={setEmail} error={fieldErrors['email']} autofocus />
        <Field
          id="password"
          label={t('form.password')}
          type="password"
          autocomplete="current-password"
          value={password}
          onInput={setPassword}
          error={fieldErrors['password']}
        />
        <div class="actions">
          <SubmitButton busy={busy}>{busy ? t('signin.signing_in') : t('signin.submit')}</SubmitButton>
          <Link to="forgot-password">{t('signin.forgot')}</Link>
        </div>
      </form>
      {google && (
        <div class="alt">
          <a class="button button--secondary" href={api.googleSignInPath}>
            {t('signin.google')}
          </a>
        </div>
      )}
      <p class="aside">
        {t('signin.no_account')} <Link to="sign-up">{t('signin.sign_up')}</Link>
      </p>
    </Page>
  );
}
