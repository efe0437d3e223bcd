#!/usr/bin/env bash
# Per-language marks of product texts (never run by CI), on their own MariaDB with 100,000
# products of shop 1 in three languages (English the source; Polish and German written by a job,
# every tenth English description edited since, so its translations are out of date; every
# twentieth product reviewed): latency of text-marks over pages of 50 products and of
# needing-attention pages of 50, one request after another on one connection.
#
#   bench/load/text_marks.sh [NORVO_BINARY]   default build/release/bin/norvo
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
binary=$(realpath "${1:-$root/build/release/bin/norvo}")
work=$root/build/bench-text-marks
rm -rf "$work" && mkdir -p "$work"

source scripts/lib/mariadb.sh
source scripts/lib/service_account.sh
source bench/load/lib.sh
db_port=$(free_port)
norvo=
cleanup() {
  [[ -n $norvo ]] && kill "$norvo" 2>/dev/null || true
  mariadb_stop "$work/mariadb" 2>/dev/null || true
}
trap cleanup EXIT
mariadb_start "$work/mariadb" "$db_port"
sql() { mariadb_sql "$work/mariadb" norvo "$@"; }
mariadb_create_norvo "$work/mariadb" db/seed.sql
hash=$(python3 -W ignore -c '
import crypt
print(crypt.crypt("Password123", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024)))')
sql -e "INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified,
  created_at, updated_at) VALUES ('bench@shop.test', '$hash', 'Bench', 'User', 1, NOW(6), NOW(6))"

write_service_account "$work/service-account.json"
port=$(free_port)
(cd "$work" && exec env -i PATH="$PATH" SERVER_HOST=127.0.0.1 SERVER_PORT="$port" \
    DB_HOST=127.0.0.1 DB_PORT="$db_port" DB_USER=root DB_NAME=norvo AUTH_JWT_SECRET=bench-secret \
    AUTH_JWT_EXPIRATION=3600 AUTH_REFRESH_EXPIRATION=3600 EMAIL_ENABLED=false \
    GOOGLE_APPLICATION_CREDENTIALS="$work/service-account.json" "$binary" \
    >/dev/null 2>"$work/norvo.log") &
norvo=$!
for _ in $(seq 100); do curl -fs "http://127.0.0.1:$port/health" >/dev/null && break; sleep 0.1; done
token=$(bench_token "$port")

# The rows after the service made its tables; the provenance hashes the texts as the service
# does (SHA2 of the UTF-8 text).
fields="description description_short meta_description meta_title name available_now available_later usage"
sql <<'SQL'
SET SESSION max_recursive_iterations = 200000;
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, description, description_short,
  link_rewrite, meta_description, meta_title, name, available_now, available_later, `usage`)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000),
     l(lang) AS (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)
SELECT i + 1000, 1, lang, REPEAT(CONCAT('<p>Text ', lang, ' of some length.</p>'), 14),
       CONCAT('<p>Short ', lang, ' ', i, '</p>'), CONCAT('mug-', i), CONCAT('Meta ', lang, ' ', i),
       CONCAT('Title ', lang, ' ', i), CONCAT('Mug ', lang, ' ', i), 'In stock', 'Soon',
       CONCAT('<p>Use ', lang, '</p>') FROM n, l;
SQL
for f in $fields; do
  sql <<SQL
INSERT INTO norvo_text_provenance (id_shop, id_lang, id_product, field, origin, job_id,
  written_at, source_lang_id, source_hash, text_hash, reviewed_by, reviewed_at)
SELECT 1, t.id_lang, t.id_product, '$f', 'job', 1, NOW(6), 1, SHA2(COALESCE(s.\`$f\`, ''), 256),
       SHA2(COALESCE(t.\`$f\`, ''), 256), IF(t.id_product % 20 = 0, 1, NULL),
       IF(t.id_product % 20 = 0, NOW(6), NULL)
FROM ps_product_lang t JOIN ps_product_lang s ON s.id_product = t.id_product AND s.id_shop = 1
  AND s.id_lang = 1 WHERE t.id_shop = 1 AND t.id_lang IN (2, 3) AND t.id_product > 1000;
SQL
done
sql -e "UPDATE ps_product_lang SET description = CONCAT(description, '<p>new</p>')
  WHERE id_lang = 1 AND id_product % 10 = 0; ANALYZE TABLE ps_product_lang, norvo_text_provenance;"

echo "Text marks: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), binary $binary"
python3 - "$port" "$token" <<'PY'
import http.client, json, sys, time
port, token = int(sys.argv[1]), sys.argv[2]
conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
headers = {"Cookie": "access_token=" + token}
def timed(target):
    start = time.monotonic()
    conn.request("GET", target, headers=headers)
    r = conn.getresponse()
    data = r.read()
    if r.status != 200:
        sys.exit("%s answered %d: %s" % (target, r.status, data[:200]))
    return (time.monotonic() - start) * 1000, json.loads(data)
def report(name, times, items):
    times.sort()
    print("  %s: median_ms %.1f p99_ms %.1f (%d requests, %d items each)" %
          (name, times[len(times) // 2], times[int(len(times) * 0.99)], len(times), items))
base = "/api/v1/restricted/product-description"
times, items = [], 0
for page in range(200):
    first = 1001 + (page * 497) % 99950
    ms, body = timed("%s/text-marks?productShopID=1&productIDs=%s" %
                     (base, ",".join(str(i) for i in range(first, first + 50))))
    times.append(ms)
    items = body["count"]
report("text-marks, 50 products x 3 languages", times, items)
times, after = [], 0
for page in range(200):
    ms, body = timed("%s/needing-attention?productShopID=1&productLangID=2&limit=50&after=%d" %
                     (base, after))
    times.append(ms)
    after = body["items"][-1]["id_product"] if body["items"] else 0
report("needing-attention, pages of 50 in Polish", times, 50)
PY
