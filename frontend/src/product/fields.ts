// The texts of a product as the service knows them: eight it saves, three of them XHTML, and
// four it only shows.

import type { ProductText } from '../api/types';

export const updatableFields = [
  'name',
  'description_short',
  'description',
  'meta_title',
  'meta_description',
  'available_now',
  'available_later',
  'usage',
] as const;

export type UpdatableField = (typeof updatableFields)[number];
export type Texts = Record<UpdatableField, string>;

export const xhtmlFields: ReadonlySet<UpdatableField> = new Set(['description', 'description_short', 'usage']);
export const readOnlyFields = ['link_rewrite', 'meta_keywords', 'delivery_in_stock', 'delivery_out_stock'] as const;

export function textsOf(record: ProductText | null): Texts {
  const out = {} as Texts;
  for (const f of updatableFields) out[f] = record?.[f] ?? '';
  return out;
}

// What a save sends: only the fields the user changed.
export function changedFields(original: Texts, current: Texts): Partial<Texts> {
  const out: Partial<Texts> = {};
  for (const f of updatableFields) if (current[f] !== original[f]) out[f] = current[f];
  return out;
}

// Whether a text parses as XHTML content (HTML's named entities aside, which the service accepts
// and an XML parser does not know); used only to tell which field a refusal of the service names.
export function looksLikeXhtml(text: string): boolean {
  const withoutEntities = text.replace(/&[a-zA-Z][a-zA-Z0-9]*;/g, ' ');
  const doc = new DOMParser().parseFromString(
    `<div xmlns="http://www.w3.org/1999/xhtml">${withoutEntities}</div>`,
    'application/xhtml+xml',
  );
  return doc.getElementsByTagName('parsererror').length === 0;
}
