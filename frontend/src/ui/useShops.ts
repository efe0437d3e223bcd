import { useEffect, useState } from 'preact/hooks';
import { api } from '../api/client';
import type { Shop } from '../api/types';
import { errorText } from './errors';

// The shops the service names, read once when the page opens; null while they load.
export function useShops(): { shops: Shop[] | null; error: string | null } {
  const [shops, setShops] = useState<Shop[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    void api.shops().then((reply) => {
      if (reply.ok) setShops(reply.data.items);
      else setError(errorText(reply.error));
    });
  }, []);
  return { shops, error };
}
