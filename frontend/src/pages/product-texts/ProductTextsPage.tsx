import { useEffect, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import type { ProductText } from '../../api/types';
import { t } from '../../i18n/texts';
import { address } from '../../router/address';
import { readOnlyFields, textsOf, type Texts } from '../../product/fields';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Page } from '../../ui/Page';
import { keyFromSearch } from './address';
import { ProductFinder } from './ProductFinder';
import { TextsForm } from './TextsForm';
import { TranslatePanel } from './TranslatePanel';

type Loaded = { record: ProductText | null; texts: Texts };

// One product's texts in one shop and language: loaded when the page first opens them, so none of
// this code is on the sign-in path.
function Editor({ productKey }: { productKey: ProductKey }) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    void api.productText(productKey).then((reply) => {
      if (reply.ok) setLoaded({ record: reply.data, texts: textsOf(reply.data) });
      // No texts in this language yet: an empty form, whose save creates them.
      else if (reply.error.status === 404) setLoaded({ record: null, texts: textsOf(null) });
      else setError(errorText(reply.error));
    });
  }, []);
  if (error) return <Alert kind="error">{error}</Alert>;
  if (!loaded) return <p role="status">{t('common.loading')}</p>;
  return (
    <>
      {loaded.record === null && <Alert kind="info">{t('product.no_texts_yet')}</Alert>}
      {loaded.record && (
        <dl class="facts">
          {readOnlyFields.map((f) => (
            <div key={f} class="facts__row">
              <dt>{t(`product.field_${f}`)}</dt>
              <dd>{loaded.record![f] || '—'}</dd>
            </div>
          ))}
        </dl>
      )}
      <TextsForm
        productKey={productKey}
        original={loaded.texts}
        onSaved={(texts) => setLoaded((l) => (l ? { record: l.record, texts } : l))}
      />
      <TranslatePanel productKey={productKey} source={loaded.texts} />
    </>
  );
}

export default function ProductTextsPage() {
  const key = keyFromSearch(address.value.search);
  return (
    <Page title={t('product.title')}>
      <ProductFinder current={key} />
      {key && <Editor key={`${key.product}/${key.shop}/${key.lang}`} productKey={key} />}
    </Page>
  );
}
