import { describe, expect, it } from 'vitest';
import { representable, serializeChildren, type NodeLike } from './xhtml';

// Nodes as a browser's DOM gives them, built by hand.
function el(name: string, attrs: Record<string, string>, ...children: NodeLike[]): NodeLike {
  return {
    nodeType: 1,
    nodeName: name.toUpperCase(),
    nodeValue: null,
    childNodes: children,
    attributes: Object.entries(attrs).map(([n, v]) => ({ name: n, value: v })),
  };
}
const text = (value: string): NodeLike => ({ nodeType: 3, nodeName: '#text', nodeValue: value, childNodes: [] });
const comment = (value: string): NodeLike => ({ nodeType: 8, nodeName: '#comment', nodeValue: value, childNodes: [] });
const root = (...children: NodeLike[]): NodeLike => el('div', {}, ...children);

describe('XHTML of the formatted view', () => {
  it.each([
    ['paragraph', root(el('p', {}, text('One'))), '<p>One</p>'],
    ['headings', root(el('h2', {}, text('A')), el('h3', {}, text('B'))), '<h2>A</h2><h3>B</h3>'],
    ['bold and italic', root(el('p', {}, el('strong', {}, text('b')), el('em', {}, text('i')), el('b', {}, text('c')), el('i', {}, text('d')))), '<p><strong>b</strong><em>i</em><b>c</b><i>d</i></p>'],
    ['line break, void', root(el('p', {}, text('a'), el('br', {}), text('b'))), '<p>a<br />b</p>'],
    ['image, void with attributes', root(el('img', { src: '/img/a.jpg', alt: 'A "mug"' })), '<img src="/img/a.jpg" alt="A &quot;mug&quot;" />'],
    ['link', root(el('a', { href: 'https://shop.test/?a=1&b=2' }, text('shop'))), '<a href="https://shop.test/?a=1&amp;b=2">shop</a>'],
    ['entities in text', root(el('p', {}, text('Salt & pepper <fine> "mills"'))), '<p>Salt &amp; pepper &lt;fine&gt; "mills"</p>'],
    ['non-breaking space kept as a character', root(el('p', {}, text('a\u00a0b'))), '<p>a\u00a0b</p>'],
    [
      'nested lists',
      root(el('ul', {}, el('li', {}, text('one'), el('ol', {}, el('li', {}, text('1.1')))), el('li', {}, text('two')))),
      '<ul><li>one<ol><li>1.1</li></ol></li><li>two</li></ul>',
    ],
    ['comments dropped', root(el('p', {}, text('a'), comment('note'))), '<p>a</p>'],
  ])('%s', (_case, tree, expected) => {
    expect(serializeChildren(tree)).toBe(expected);
  });

  it.each([
    ['supported mark-up', root(el('p', {}, el('a', { href: '/x' }, text('x')), el('img', { src: '/i', alt: '' }))), true],
    ['a table', root(el('table', {}, el('tr', {}, el('td', {}, text('x'))))), false],
    ['an attribute it cannot edit', root(el('p', { align: 'center' }, text('x'))), false],
    ['a comment', root(el('p', {}, comment('keep me'))), false],
  ])('represents %s: %s', (_case, tree, expected) => {
    expect(representable(tree)).toBe(expected);
  });
});
