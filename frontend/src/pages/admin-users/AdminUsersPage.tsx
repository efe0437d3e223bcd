import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { AdminFilter, AdminUser, Paged } from '../../api/types';
import { t } from '../../i18n/texts';
import { address } from '../../router/address';
import { Link } from '../../router/Link';
import { user } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Page } from '../../ui/Page';
import { Pager } from '../../ui/Pager';
import { AccountPanel } from './AccountPanel';
import { filterInSearch, kFilters } from './filters';
import { fullName, shortTime, statusText } from './format';
import { ServiceTrail } from './ServiceTrail';

const kPageSize = 20;

interface Query {
  search: string;
  filter: AdminFilter;
  offset: number;
}

// The accounts for administrators: search, filters and paging, one account's details, actions
// and history. Anyone else is told that the page is not theirs (the service refuses them too).
export default function AdminUsersPage() {
  if (user.value?.role !== 'admin') {
    return (
      <Page title={t('admin.title')}>
        <Alert kind="info">{t('admin.not_admin')}</Alert>
        <p>
          <Link to="">{t('common.to_home')}</Link>
        </p>
      </Page>
    );
  }
  return <Administration />;
}

function Administration() {
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<AdminFilter>(() => filterInSearch(address.peek().search));
  const [query, setQuery] = useState<Query>(() => ({ search: '', filter, offset: 0 }));
  const [list, setList] = useState<Paged<AdminUser> | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<number | null>(null);
  const [changes, setChanges] = useState(0); // an action elsewhere on the page: read the list again

  useEffect(() => {
    let live = true;
    void api.adminUsers({ ...query, limit: kPageSize }).then((reply) => {
      if (!live) return;
      setError(reply.ok ? null : errorText(reply.error));
      if (reply.ok) setList(reply.data);
    });
    return () => {
      live = false;
    };
  }, [query, changes]);

  const onSubmit = (e: Event) => {
    e.preventDefault();
    setQuery({ search, filter, offset: 0 });
  };
  const move = (offset: number) => setQuery({ ...query, offset });
  const first = list && list.count > 0 ? list.offset + 1 : 0;
  const last = list ? list.offset + list.items.length : 0;

  return (
    <Page title={t('admin.title')}>
      <form class="toolbar" role="search" onSubmit={onSubmit}>
        <div class="field">
          <label for="admin-search">{t('admin.search_label')}</label>
          <input id="admin-search" type="search" value={search} onInput={(e) => setSearch(e.currentTarget.value)} />
        </div>
        <div class="field">
          <label for="admin-filter">{t('admin.filter')}</label>
          <select
            id="admin-filter"
            value={filter}
            onChange={(e) => setFilter(e.currentTarget.value as AdminFilter)}
          >
            {kFilters.map((f) => (
              <option key={f} value={f}>
                {t(`admin.filter_${f || 'all'}`)}
              </option>
            ))}
          </select>
        </div>
        <button type="submit" class="button button--primary">
          {t('admin.search')}
        </button>
      </form>
      {error && <Alert kind="error">{error}</Alert>}
      {list && list.items.length === 0 && <p>{t('admin.none')}</p>}
      {list && list.items.length > 0 && (
        <div class="table-wrap">
          <table class="table">
            <caption>{t('admin.showing', first, last, list.count)}</caption>
            <thead>
              <tr>
                <th scope="col">{t('admin.col_name')}</th>
                <th scope="col">{t('admin.col_email')}</th>
                <th scope="col">{t('admin.col_role')}</th>
                <th scope="col">{t('admin.col_status')}</th>
                <th scope="col">{t('admin.col_created')}</th>
                <td />
              </tr>
            </thead>
            <tbody>
              {list.items.map((a) => (
                <tr key={a.id} aria-selected={a.id === selected ? 'true' : undefined}>
                  <th scope="row">{fullName(a)}</th>
                  <td>{a.email}</td>
                  <td>{t(`admin.role_${a.role === 'admin' ? 'admin' : 'user'}`)}</td>
                  <td>{statusText(a)}</td>
                  <td>{shortTime(a.created_at)}</td>
                  <td>
                    <button
                      type="button"
                      class="button button--secondary button--small"
                      aria-label={t('admin.details_of', a.email)}
                      onClick={() => setSelected(a.id)}
                    >
                      {t('admin.details')}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {list && (
        <Pager
          label={t('admin.paging')}
          offset={list.offset}
          shown={list.items.length}
          count={list.count}
          size={kPageSize}
          onMove={move}
        />
      )}
      {selected !== null && (
        <AccountPanel
          key={selected}
          id={selected}
          onChanged={() => setChanges((n) => n + 1)}
          onClose={() => setSelected(null)}
        />
      )}
      <ServiceTrail />
    </Page>
  );
}
