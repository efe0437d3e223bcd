import type { ComponentChildren } from 'preact';

interface Props {
  id: string; // where the focus returns when the question is answered no
  busy: boolean;
  label?: string;
  onClick: () => void;
  children: ComponentChildren;
}

// A button whose action asks first; while another action runs it says so and asks nothing.
export function AskButton({ id, busy, label, onClick, children }: Props) {
  return (
    <button
      type="button"
      id={id}
      class="button button--secondary"
      aria-label={label}
      aria-disabled={busy ? 'true' : undefined}
      onClick={onClick}
    >
      {children}
    </button>
  );
}
