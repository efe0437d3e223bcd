import type { ComponentChildren } from 'preact';

// A table's box, which scrolls sideways on a narrow screen: reachable and named for the keyboard
// and screen readers, since its hidden part can only be scrolled to.
export function ScrollBox({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <div class="table-wrap" tabIndex={0} role="region" aria-label={label}>
      {children}
    </div>
  );
}
