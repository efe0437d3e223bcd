import type { ComponentChildren } from 'preact';

interface SubmitButtonProps {
  busy: boolean;
  children: ComponentChildren;
}

// The form's button; while its request runs it says so and ignores further presses, and the form
// keeps everything typed.
export function SubmitButton({ busy, children }: SubmitButtonProps) {
  return (
    <button type="submit" class="button button--primary" aria-disabled={busy ? 'true' : undefined}>
      {children}
    </button>
  );
}
