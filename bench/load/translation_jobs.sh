#!/usr/bin/env bash
# Translation jobs under load (never run by CI), on their own MariaDB with 1,000 products of
# about 2 kB of mark-up each, through the fake Cloud Translation answering every call after
# 50 ms: products per second at 1, 4 and 16 in flight beside the bound in-flight / latency, with
# the fake's own rate at the same concurrency (a client calling it directly) as the yardstick;
# the service's RSS sampled while each job runs; and a second identical job.
#
#   bench/load/translation_jobs.sh [BUILD_DIR]   default build/release
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath "${1:-$root/build/release}")
binary=$build/bin/norvo
fake=$build/bin/norvo_fake_translate
work=$root/build/bench-translation-jobs
rm -rf "$work" && mkdir -p "$work"
products=1000
latency_ms=50

source scripts/lib/mariadb.sh
source bench/load/lib.sh
db_port=$(free_port)
norvo= fake_pid=
cleanup() {
  [[ -n $norvo ]] && kill "$norvo" 2>/dev/null || true
  [[ -n $fake_pid ]] && kill "$fake_pid" 2>/dev/null || true
  mariadb_stop "$work/mariadb" 2>/dev/null || true
}
trap cleanup EXIT
mariadb_start "$work/mariadb" "$db_port"
sql() { mariadb_sql "$work/mariadb" norvo "$@"; }
mariadb_create_norvo "$work/mariadb"
sql <<SQL
INSERT INTO norvo_language (id, created_at, name, iso_code, lang_code, date_format,
  date_format_short, is_default, active, flag) VALUES
  (1, NOW(6), 'English', 'en', 'en-us', 'm/d/Y', 'm/d', 1, 1, 'gb'),
  (2, NOW(6), 'Polski', 'pl', 'pl-pl', 'd.m.Y', 'd.m', 0, 1, 'pl'),
  (3, NOW(6), 'Deutsch', 'de', 'de-de', 'd.m.Y', 'd.m', 0, 1, 'de'),
  (4, NOW(6), 'Français', 'fr', 'fr-fr', 'd/m/Y', 'd/m', 0, 1, 'fr');
SET SESSION max_recursive_iterations = 10000;
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, description, description_short,
  link_rewrite, meta_description, meta_title, name, available_now, available_later, \`usage\`)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $products)
SELECT i, 1, 1,
  REPEAT(CONCAT('<p class="c">Product ', i, ' keeps <b>tea</b> warm for <a href="/x">hours</a>.</p>'), 24),
  CONCAT('<p>Short text of product ', i, '</p>'), CONCAT('product-', i),
  CONCAT('Meta of product ', i), CONCAT('Title ', i), CONCAT('Mug ', i), 'In stock', 'Soon',
  '<p>Wash by hand.</p>' FROM n;
SQL
echo "mark-up per product: $(sql -N -e "SELECT ROUND(AVG(LENGTH(description) + LENGTH(description_short) + LENGTH(\`usage\`))) FROM ps_product_lang") bytes"
hash=$(python3 -W ignore -c '
import crypt
print(crypt.crypt("Password123", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024)))')
sql -e "INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified,
  role, created_at, updated_at) VALUES ('bench@shop.test', '$hash', 'Bench', 'Admin', 1, 'admin',
  NOW(6), NOW(6))"

"$fake" -credentials "$work/service-account.json" -delay "${latency_ms}ms" >"$work/fake.out" 2>&1 &
fake_pid=$!
for _ in $(seq 100); do grep -q listening "$work/fake.out" 2>/dev/null && break; sleep 0.1; done
fake_url=$(sed -n 's/.*listening on //p' "$work/fake.out")

start_norvo() {  # start_norvo IN_FLIGHT
  port=$(free_port)
  (cd "$work" && exec env -i PATH="$PATH" SERVER_HOST=127.0.0.1 SERVER_PORT="$port" \
      DB_HOST=127.0.0.1 DB_PORT="$db_port" DB_USER=root DB_NAME=norvo AUTH_JWT_SECRET=bench-secret \
      AUTH_JWT_EXPIRATION=3600 AUTH_REFRESH_EXPIRATION=3600 EMAIL_ENABLED=false \
      GOOGLE_APPLICATION_CREDENTIALS="$work/service-account.json" GOOGLE_CLOUD_PROJECT_ID=bench \
      GOOGLE_TRANSLATE_BASE_URL="$fake_url" TRANSLATION_JOBS_IN_FLIGHT="$1" \
      TRANSLATION_JOBS_POLL=100ms TRANSLATE_MAX_IN_FLIGHT="$1" SERVER_TRANSLATE_THREADS="$1" \
      "$binary" >/dev/null 2>"$work/norvo.log") &
  norvo=$!
  for _ in $(seq 100); do curl -fs "http://127.0.0.1:$port/health" >/dev/null && break; sleep 0.1; done
  token=$(bench_token "$port")
}
stop_norvo() { kill "$norvo"; wait "$norvo" 2>/dev/null || true; norvo=; }

echo "Translation jobs: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), binary $binary"
echo "$products products, the fake answering after ${latency_ms} ms"
for n in 1 4 16; do
  yardstick=$(python3 bench/load/fake_rate.py "$fake_url" "$work/service-account.json" "$n" 5)
  start_norvo "$n"
  lang=$((n == 1 ? 2 : n == 4 ? 3 : 4))
  result=$(python3 bench/load/translation_job.py 127.0.0.1 "$port" "$token" "$lang" "$products" "$norvo")
  bound=$(python3 -c "print(f'{$n * 1000 / $latency_ms:.0f}')")
  echo "  in flight $n: $result; bound $bound/s; the fake alone at $n clients: $yardstick"
  if [[ $n == 16 ]]; then
    sql -e "DELETE FROM ps_product_lang WHERE id_lang = 4"
    echo "  the same job again (target texts removed): $(python3 bench/load/translation_job.py 127.0.0.1 "$port" "$token" 4 "$products" "$norvo")"
  fi
  stop_norvo
done
