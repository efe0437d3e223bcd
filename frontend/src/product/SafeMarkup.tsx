import { useEffect, useRef } from 'preact/hooks';
import { sanitize } from './sanitize';

// Stored mark-up shown as formatted text, through the allow-list sanitizer only.
export function SafeMarkup({ html, label }: { html: string; label: string }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.replaceChildren(sanitize(html));
  }, [html]);
  return <div class="markup" ref={box} role="region" aria-label={label} />;
}
