import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { Shop, TranslationTerm } from '../../api/types';
import { languages } from '../../i18n/language';
import { t } from '../../i18n/texts';
import { Link } from '../../router/Link';
import { user } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Page } from '../../ui/Page';
import { LanguageSelect, ShopSelect } from '../../ui/Selects';

interface Row {
  term: string;
  translation: string; // empty: the term is kept as it is
}

// The terms that machine translation keeps as they are or translates one fixed way, per shop and
// language pair, for administrators (the service refuses anyone else too).
export default function TranslationTermsPage() {
  if (user.value?.role !== 'admin') {
    return (
      <Page title={t('terms.title')}>
        <Alert kind="info">{t('terms.not_admin')}</Alert>
        <p>
          <Link to="">{t('common.to_home')}</Link>
        </p>
      </Page>
    );
  }
  return <Terms />;
}

function Terms() {
  const langs = languages.value;
  const [shops, setShops] = useState<Shop[]>([]);
  const [shop, setShop] = useState('');
  const [from, setFrom] = useState(String((langs.find((l) => l.is_default) ?? langs[0])?.id ?? ''));
  const [to, setTo] = useState(String(langs.find((l) => String(l.id) !== from)?.id ?? ''));
  const [rows, setRows] = useState<Row[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    void api.shops().then((reply) => {
      if (!reply.ok) return setError(errorText(reply.error));
      setShops(reply.data.items);
      setShop((s) => s || String(reply.data.items[0]?.id_shop ?? ''));
    });
  }, []);
  const pair = { shopID: Number(shop), sourceLangID: Number(from), targetLangID: Number(to) };
  useEffect(() => {
    if (!shop || !from || !to || from === to) return setRows(null);
    let live = true;
    setSaved(null);
    void api.translationTerms(pair).then((reply) => {
      if (!live) return;
      setError(reply.ok ? null : errorText(reply.error));
      setRows(reply.ok ? reply.data.terms.map((x) => ({ term: x.term, translation: x.translation ?? '' })) : null);
    });
    return () => {
      live = false;
    };
  }, [shop, from, to]);

  const edit = (i: number, change: Partial<Row>) =>
    setRows((rs) => rs && rs.map((r, k) => (k === i ? { ...r, ...change } : r)));
  const save = async (e: Event) => {
    e.preventDefault();
    if (!rows) return;
    setBusy(true);
    const terms: TranslationTerm[] = rows
      .filter((r) => r.term.trim() !== '')
      .map((r) => ({ term: r.term.trim(), translation: r.translation.trim() || null }));
    const reply = await api.saveTranslationTerms({ ...pair, terms });
    setBusy(false);
    setError(reply.ok ? null : errorText(reply.error));
    setSaved(reply.ok ? reply.data.message : null);
  };

  return (
    <Page title={t('terms.title')}>
      <p>{t('terms.intro')}</p>
      <div class="toolbar">
        <ShopSelect id="terms-shop" label={t('terms.shop')} value={shop} onChange={setShop} items={shops} />
        <LanguageSelect id="terms-from" label={t('terms.from')} value={from} onChange={setFrom} items={langs} />
        <LanguageSelect
          id="terms-to"
          label={t('terms.to')}
          value={to}
          onChange={setTo}
          items={langs.filter((l) => String(l.id) !== from)}
        />
      </div>
      {error && <Alert kind="error">{error}</Alert>}
      {saved && <Alert kind="success">{saved}</Alert>}
      {rows && (
        <form onSubmit={(e) => void save(e)}>
          {rows.length === 0 && <p>{t('terms.none')}</p>}
          {rows.length > 0 && (
            <div class="table-wrap">
              <table class="table terms-table">
                <thead>
                  <tr>
                    <th scope="col">{t('terms.term')}</th>
                    <th scope="col">{t('terms.translation')}</th>
                    <th scope="col">{t('terms.actions')}</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((r, i) => (
                    <tr key={i}>
                      <td>
                        <input
                          aria-label={t('terms.term_of', String(i + 1))}
                          value={r.term}
                          maxLength={255}
                          onInput={(e) => edit(i, { term: e.currentTarget.value })}
                        />
                      </td>
                      <td>
                        <input
                          aria-label={t('terms.translation_of', String(i + 1))}
                          placeholder={t('terms.kept')}
                          value={r.translation}
                          maxLength={255}
                          onInput={(e) => edit(i, { translation: e.currentTarget.value })}
                        />
                      </td>
                      <td>
                        <button
                          type="button"
                          class="button button--secondary button--small"
                          aria-label={t('terms.remove_of', String(i + 1))}
                          onClick={() => setRows(rows.filter((_, k) => k !== i))}
                        >
                          {t('terms.remove')}
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
          <p class="toolbar">
            <button
              type="button"
              class="button button--secondary"
              onClick={() => setRows([...rows, { term: '', translation: '' }])}
            >
              {t('terms.add')}
            </button>
            <button type="submit" class="button button--primary" disabled={busy}>
              {t('terms.save')}
            </button>
          </p>
        </form>
      )}
    </Page>
  );
}
