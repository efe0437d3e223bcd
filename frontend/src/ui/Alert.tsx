import type { ComponentChildren } from 'preact';

interface AlertProps {
  kind: 'success' | 'error' | 'info';
  children: ComponentChildren;
}

// A message about the page's last action; errors interrupt a screen reader, others wait their turn.
export function Alert({ kind, children }: AlertProps) {
  return (
    <div class={`alert alert--${kind}`} role={kind === 'error' ? 'alert' : 'status'}>
      {children}
    </div>
  );
}
