import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { Language, TextMarks } from '../../api/types';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { productTextsSearch } from './address';
import { LanguageMarks } from './LanguageMarks';

interface AttentionProps {
  shop: number;
  lang: Language;
  pageSize: number;
  refresh: number; // read again after a save or a review
}

// The products of the shop with texts out of date or unreviewed in one language, by id; the
// service pages by the last id shown, so the pages already seen are kept to go back to.
export function AttentionList({ shop, lang, pageSize, refresh }: AttentionProps) {
  const [afters, setAfters] = useState<number[]>([0]);
  const [items, setItems] = useState<TextMarks[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const after = afters[afters.length - 1]!;
  useEffect(() => setAfters([0]), [shop, lang.id]);
  useEffect(() => {
    let live = true;
    // One more than shown tells whether a next page exists.
    void api.needingAttention({ shop, lang: lang.id, after, limit: pageSize + 1 }).then((reply) => {
      if (!live) return;
      setError(reply.ok ? null : errorText(reply.error));
      setItems(reply.ok ? reply.data.items : null);
    });
    return () => {
      live = false;
    };
  }, [shop, lang.id, after, refresh]);
  if (error) return <Alert kind="error">{error}</Alert>;
  if (!items) return <p role="status">{t('common.loading')}</p>;
  const shown = items.slice(0, pageSize);
  return (
    <>
      <p role="status">{shown.length === 0 ? t('product.none_need_attention', lang.name) : t('product.need_attention', lang.name)}</p>
      <ul class="hits">
        {shown.map((m) => (
          <li key={m.id_product} class="hit">
            <span class="hit__name">
              <Link to="product-texts" search={productTextsSearch({ product: m.id_product, shop, lang: lang.id })}>
                {t('product.product_number', m.id_product)}
              </Link>
            </span>
            <LanguageMarks items={[lang]} has={[lang.id]} marks={new Map([[lang.id, m]])} />
          </li>
        ))}
      </ul>
      {(afters.length > 1 || items.length > pageSize) && (
        <nav class="actions" aria-label={t('product.paging')}>
          <button
            type="button"
            class="button button--secondary"
            disabled={afters.length === 1}
            onClick={() => setAfters((a) => a.slice(0, -1))}
          >
            {t('admin.previous')}
          </button>
          <button
            type="button"
            class="button button--secondary"
            disabled={items.length <= pageSize}
            onClick={() => setAfters((a) => [...a, shown[shown.length - 1]!.id_product])}
          >
            {t('admin.next')}
          </button>
        </nav>
      )}
    </>
  );
}
