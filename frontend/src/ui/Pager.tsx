import type { ComponentChildren } from 'preact';
import { t } from '../i18n/texts';

interface PagerProps {
  label: string;
  offset: number;
  shown: number; // rows on this page
  count: number; // rows in all
  size: number;
  onMove: (offset: number) => void;
  children?: ComponentChildren; // shown before the buttons
}

// Earlier and later pages of a list, shown only when there is more than one.
export function Pager({ label, offset, shown, count, size, onMove, children }: PagerProps) {
  if (count <= size) return null;
  return (
    <nav class="actions" aria-label={label}>
      {children}
      <button
        type="button"
        class="button button--secondary"
        disabled={offset === 0}
        onClick={() => onMove(Math.max(0, offset - size))}
      >
        {t('admin.previous')}
      </button>
      <button
        type="button"
        class="button button--secondary"
        disabled={offset + shown >= count}
        onClick={() => onMove(offset + size)}
      >
        {t('admin.next')}
      </button>
    </nav>
  );
}
