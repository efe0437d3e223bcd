import { t } from '../../i18n/texts';
import { summarizeAgent } from './userAgent';

// A session's browser and system in the page's language: "Firefox 121 on Windows".
export function agentText(ua: string): string {
  const { browser, system } = summarizeAgent(ua);
  if (system === null) return browser ?? t('sessions.unknown_agent');
  return t('sessions.agent', browser ?? t('sessions.unknown_agent'), system);
}
