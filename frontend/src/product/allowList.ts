// The mark-up that product texts may hold: the same file the service's save check reads.

import policy from '../../../policy/product-text-allow-list.json';

export interface AllowList {
  elements: Record<string, string[]>;
  global_attributes: string[];
  url_attributes: string[];
  url_schemes: string[];
}

export const allowList: AllowList = policy;
