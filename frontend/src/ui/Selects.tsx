import type { Language, Shop } from '../api/types';

interface SelectProps<T> {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  items: readonly T[];
}

// A labelled choice of one of the shops the service names; one without a name shows its id.
export function ShopSelect({ id, label, value, onChange, items }: SelectProps<Shop>) {
  return (
    <div class="field">
      <label for={id}>{label}</label>
      <select id={id} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
        {items.map((s) => (
          <option key={s.id_shop} value={String(s.id_shop)}>
            {s.name || `#${s.id_shop}`}
          </option>
        ))}
      </select>
    </div>
  );
}

// A labelled choice of one of the given languages, by name.
export function LanguageSelect({ id, label, value, onChange, items }: SelectProps<Language>) {
  return (
    <div class="field">
      <label for={id}>{label}</label>
      <select id={id} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
        {items.map((l) => (
          <option key={l.id} value={String(l.id)}>
            {l.name}
          </option>
        ))}
      </select>
    </div>
  );
}
