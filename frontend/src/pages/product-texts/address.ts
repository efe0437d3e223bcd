import type { ProductKey } from '../../api/client';

// The product, shop and language of the texts shown live in the address, so that a reload or a
// shared link opens the same texts.
export function keyFromSearch(search: string): ProductKey | null {
  const q = new URLSearchParams(search);
  const id = (name: string) => {
    const v = q.get(name) ?? '';
    return /^[1-9][0-9]{0,18}$/.test(v) ? Number(v) : null;
  };
  const product = id('product');
  const shop = id('shop');
  const lang = id('text_lang');
  return product !== null && shop !== null && lang !== null ? { product, shop, lang } : null;
}

export function productTextsSearch(k: ProductKey): string {
  return `?product=${k.product}&shop=${k.shop}&text_lang=${k.lang}`;
}
