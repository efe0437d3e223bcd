import { render } from 'preact';
import { api } from './api/client';
import { App } from './app/App';
import { byCode, languages, preferredLanguage, useLanguage } from './i18n/language';
import { loadTexts } from './i18n/texts';
import { address, localPath, redirect, splitPath } from './router/address';
import { loadSettings } from './settings/settings';
import './styles.css';

// Settings and languages first, then the texts of the chosen language, then the page: so the first
// thing shown is already in the user's language.
async function start(): Promise<void> {
  const [, langs] = await Promise.all([loadSettings(), api.languages()]);
  languages.value = langs.ok ? (langs.data.items ?? []) : [];
  const { code, rest } = splitPath(address.value.path);
  const lang = (code !== null ? byCode(code) : undefined) ?? preferredLanguage();
  if (lang) {
    useLanguage(lang);
    await loadTexts(lang.id);
  }
  // The home page is "/<lang>"; a bare "/" goes there in the preferred language.
  if (code === null && rest === '' && lang) redirect(localPath(''));
  const root = document.getElementById('app');
  if (root) render(<App />, root);
}

void start();
