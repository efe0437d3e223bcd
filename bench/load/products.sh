#!/usr/bin/env bash
# Product rows of the load benchmark (never run by CI), on their own MariaDB with 100,000 rows in
# ps_product_lang (shop 1, language 1, names "Mug N", descriptions of about 600 bytes):
#   - search latency by kind of q, without and with the search index of db/schema.sql;
#   - GET /health beside 30 clients saving large, deeply nested texts (bodies of 3.9 MB, and the
#     three XHTML fields at their columns' 65,535 bytes), against /health alone.
#
#   bench/load/products.sh [NORVO_BINARY]   default build/release/bin/norvo
#   BENCH_SECONDS (default 10) sets each load's length.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
binary=$(realpath "${1:-$root/build/release/bin/norvo}")
seconds=${BENCH_SECONDS:-10}
work=$root/build/bench-products
rm -rf "$work" && mkdir -p "$work"

source scripts/lib/mariadb.sh
source scripts/lib/service_account.sh
source bench/load/lib.sh
bench_own_db
sql <<'SQL'
SET SESSION max_recursive_iterations = 200000;
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, description, link_rewrite, name)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
SELECT i + 1000, 1, 1, REPEAT('<p>A product description of some length.</p>', 14),
       CONCAT('mug-', i), CONCAT(ELT(1 + i % 4, 'Mug ', 'Plate ', 'Bowl ', 'Cup '), i) FROM n;
ANALYZE TABLE ps_product_lang;
SQL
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

echo "Product rows: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), binary $binary"
search_status=$(curl -s -o /dev/null -w '%{http_code}' -H "Cookie: access_token=$token" \
  "http://127.0.0.1:$port/api/v1/restricted/product-description/search?productShopID=1&productLangID=1")
if [[ $search_status != 200 ]]; then
  echo
  echo "Search: not measured, the route answered $search_status"
else
echo
echo "Search, 100,000 rows, one connection, one request after another:"
echo "with the index norvo_product_search (id_shop, id_lang, id_product, name):"
python3 bench/load/search_latency.py 127.0.0.1 "$port" "$token" 50
sql -e "ALTER TABLE ps_product_lang DROP INDEX norvo_product_search"
echo "without it (the shop's table as shipped):"
python3 bench/load/search_latency.py 127.0.0.1 "$port" "$token" 5
sql -e "ALTER TABLE ps_product_lang ADD INDEX norvo_product_search (id_shop, id_lang, id_product, name)"
fi

echo
echo "GET /health at 4 clients for ${seconds} s (bench/load/probe.py):"
echo "  alone: $(python3 bench/load/probe.py 127.0.0.1 "$port" /health 4 "$seconds")"
for shape in whole columns; do
  python3 bench/load/large_saves.py 127.0.0.1 "$port" "$token" 30 "$seconds" "$shape" \
    >"$work/saves-$shape" &
  saves=$!
  sleep 1
  health=$(python3 bench/load/probe.py 127.0.0.1 "$port" /health 4 $((seconds - 2)))
  wait "$saves"
  echo "  beside 30 clients saving ($shape): $health; saves: $(<"$work/saves-$shape")"
done
