import { useEffect, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import type { Found, ProductHit, Shop } from '../../api/types';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Field } from '../../ui/Field';
import { ShopSelect } from '../../ui/Selects';
import { productTextsSearch } from './address';

const kPageSize = 20;

interface Query {
  shop: number;
  lang: number;
  q: string;
  offset: number;
}

interface FinderProps {
  current: ProductKey | null;
  lang: number; // the open texts' language, or the default one: the finder has none of its own
  shops: Shop[] | null;
}

// Finds a product of a shop by part of its name or by its id, in the page's language of the texts;
// a found product is a link whose address names product, shop and language, so it can be reloaded
// or shared.
export function ProductFinder({ current, lang, shops }: FinderProps) {
  const [shop, setShop] = useState(String(current?.shop ?? ''));
  const [text, setText] = useState('');
  const [query, setQuery] = useState<Query | null>(null);
  const [found, setFound] = useState<(Found<ProductHit> & { offset: number }) | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (shops && shops.length > 0) setShop((s) => s || String(shops[0]!.id_shop));
  }, [shops]);

  // Another language of the texts lists the same search in that language.
  useEffect(() => setQuery((q) => q && (q.lang === lang ? q : { ...q, lang })), [lang]);

  useEffect(() => {
    if (!query) return;
    let live = true;
    void api.searchProducts({ ...query, limit: kPageSize }).then((reply) => {
      if (!live) return;
      setError(reply.ok ? null : errorText(reply.error));
      setFound(reply.ok ? { ...reply.data, offset: query.offset } : null);
    });
    return () => {
      live = false;
    };
  }, [query]);

  const onSubmit = (e: Event) => {
    e.preventDefault();
    if (!shop) return;
    setQuery({ shop: Number(shop), lang, q: text.trim(), offset: 0 });
  };
  const move = (offset: number) => query && setQuery({ ...query, offset });
  const last = found ? found.offset + found.items.length : 0;

  return (
    <section class="finder-wrap" aria-label={t('product.find')}>
      <form class="finder" onSubmit={onSubmit} noValidate role="search" aria-label={t('product.find')}>
        <ShopSelect
          id="shop_id"
          label={t('product.shop')}
          value={shop}
          onChange={setShop}
          items={shops ?? []}
        />
        <Field id="product_query" label={t('product.search_label')} value={text} onInput={setText} />
        <div class="actions">
          <button type="submit" class="button button--secondary" disabled={!shop}>
            {t('product.search')}
          </button>
        </div>
      </form>
      {error && <Alert kind="error">{error}</Alert>}
      {found && found.count === 0 && <p role="status">{t('product.none_found')}</p>}
      {found && found.count > 0 && query && (
        <>
          <p role="status">{t('product.showing', found.offset + 1, last, found.count)}</p>
          <ul class="hits">
            {found.items.map((p) => (
              <li key={p.id_product}>
                <Link
                  to="product-texts"
                  search={productTextsSearch({ product: p.id_product, shop: query.shop, lang: query.lang })}
                >
                  {p.name || '—'}
                </Link>{' '}
                <span class="muted">#{p.id_product}</span>
              </li>
            ))}
          </ul>
          {found.count > kPageSize && (
            <nav class="actions" aria-label={t('product.paging')}>
              <button
                type="button"
                class="button button--secondary"
                disabled={found.offset === 0}
                onClick={() => move(Math.max(0, found.offset - kPageSize))}
              >
                {t('admin.previous')}
              </button>
              <button
                type="button"
                class="button button--secondary"
                disabled={last >= found.count}
                onClick={() => move(found.offset + kPageSize)}
              >
                {t('admin.next')}
              </button>
            </nav>
          )}
        </>
      )}
    </section>
  );
}
