import { t } from '../i18n/texts';
import { translationStandIn } from '../settings/settings';

// Shown where texts are machine-translated while the service calls a local stand-in for Cloud
// Translation, so that nobody takes its marked copies for translations. Part of the page, not a
// live message: it says nothing new after the page has loaded.
export function StandInNotice() {
  if (!translationStandIn()) return null;
  return <p class="alert alert--info stand-in">{t('product.translation_stand_in')}</p>;
}
