import { languages, language, useLanguage } from '../i18n/language';
import { loadTexts, t } from '../i18n/texts';
import { address, localPath, navigate, splitPath } from '../router/address';

// Moves the current page to another language: its texts, the address and the lang_id cookie.
export function LanguageSwitcher() {
  const all = languages.value;
  if (all.length < 2) return null;
  const onChange = async (id: number) => {
    const next = all.find((l) => l.id === id);
    if (!next) return;
    useLanguage(next);
    await loadTexts(next.id);
    const { rest } = splitPath(address.value.path);
    navigate(localPath(rest, next.iso_code) + address.value.search, { replace: true });
  };
  return (
    <div class="switcher">
      <label for="language">{t('common.language')}</label>
      <select
        id="language"
        value={String(language.value?.id ?? '')}
        onChange={(e) => void onChange(Number(e.currentTarget.value))}
      >
        {all.map((l) => (
          <option key={l.id} value={String(l.id)} lang={l.iso_code}>
            {l.name}
          </option>
        ))}
      </select>
    </div>
  );
}
