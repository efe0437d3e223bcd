import type { ComponentChildren } from 'preact';
import { address, localPath, navigate } from './address';

interface LinkProps {
  to: string; // a page path without language ("sign-up"); "" is the home page
  search?: string; // "?a=1&b=2" after the path
  children: ComponentChildren;
  class?: string;
}

// A link within the page: a real href (open in a new tab, copy) that moves without a reload; the
// link to the page shown says so to assistive technology.
export function Link({ to, search = '', children, class: className }: LinkProps) {
  const href = localPath(to) + search;
  const onClick = (e: MouseEvent) => {
    if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    e.preventDefault();
    navigate(href);
  };
  return (
    <a href={href} onClick={onClick} class={className} aria-current={address.value.path === href ? 'page' : undefined}>
      {children}
    </a>
  );
}
