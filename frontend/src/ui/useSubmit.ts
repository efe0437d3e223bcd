import { useState } from 'preact/hooks';

// A form's submission: one request at a time, its error shown, and nothing the user typed touched.
// `action` returns the text of a failure, or null.
export function useSubmit(action: () => Promise<string | null>) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const onSubmit = async (e: Event) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      setError(await action());
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, onSubmit };
}

// The fields left empty, each with the text to show at it.
export function missing(values: Record<string, string>, text: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(values)) if (value.trim() === '') out[name] = text;
  return out;
}
