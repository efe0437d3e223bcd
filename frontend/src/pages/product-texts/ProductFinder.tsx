import { useState } from 'preact/hooks';
import type { ProductKey } from '../../api/client';
import { languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { navigate } from '../../router/address';
import { Field } from '../../ui/Field';
import { productTextsPath } from './address';

// Opens a product's texts by its id, shop and language.
export function ProductFinder({ current }: { current: ProductKey | null }) {
  const [product, setProduct] = useState(current ? String(current.product) : '');
  const [shop, setShop] = useState(String(current?.shop ?? 1));
  const [lang, setLang] = useState(String(current?.lang ?? languages.value[0]?.id ?? 1));
  const [error, setError] = useState<string | null>(null);
  const onSubmit = (e: Event) => {
    e.preventDefault();
    const p = Number(product);
    const s = Number(shop);
    if (!Number.isInteger(p) || p < 1 || !Number.isInteger(s) || s < 1) {
      setError(t('product.bad_id'));
      return;
    }
    setError(null);
    navigate(productTextsPath({ product: p, shop: s, lang: Number(lang) }));
  };
  return (
    <form class="finder" onSubmit={onSubmit} noValidate aria-label={t('product.find')}>
      <Field id="product_id" label={t('product.id')} value={product} onInput={setProduct} error={error} />
      <Field id="shop_id" label={t('product.shop')} value={shop} onInput={setShop} />
      <div class="field">
        <label for="text_lang">{t('product.language')}</label>
        <select id="text_lang" value={lang} onChange={(e) => setLang(e.currentTarget.value)}>
          {languages.value.map((l) => (
            <option key={l.id} value={String(l.id)}>
              {l.name}
            </option>
          ))}
        </select>
      </div>
      <div class="actions">
        <button type="submit" class="button button--secondary">
          {t('product.open')}
        </button>
      </div>
    </form>
  );
}
