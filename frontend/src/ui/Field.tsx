import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { t } from '../i18n/texts';

interface FieldProps {
  id: string;
  label: string;
  value: string;
  onInput: (value: string) => void;
  type?: 'text' | 'email' | 'password';
  autocomplete?: string;
  error?: string | null | undefined; // shown under the control and tied to it
  hint?: ComponentChildren | undefined; // help shown under the control
  autofocus?: boolean;
  rows?: number | undefined; // several lines of text (a textarea)
  readOnly?: boolean;
}

export function Field(props: FieldProps) {
  const { id, label, value, onInput, type = 'text', autocomplete, error, hint, autofocus, rows, readOnly } = props;
  // A password can be shown while it is typed (a phone's keyboard makes typing errors easy).
  const [shown, setShown] = useState(false);
  const inputType = type === 'password' && shown ? 'text' : type;
  const hintId = `${id}-hint`;
  const errorId = `${id}-error`;
  const described = [hint ? hintId : '', error ? errorId : ''].filter(Boolean).join(' ');
  const control = {
    id,
    name: id,
    value,
    readOnly,
    'aria-invalid': error ? ('true' as const) : undefined,
    'aria-describedby': described || undefined,
    onInput: (e: Event) => onInput((e.currentTarget as HTMLInputElement | HTMLTextAreaElement).value),
  };
  return (
    <div class="field">
      <label for={id}>{label}</label>
      {rows ? (
        <textarea rows={rows} {...control} />
      ) : (
        // Preact's types tie each input type to its own attributes; these three share them all.
        <input type={inputType as 'text'} autoComplete={autocomplete} autoFocus={autofocus} {...control} />
      )}
      {type === 'password' && (
        <button
          type="button"
          class="field__reveal"
          aria-controls={id}
          aria-pressed={shown}
          onClick={() => setShown((s) => !s)}
        >
          {t('password.show')}
        </button>
      )}
      {hint && (
        <div id={hintId} class="field__hint">
          {hint}
        </div>
      )}
      {error && (
        <div id={errorId} class="field__error">
          {error}
        </div>
      )}
    </div>
  );
}

interface EmailFieldProps {
  value: string;
  onInput: (value: string) => void;
  error?: string | undefined;
  autocomplete?: 'username' | 'email';
  autofocus?: boolean;
}

// The account's e-mail address, as every account form asks for it.
export function EmailField({ autocomplete = 'email', ...rest }: EmailFieldProps) {
  return <Field id="email" label={t('form.email')} type="email" autocomplete={autocomplete} {...rest} />;
}
