import { useEffect, useState } from 'preact/hooks';
import { address, dropQuery } from './address';

// The token of an e-mailed link (?token=…), read once; it leaves the address bar and the history
// entry at once, so it never stays in the browser's history nor goes out in a referrer.
export function useLinkToken(): string {
  const [token] = useState(() => new URLSearchParams(address.peek().search).get('token') ?? '');
  useEffect(() => {
    if (address.peek().search !== '') dropQuery();
  }, []);
  return token;
}
