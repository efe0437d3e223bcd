// Stored mark-up is shown only through this allow-list sanitizer: whatever a description holds,
// nothing outside the allow-list (scripts, event handlers, other schemes) reaches the page.

import DOMPurify from 'dompurify';
import { allowList, type AllowList } from './allowList';

export function createSanitizer(list: AllowList, window: Parameters<typeof DOMPurify>[0]) {
  const purifier = DOMPurify(window);
  const global = new Set(list.global_attributes);
  const urls = new Set(list.url_attributes);
  const perElement = new Map(Object.entries(list.elements).map(([el, attrs]) => [el, new Set(attrs)]));
  const schemes = list.url_schemes.map((s) => s.replace(/[^a-z0-9+.-]/gi, '')).join('|');
  // An address is relative, or starts with an allowed scheme (the form DOMPurify expects).
  const uriPattern = new RegExp(`^(?:(?:${schemes}):|[^a-z]|[a-z+.\\-]+(?:[^a-z+.\\-:]|$))`, 'i');
  purifier.addHook('uponSanitizeAttribute', (node, data) => {
    const name = data.attrName.toLowerCase();
    const allowed = global.has(name) || perElement.get(node.nodeName.toLowerCase())?.has(name) === true;
    if (!allowed || (urls.has(name) && !uriPattern.test(data.attrValue.trim()))) data.keepAttr = false;
  });
  const config = {
    ALLOWED_TAGS: [...perElement.keys()],
    ALLOWED_ATTR: [...new Set([...global, ...list.url_attributes, ...Object.values(list.elements).flat()])],
    ALLOWED_URI_REGEXP: uriPattern,
    ALLOW_DATA_ATTR: false,
    RETURN_DOM_FRAGMENT: true as const,
  };
  return (html: string): DocumentFragment => purifier.sanitize(html, config) ?? new window!.DocumentFragment();
}

let shared: ((html: string) => DocumentFragment) | null = null;

export function sanitize(html: string): DocumentFragment {
  shared ??= createSanitizer(allowList, window as unknown as Parameters<typeof DOMPurify>[0]);
  return shared(html);
}
