import { useEffect, useState } from 'preact/hooks';
import { api, type ProductKey } from '../../api/client';
import type { Found, ProductHit, Shop } from '../../api/types';
import { languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Field } from '../../ui/Field';
import { ShopSelect } from '../../ui/Selects';
import { toggled } from '../../ui/sets';
import { productTextsSearch } from './address';
import { BulkTranslate } from './BulkTranslate';
import { AttentionList } from './AttentionList';
import { LanguageMarks, MarksLegend } from './LanguageMarks';
import { useTextMarks } from './useTextMarks';

const kPageSize = 20;
const kTypingPause = 250; // ms of no typing before the list narrows

interface FinderProps {
  current: ProductKey | null;
  lang: number; // the open texts' language, or the default one: the finder has none of its own
  shops: Shop[] | null;
  refresh: number; // changes after a save or a review: the marks are read again
}

type Listed = Found<ProductHit> & { offset: number; shop: number; lang: number };

// The products of a shop, listed on arrival and narrowed by part of a name or by an id as one
// types, each with the languages it has texts in; a product is a link whose address names
// product, shop and language, so it can be reloaded or shared. A filter lists instead the products
// whose texts in the open language are out of date or unreviewed.
export function ProductFinder({ current, lang, shops, refresh }: FinderProps) {
  const [shop, setShop] = useState(String(current?.shop ?? ''));
  const [text, setText] = useState('');
  const [q, setQ] = useState('');
  const [offset, setOffset] = useState(0);
  const [found, setFound] = useState<Listed | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [attention, setAttention] = useState(false);
  // Kept across pages and searches of the shop, for a translation job over them.
  const [selected, setSelected] = useState<ReadonlySet<number>>(new Set());
  const toggle = (id: number, on: boolean) => setSelected((old) => toggled(old, id, on));

  useEffect(() => {
    if (shops && shops.length > 0) setShop((s) => s || String(shops[0]!.id_shop));
  }, [shops]);
  useEffect(() => {
    const wanted = text.trim();
    if (wanted === q) return;
    const timer = window.setTimeout(() => {
      setQ(wanted);
      setOffset(0);
    }, kTypingPause);
    return () => window.clearTimeout(timer);
  }, [text]);

  // Each change of what is asked for drops the answer to the previous ask, so an older answer
  // never replaces a newer one.
  useEffect(() => {
    if (!shop) return;
    let live = true;
    const asked = { shop: Number(shop), lang, q, offset };
    void api.searchProducts({ ...asked, limit: kPageSize }).then((reply) => {
      if (!live) return;
      setError(reply.ok ? null : errorText(reply.error));
      setFound(reply.ok ? { ...reply.data, offset, shop: asked.shop, lang } : null);
    });
    return () => {
      live = false;
    };
  }, [shop, lang, q, offset]);

  const onSubmit = (e: Event) => {
    e.preventDefault();
    setQ(text.trim());
    setOffset(0);
  };
  const onShop = (value: string) => {
    setShop(value);
    setOffset(0);
    setSelected(new Set());
  };
  const last = found ? found.offset + found.items.length : 0;
  const active = languages.value.filter((l) => l.active);
  const openLang = languages.value.find((l) => l.id === lang);
  const marks = useTextMarks(found?.shop ?? null, found?.items.map((p) => p.id_product) ?? [], refresh);

  return (
    <section class="finder-wrap" aria-label={t('product.find')}>
      <form class="finder" onSubmit={onSubmit} noValidate role="search" aria-label={t('product.find')}>
        <ShopSelect id="shop_id" label={t('product.shop')} value={shop} onChange={onShop} items={shops ?? []} />
        <Field id="product_query" label={t('product.search_label')} value={text} onInput={setText} />
        <div class="actions">
          <button type="submit" class="button button--secondary" disabled={!shop}>
            {t('product.search')}
          </button>
        </div>
        {openLang && (
          <label class="choice">
            <input type="checkbox" checked={attention} onChange={(e) => setAttention(e.currentTarget.checked)} />{' '}
            {t('product.only_attention', openLang.name)}
          </label>
        )}
      </form>
      {attention && openLang && shop && (
        <AttentionList shop={Number(shop)} lang={openLang} pageSize={kPageSize} refresh={refresh} />
      )}
      {!attention && error && <Alert kind="error">{error}</Alert>}
      {!attention && found && found.count === 0 && <p role="status">{t('product.none_found')}</p>}
      {!attention && found && found.count > 0 && (
        <>
          <p role="status">{t('product.showing', found.offset + 1, last, found.count)}</p>
          <ul class="hits">
            {found.items.map((p) => (
              <li key={p.id_product} class="hit">
                <span class="hit__name">
                  <input
                    type="checkbox"
                    class="hit__pick"
                    aria-label={t('product.select_product', p.name || `#${p.id_product}`)}
                    checked={selected.has(p.id_product)}
                    onChange={(e) => toggle(p.id_product, e.currentTarget.checked)}
                  />{' '}
                  <Link
                    to="product-texts"
                    search={productTextsSearch({ product: p.id_product, shop: found.shop, lang: found.lang })}
                  >
                    {p.name || '—'}
                  </Link>{' '}
                  <span class="muted">#{p.id_product}</span>
                </span>
                <LanguageMarks items={active} has={p.langs} marks={marks?.get(p.id_product) ?? (marks ? new Map() : undefined)} />
              </li>
            ))}
          </ul>
          <MarksLegend />
          {found.count > kPageSize && (
            <nav class="actions" aria-label={t('product.paging')}>
              <button
                type="button"
                class="button button--secondary"
                disabled={found.offset === 0}
                onClick={() => setOffset(Math.max(0, found.offset - kPageSize))}
              >
                {t('admin.previous')}
              </button>
              <button
                type="button"
                class="button button--secondary"
                disabled={last >= found.count}
                onClick={() => setOffset(found.offset + kPageSize)}
              >
                {t('admin.next')}
              </button>
            </nav>
          )}
        </>
      )}
      {selected.size > 0 && (
        <p class="selection">
          <span role="status">{t('product.selected_count', selected.size)}</span>{' '}
          <button type="button" class="button button--quiet-dark" onClick={() => setSelected(new Set())}>
            {t('product.clear_selection')}
          </button>
        </p>
      )}
      {shop && (selected.size > 0 || !current) && (
        <BulkTranslate shop={Number(shop)} from={lang} selected={[...selected]} onStarted={() => undefined} />
      )}
    </section>
  );
}
