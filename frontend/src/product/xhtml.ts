// The formatted view's mark-up written back as XHTML the service's check accepts: elements closed,
// void elements as "<br />", text and attribute values escaped. It works on anything shaped like
// a DOM node, so it is tested without a browser.

export interface NodeLike {
  nodeType: number; // 1 element, 3 text, others are dropped
  nodeName: string;
  nodeValue: string | null;
  childNodes: ArrayLike<NodeLike>;
  attributes?: ArrayLike<{ name: string; value: string }>;
}

const kElement = 1;
const kText = 3;
const voidElements = new Set(['br', 'hr', 'img', 'wbr', 'col']);

function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function escapeAttribute(value: string): string {
  return escapeText(value).replace(/"/g, '&quot;');
}

export function serializeChildren(node: NodeLike): string {
  let out = '';
  for (let i = 0; i < node.childNodes.length; i++) out += serializeNode(node.childNodes[i]!);
  return out;
}

export function serializeNode(node: NodeLike): string {
  if (node.nodeType === kText) return escapeText(node.nodeValue ?? '');
  if (node.nodeType !== kElement) return '';
  const name = node.nodeName.toLowerCase();
  let attrs = '';
  const list = node.attributes ?? [];
  for (let i = 0; i < list.length; i++) attrs += ` ${list[i]!.name}="${escapeAttribute(list[i]!.value)}"`;
  if (voidElements.has(name)) return `<${name}${attrs} />`;
  return `<${name}${attrs}>${serializeChildren(node)}</${name}>`;
}

// What the formatted view can show and write back without loss: anything else (another element,
// another attribute, a comment) opens the field in the source view.
export const formattedElements: Readonly<Record<string, readonly string[]>> = {
  p: [],
  h2: [],
  h3: [],
  h4: [],
  strong: [],
  b: [],
  em: [],
  i: [],
  u: [],
  ul: [],
  ol: [],
  li: [],
  br: [],
  a: ['href'],
  img: ['src', 'alt'],
};

// Whether every node below `root` is one the formatted view represents.
export function representable(root: NodeLike): boolean {
  for (let i = 0; i < root.childNodes.length; i++) {
    const n = root.childNodes[i]!;
    if (n.nodeType === kText) continue;
    if (n.nodeType !== kElement) return false;
    const allowed = formattedElements[n.nodeName.toLowerCase()];
    if (!allowed) return false;
    const attrs = n.attributes ?? [];
    for (let j = 0; j < attrs.length; j++) if (!allowed.includes(attrs[j]!.name.toLowerCase())) return false;
    if (!representable(n)) return false;
  }
  return true;
}
