import { useEffect, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import type { ProductText } from '../../api/types';
import { languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { address, localPath, navigate } from '../../router/address';
import { readOnlyFields, textsOf, type Texts } from '../../product/fields';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Page } from '../../ui/Page';
import { useShops } from '../../ui/useShops';
import { keyFromSearch, productTextsSearch } from './address';
import { LanguageTabs, tabId } from './LanguageTabs';
import { ProductFinder } from './ProductFinder';
import { FieldOrigin, kOutcomeId, ReviewAll, useTextOrigins } from './TextOrigins';
import { TextsForm } from './TextsForm';
import { TranslatePanel } from './TranslatePanel';

type Loaded = { record: ProductText | null; texts: Texts };

interface EditorProps {
  productKey: ProductKey;
  shopName: string;
  langName: string;
  onSaved: () => void;
}

// One product's texts in one shop and language: loaded when the page first opens them, so none of
// this code is on the sign-in path. The heading names all three, so what is saved where is never
// in doubt.
function Editor({ productKey, shopName, langName, onSaved }: EditorProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reads, setReads] = useState(0); // a save or a review: the marks are read again
  const origins = useTextOrigins(productKey, reads);
  const [outcome, setOutcome] = useState('');
  const changed = () => {
    setReads((n) => n + 1);
    onSaved();
  };
  const review = { productKey, onMarked: changed, onOutcome: setOutcome };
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
      <h2 id="editor-title" class="editor__title">
        {t('product.editing', loaded.texts.name || '—', productKey.product, shopName, langName)}
      </h2>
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
      <ReviewAll origins={origins} {...review} />
      <p role="status" id={kOutcomeId} tabIndex={-1}>
        {outcome}
      </p>
      <TextsForm
        productKey={productKey}
        mainForm
        original={loaded.texts}
        fieldNote={(f) => <FieldOrigin field={f} origin={origins?.get(f)} {...review} />}
        onSaved={(texts) => {
          setLoaded((l) => (l ? { record: l.record, texts } : l));
          changed();
        }}
      />
      <TranslatePanel productKey={productKey} source={loaded.texts} />
    </>
  );
}

function defaultLanguage(): number {
  const all = languages.value;
  return (all.find((l) => l.is_default) ?? all[0])?.id ?? 1;
}

// The languages the open product has texts in, read again after each save (which may create them).
function useLanguagesOf(key: ProductKey | null, saves: number): number[] | null {
  const [has, setHas] = useState<number[] | null>(null);
  const product = key?.product;
  const shop = key?.shop;
  useEffect(() => {
    if (product === undefined || shop === undefined) return;
    let live = true;
    void api.searchProducts({ shop, lang: key!.lang, q: String(product), limit: 100, offset: 0 }).then((reply) => {
      if (!live) return;
      const hit = reply.ok ? reply.data.items.find((p) => p.id_product === product) : undefined;
      setHas(reply.ok ? (hit?.langs ?? []) : null);
    });
    return () => {
      live = false;
    };
  }, [product, shop, saves]);
  return has;
}

export default function ProductTextsPage() {
  const key = keyFromSearch(address.value.search);
  const { shops, error: shopsError } = useShops();
  const lang = key?.lang ?? defaultLanguage();
  const [saves, setSaves] = useState(0);
  const has = useLanguagesOf(key, saves);
  // Another language reopens the texts; navigate() asks first when changes are unsaved.
  const choose = (l: number) => key && navigate(localPath('product-texts') + productTextsSearch({ ...key, lang: l }));
  const shop = shops?.find((s) => s.id_shop === key?.shop);
  const langName = languages.value.find((l) => l.id === key?.lang)?.name ?? `#${key?.lang}`;
  return (
    <Page title={t('product.title')}>
      {shopsError && <Alert kind="error">{shopsError}</Alert>}
      <ProductFinder current={key} lang={lang} shops={shops} refresh={saves} />
      {key && (
        <section class="editor" aria-labelledby="editor-title">
          <LanguageTabs items={languages.value} current={key.lang} onChoose={choose} panelId="texts-panel" has={has} />
          <div role="tabpanel" id="texts-panel" aria-labelledby={tabId(key.lang)}>
            <Editor
              key={`${key.product}/${key.shop}/${key.lang}`}
              productKey={key}
              shopName={shop ? shop.name || `#${shop.id_shop}` : `#${key.shop}`}
              langName={langName}
              onSaved={() => setSaves((n) => n + 1)}
            />
          </div>
        </section>
      )}
    </Page>
  );
}
