import { useState } from 'preact/hooks';
import type { Result } from '../api/http';
import type { MessageReply } from '../api/types';
import { t } from '../i18n/texts';
import { errorText } from './errors';
import { missing, useSubmit } from './useSubmit';

// A form of one e-mail field whose request answers a message (a reset link, a new verification
// link): the address, its field error, the service's message once sent, and the submission.
export function useEmailRequest(send: (email: string) => Promise<Result<MessageReply>>) {
  const [email, setEmail] = useState('');
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [done, setDone] = useState<string | null>(null);
  const { busy, error, onSubmit } = useSubmit(async () => {
    const empty = missing({ email }, t('form.required'));
    setFieldErrors(empty);
    if (Object.keys(empty).length > 0) return null;
    const reply = await send(email);
    if (!reply.ok) return errorText(reply.error);
    setDone(reply.data.message);
    return null;
  });
  return { email, setEmail, emailError: fieldErrors['email'], done, busy, error, onSubmit };
}
