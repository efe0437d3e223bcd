import type { JobEstimate } from '../../api/types';
import { languageCode, languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { count } from './format';

const kShownIds = 20;

// The ids without source texts, by id ("99 and 100"), the first few of a long list.
export function idList(ids: readonly number[]): string {
  const shown = ids.slice(0, kShownIds).map((id) => `#${id}`);
  const list = new Intl.ListFormat(languageCode.value, { type: 'conjunction' }).format(shown);
  return ids.length > kShownIds ? `${list} ${t('jobs.missing_more', count(ids.length - kShownIds))}` : list;
}

// What a job would hold and send, and which listed products it leaves out for want of source
// texts; the job's own total is the estimate's.
export function EstimateText({ estimate, fromLang }: { estimate: JobEstimate; fromLang: number }) {
  const from = languages.value.find((l) => l.id === fromLang)?.name ?? `#${fromLang}`;
  const missing = estimate.missingSource ?? [];
  return (
    <div class="estimate" role="status">
      <p>
        {t(
          'jobs.estimate_total',
          count(estimate.total ?? estimate.products),
          count(estimate.products),
          count(estimate.characters),
          count(estimate.charactersFromMemory),
        )}
      </p>
      {missing.length > 0 && (
        <p class="estimate__missing">
          {t(missing.length === 1 ? 'jobs.missing_source_one' : 'jobs.missing_source_many', idList(missing), from)}
        </p>
      )}
    </div>
  );
}
