import { useRef } from 'preact/hooks';
import type { Language } from '../../api/types';
import { t } from '../../i18n/texts';

interface LanguageTabsProps {
  items: readonly Language[];
  current: number;
  onChoose: (lang: number) => void;
  panelId: string;
  has: readonly number[] | null; // the languages the product has texts in, once known
}

export function tabId(lang: number): string {
  return `text-lang-tab-${lang}`;
}

// The language of the open texts, one tab per active language (the WAI-ARIA tabs pattern: one tab
// stop, arrow keys between the tabs, Enter or Space opens one). A tab is chosen only on purpose,
// since opening another language may ask about unsaved changes.
export function LanguageTabs({ items, current, onChoose, panelId, has }: LanguageTabsProps) {
  const list = useRef<HTMLDivElement>(null);
  const onKeyDown = (e: KeyboardEvent) => {
    const tabs = [...(list.current?.querySelectorAll<HTMLButtonElement>('[role=tab]') ?? [])];
    const at = tabs.indexOf(document.activeElement as HTMLButtonElement);
    if (at < 0) return;
    const rtl = document.documentElement.dir === 'rtl';
    const next: Record<string, number> = {
      ArrowRight: rtl ? at - 1 : at + 1,
      ArrowLeft: rtl ? at + 1 : at - 1,
      Home: 0,
      End: tabs.length - 1,
    };
    const to = next[e.key];
    if (to === undefined) return;
    e.preventDefault();
    tabs[(to + tabs.length) % tabs.length]?.focus();
  };
  return (
    <div class="tabs" role="tablist" aria-label={t('product.language')} ref={list} onKeyDown={onKeyDown}>
      {items.map((l) => {
        const selected = l.id === current;
        return (
          <button
            key={l.id}
            type="button"
            role="tab"
            id={tabId(l.id)}
            class="tab"
            aria-selected={selected ? 'true' : 'false'}
            aria-controls={panelId}
            tabIndex={selected ? 0 : -1}
            onClick={() => !selected && onChoose(l.id)}
          >
            {l.name}
            {has && (
              <span class="tab__mark">
                <span aria-hidden="true">{has.includes(l.id) ? '✓' : '–'}</span>
                <span class="visually-hidden">{has.includes(l.id) ? t('product.tab_has') : t('product.tab_none')}</span>
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
