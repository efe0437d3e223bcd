import type { AdminFilter } from '../../api/types';

export const kFilters: AdminFilter[] = ['', 'unverified', 'inactive', 'awaiting_approval', 'admins'];

// The filter an address asks for ("?filter=awaiting_approval", the link of the administrator's
// notification while approval is required); anything else shows every account.
export function filterInSearch(search: string): AdminFilter {
  const asked = new URLSearchParams(search).get('filter') ?? '';
  return kFilters.find((f) => f === asked) ?? '';
}
