import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { JobFailure, TranslationJob } from '../../api/types';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { productTextsSearch } from '../product-texts/address';

// A job's failed products, each a link to its source texts in the product editor, where the
// cause can be mended and the product translated on its own.
export function FailedProducts({ job }: { job: TranslationJob }) {
  const [failures, setFailures] = useState<JobFailure[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    void api.jobFailures(job.id).then((reply) => {
      if (reply.ok) setFailures(reply.data.failures);
      else setError(errorText(reply.error));
    });
  }, []);
  if (error) return <Alert kind="error">{error}</Alert>;
  if (!failures) return <p role="status">{t('common.loading')}</p>;
  return (
    <ul class="hits failures" aria-label={t('jobs.failed_of', job.id)}>
      {failures.map((f) => (
        <li key={f.productID}>
          <Link
            to="product-texts"
            search={productTextsSearch({ product: f.productID, shop: job.shopID, lang: job.fromLangID })}
          >
            {t('jobs.product', f.productID)}
          </Link>{' '}
          <span class="muted">{f.reason}</span>
        </li>
      ))}
    </ul>
  );
}
