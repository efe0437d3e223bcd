import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { TextMarks } from '../../api/types';
import { byProduct } from './marks';

// The marks of the listed products in one request, read again when `refresh` changes (after a save
// or a review); null until they arrive or when the service refuses them (the list then shows only
// which languages have texts).
export function useTextMarks(
  shop: number | null,
  products: readonly number[],
  refresh: number,
): Map<number, Map<number, TextMarks>> | null {
  const [marks, setMarks] = useState<Map<number, Map<number, TextMarks>> | null>(null);
  const ids = products.join(',');
  useEffect(() => {
    setMarks(null);
    if (shop === null || ids === '') return;
    let live = true;
    void api.textMarks(shop, products).then((reply) => {
      if (live) setMarks(reply.ok ? byProduct(reply.data.items) : null);
    });
    return () => {
      live = false;
    };
  }, [shop, ids, refresh]);
  return marks;
}
