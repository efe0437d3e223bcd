import { t } from '../i18n/texts';
import { settings } from '../settings/settings';
import { Field } from './Field';

// The service's password rule, as its settings give it; the service checks again on its side.
export function meetsRule(password: string): boolean {
  const pattern = settings.value?.app.password_regex;
  if (!pattern) return password !== '';
  try {
    return new RegExp(pattern, 'u').test(password);
  } catch {
    return true;
  }
}

// What stops a new password from being sent: the rule, or a repetition that differs.
export function passwordProblems(password: string, confirm: string): Record<string, string> {
  const out: Record<string, string> = {};
  if (password !== '' && !meetsRule(password)) out['password'] = t('password.rule_not_met');
  if (confirm !== '' && confirm !== password) out['confirm_password'] = t('password.differs');
  return out;
}

interface PasswordFieldsProps {
  password: string;
  confirm: string;
  onPassword: (v: string) => void;
  onConfirm: (v: string) => void;
  errors: Record<string, string>;
}

// A new password and its repetition, checked as the user types.
export function PasswordFields({ password, confirm, onPassword, onConfirm, errors }: PasswordFieldsProps) {
  const ok = meetsRule(password);
  const hint = (
    <span class={password === '' ? '' : ok ? 'rule rule--ok' : 'rule rule--bad'}>
      {password === '' ? t('password.rule') : ok ? t('password.rule_met') : t('password.rule_not_met')}
    </span>
  );
  const differs = confirm !== '' && confirm !== password;
  return (
    <>
      <Field
        id="password"
        label={t('password.new')}
        type="password"
        autocomplete="new-password"
        value={password}
        onInput={onPassword}
        hint={hint}
        error={errors['password']}
      />
      <Field
        id="confirm_password"
        label={t('password.confirm')}
        type="password"
        autocomplete="new-password"
        value={confirm}
        onInput={onConfirm}
        error={differs ? t('password.differs') : errors['confirm_password']}
      />
    </>
  );
}
