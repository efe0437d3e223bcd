import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { AdminFilter, AdminUser, Paged } from '../../api/types';
import { roleName } from '../../i18n/show';
import { t } from '../../i18n/texts';
import { address } from '../../router/address';
import { Link } from '../../router/Link';
import { user } from '../../session/session';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Page } from '../../ui/Page';
import { Pager } from '../../ui/Pager';
import { ScrollBox } from '../../ui/ScrollBox';
import { refreshWaiting } from '../../ui/WaitingCount';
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
  const [chosen, setChosen] = useState<Set<number>>(new Set());
  const [approving, setApproving] = useState(false);
  const [outcome, setOutcome] = useState<string | null>(null);
  const outcomeRef = useRef<HTMLDivElement>(null);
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
  // A filter applies as soon as it is chosen.
  const chooseFilter = (f: AdminFilter) => {
    setFilter(f);
    setQuery({ search, filter: f, offset: 0 });
  };
  const toggle = (id: number) =>
    setChosen((c) => {
      const next = new Set(c);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  // Approves the accounts one by one (each its own audited action and e-mail), then says how it
  // went where the focus is.
  const approve = async (ids: number[]) => {
    if (approving || ids.length === 0) return;
    setApproving(true);
    let done = 0;
    let failure: string | null = null;
    for (const id of ids) {
      const reply = await api.adminAction('approve', id);
      if (reply.ok) done++;
      else failure ??= errorText(reply.error);
    }
    setApproving(false);
    setChosen(new Set());
    setOutcome(failure ?? t('admin.approved_count', done));
    setChanges((n) => n + 1);
    void refreshWaiting();
  };
  useEffect(() => {
    if (outcome !== null) outcomeRef.current?.focus();
  }, [outcome]);
  const waitingIds = list?.items.filter((a) => !a.approved).map((a) => a.id) ?? [];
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
            onChange={(e) => chooseFilter(e.currentTarget.value as AdminFilter)}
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
      {outcome !== null && (
        <div ref={outcomeRef} tabIndex={-1} class="alert alert--success" role="status">
          {outcome}
        </div>
      )}
      {waitingIds.length > 0 && (
        <div class="actions">
          <button
            type="button"
            class="button button--primary"
            disabled={chosen.size === 0 || approving}
            onClick={() => void approve([...chosen])}
          >
            {t('admin.approve_selected', chosen.size)}
          </button>
        </div>
      )}
      {list && list.items.length === 0 && <p>{t('admin.none')}</p>}
      {list && list.items.length > 0 && (
        <ScrollBox label={t('admin.showing', first, last, list.count)}>
          <table class="table">
            <caption>{t('admin.showing', first, last, list.count)}</caption>
            <thead>
              <tr>
                <td />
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
                  <td>
                    {!a.approved && (
                      <input
                        type="checkbox"
                        aria-label={t('admin.select_of', a.email)}
                        checked={chosen.has(a.id)}
                        onChange={() => toggle(a.id)}
                      />
                    )}
                  </td>
                  <th scope="row">{fullName(a)}</th>
                  <td>{a.email}</td>
                  <td>{roleName(a.role)}</td>
                  <td>{statusText(a)}</td>
                  <td>{shortTime(a.created_at)}</td>
                  <td class="row-actions">
                    {!a.approved && (
                      <button
                        type="button"
                        class="button button--primary button--small"
                        aria-label={t('admin.approve_of', a.email)}
                        disabled={approving}
                        onClick={() => void approve([a.id])}
                      >
                        {t('admin.approve')}
                      </button>
                    )}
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
        </ScrollBox>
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
