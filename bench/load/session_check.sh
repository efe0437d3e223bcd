#!/usr/bin/env bash
# GET /api/v1/public/auth/me with and without the session check (never run by CI): this build's
# binary, whose authentication step reads the account and its token's session in one statement,
# beside a binary built from the commit before sessions (account read only), over one MariaDB,
# with nginx's fixed reply as the yardstick; measured in turns with the same client (which goes
# first alternates), each row's median printed. Every reply's status is checked.
#
#   bench/load/session_check.sh BINARY BASE_BINARY [ROUNDS]   (BENCH_DURATION, BENCH_THREADS)
#
# Pin it with taskset; the services' loops follow the cores they are given.
set -euo pipefail
cd "$(dirname "$0")/../.."
binary=$(realpath "$1")
base=$(realpath "$2")
rounds=${3:-5}
duration=${BENCH_DURATION:-10s}
threads=${BENCH_THREADS:-2}

PATH=$PATH:/usr/sbin
source scripts/lib/mariadb.sh
source scripts/lib/service_account.sh
source bench/load/lib.sh
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  mariadb_stop "$work/mariadb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
write_service_account "$work/service-account.json" >/dev/null

db_port=$(free_port)
mariadb_start "$work/mariadb" "$db_port"
mariadb_create_norvo "$work/mariadb" db/seed.sql
hash=$(python3 -W ignore -c '
import crypt
print(crypt.crypt("Password123", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=16)))')
mariadb_sql "$work/mariadb" norvo <<SQL
INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified, created_at,
  updated_at) VALUES ('bench@shop.test', '$hash', 'Bench', 'User', 1, NOW(6), NOW(6));
SQL

start_norvo() {  # start_norvo BINARY PORT
  local bin=$1 port=$2
  mkdir -p "$work/$port"
  (cd "$work/$port" && exec env -i PATH="$PATH" SERVER_HOST=127.0.0.1 SERVER_PORT="$port" \
      DB_HOST=127.0.0.1 DB_PORT="$db_port" DB_USER=root DB_NAME=norvo \
      AUTH_JWT_SECRET=bench-secret AUTH_JWT_EXPIRATION=3600 AUTH_REFRESH_EXPIRATION=3600 \
      EMAIL_ENABLED=false GOOGLE_APPLICATION_CREDENTIALS="$work/service-account.json" \
      "$bin" >/dev/null 2>"$work/norvo-$port.log") &
  pids+=($!)
  bench_wait_health "$port" "$work/norvo-$port.log"
}

# The base binary first, so the tables are this build's when the second one starts (an instance
# leaves a database of a newer version as it is).
without=$(free_port); start_norvo "$base" "$without"
with=$(free_port); start_norvo "$binary" "$with"
token_without=$(bench_token "$without"); token_with=$(bench_token "$with")
bench_nginx_start "$work"
rate() { bench_rate 200 "$@"; }  # rate URL [wrk args...]
me_without() { rate "http://127.0.0.1:$without/api/v1/public/auth/me" -H "Authorization: Bearer $token_without"; }
me_with() { rate "http://127.0.0.1:$with/api/v1/public/auth/me" -H "Authorization: Bearer $token_with"; }

nginx_rates=() without_rates=() with_rates=()
for ((i = 1; i <= rounds; i++)); do
  nginx_rates+=("$(rate "http://127.0.0.1:$nginx_port/")")
  if ((i % 2)); then
    without_rates+=("$(me_without)"); with_rates+=("$(me_with)")
  else
    with_rates+=("$(me_with)"); without_rates+=("$(me_without)")
  fi
  echo "  round $i: nginx ${nginx_rates[-1]}, without ${without_rates[-1]}, with ${with_rates[-1]}" >&2
done
n=$(bench_median <<<"${nginx_rates[*]}"); a=$(bench_median <<<"${without_rates[*]}"); b=$(bench_median <<<"${with_rates[*]}")
echo "| GET /me (wrk -t$threads -c64, $duration, median of $rounds) | Requests/s | Ratio to nginx |"
echo "|---|---|---|"
echo "| nginx, fixed 200 | $n | 1.00 |"
echo "| without the session check (commit before sessions) | $a | $(bench_ratio "$a" "$n") |"
echo "| with the session check | $b | $(bench_ratio "$b" "$n") |"
echo
echo "with / without: $(awk -v x="$b" -v y="$a" 'BEGIN {printf "%.3f", x / y}')"
