import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api/client';
import type { AuditEntry, Paged } from '../../api/types';
import { t } from '../../i18n/texts';
import { Alert } from '../../ui/Alert';
import { errorText } from '../../ui/errors';
import { Pager } from '../../ui/Pager';
import { AuditTable } from './AuditTable';

const kPageSize = 20;

// What administrators did to the whole service (the translation memory cleared, the catalogue
// reloaded): the audit rows that name no account, newest first.
export function ServiceTrail() {
  const [offset, setOffset] = useState(0);
  const [trail, setTrail] = useState<Paged<AuditEntry> | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void api.adminServiceTrail(offset, kPageSize).then((reply) => {
      if (!live) return;
      setError(reply.ok ? null : errorText(reply.error));
      if (reply.ok) setTrail(reply.data);
    });
    return () => {
      live = false;
    };
  }, [offset]);

  return (
    <section class="panel" aria-labelledby="service-trail-heading">
      <h2 id="service-trail-heading">{t('admin.service_trail')}</h2>
      {error && <Alert kind="error">{error}</Alert>}
      {trail && trail.items.length === 0 && <p>{t('admin.service_trail_empty')}</p>}
      {trail && trail.items.length > 0 && <AuditTable label={t('admin.service_trail')} items={trail.items} />}
      {trail && (
        <Pager
          label={t('admin.service_trail_paging')}
          offset={offset}
          shown={trail.items.length}
          count={trail.count}
          size={kPageSize}
          onMove={setOffset}
        />
      )}
    </section>
  );
}
