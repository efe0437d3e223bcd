import { useState } from 'preact/hooks';
import { api } from '../../api/client';
import { t } from '../../i18n/texts';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';

interface ResendVerificationProps {
  email: string;
}

// After a "not verified" reply: a new verification e-mail to the address typed for the sign-in.
export function ResendVerification({ email }: ResendVerificationProps) {
  const [busy, setBusy] = useState(false);
  const [reply, setReply] = useState<{ kind: 'success' | 'error'; text: string } | null>(null);
  const onClick = async () => {
    if (busy) return;
    setBusy(true);
    setReply(null);
    try {
      const sent = await api.resendVerification(email.trim());
      setReply(sent.ok ? { kind: 'success', text: sent.data.message } : { kind: 'error', text: errorText(sent.error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div class="resend">
      {reply && <Alert kind={reply.kind}>{reply.text}</Alert>}
      <button
        type="button"
        class="button button--secondary"
        aria-disabled={busy ? 'true' : undefined}
        aria-busy={busy ? 'true' : undefined}
        onClick={onClick}
      >
        {busy ? t('signin.resending') : t('signin.resend')}
      </button>
    </div>
  );
}
