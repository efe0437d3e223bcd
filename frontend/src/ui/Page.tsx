import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { moves } from '../router/address';

interface PageProps {
  title: string;
  children: ComponentChildren;
  narrow?: boolean; // a single form
}

// A page's frame: its heading, which takes the focus after a move within the page so that a
// screen reader announces the new page and the keyboard starts from its top.
export function Page({ title, children, narrow = false }: PageProps) {
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    if (moves.peek() > 0) heading.current?.focus();
  }, []);
  return (
    <section class={narrow ? 'page page--narrow' : 'page'} aria-labelledby="page-title">
      <h1 id="page-title" tabIndex={-1} ref={heading}>
        {title}
      </h1>
      {children}
    </section>
  );
}
