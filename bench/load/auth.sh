#!/usr/bin/env bash
# Account rows of the load benchmark, called by scripts/bench with its MariaDB and nginx running:
# sign-ins per second at 64 connections against the bcrypt bound (CPU pool threads / time of one
# cost-10 hash, both measured in this run), GET /health at 16 connections while sign-ins saturate
# the pool, and GET /api/v1/public/auth/me with a valid token at 64 connections beside nginx.
#
#   BENCH_WORK  BENCH_DB_PORT  BENCH_NGINX_PORT  BENCH_DURATION   (set by scripts/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$BENCH_WORK
duration=${BENCH_DURATION:-10s}
cmake --build "$root/build/bench" -j "$(nproc)" --target bench_bcrypt >/dev/null

source scripts/lib/mariadb.sh
source bench/load/lib.sh
hash=$(python3 -W ignore -c '
import crypt
print(crypt.crypt("Password123", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024)))')
mariadb_sql "$work/mariadb" norvo <<SQL
DELETE FROM norvo_customers WHERE email = 'bench@shop.test';
INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified, created_at,
  updated_at) VALUES ('bench@shop.test', '$hash', 'Bench', 'User', 1, NOW(6), NOW(6));
SQL

dir=$work/auth
mkdir -p "$dir"
port=$(free_port)
(cd "$dir" && exec env -i PATH="$PATH" SERVER_HOST=127.0.0.1 SERVER_PORT="$port" DB_HOST=127.0.0.1 \
    DB_PORT="$BENCH_DB_PORT" DB_USER=root DB_NAME=norvo AUTH_JWT_SECRET=bench-secret \
    AUTH_JWT_EXPIRATION=3600 AUTH_REFRESH_EXPIRATION=3600 EMAIL_ENABLED=false \
    GOOGLE_APPLICATION_CREDENTIALS="$work/service-account.json" "$root/build/bench/bin/norvo" \
    >/dev/null 2>"$dir/norvo.log") &
norvo=$!
trap 'kill $norvo 2>/dev/null || true' EXIT
for _ in $(seq 100); do curl -fs "http://127.0.0.1:$port/health" >/dev/null && break; sleep 0.1; done

wrk_row() {  # wrk_row CONNECTIONS URL [wrk args...]: "rps|p99|non-2xx"
  local c=$1 url=$2; shift 2
  local out
  out=$(wrk -t2 -c"$c" -d"$duration" --latency "$@" "$url")
  echo "$(awk '/Requests\/sec/ {print $2}' <<<"$out")|$(awk '$1 == "99%" {print $2}' <<<"$out")|$(awk '/Non-2xx/ {print $5}' <<<"$out")"
}

read -r threads_kv hash_kv <<<"$("$root/build/bench/bench/auth/bench_bcrypt")"
threads=${threads_kv#cpu_threads=}
hash_ms=${hash_kv#hash_ms=}

health_alone=$(wrk_row 16 "http://127.0.0.1:$port/health")
login=$(wrk_row 64 "http://127.0.0.1:$port" -s bench/load/login.lua)
# /health while sign-ins keep every CPU pool thread busy.
wrk -t2 -c64 -d"$duration" -s bench/load/login.lua "http://127.0.0.1:$port" >/dev/null &
background=$!
sleep 1
health=$(wrk_row 16 "http://127.0.0.1:$port/health")
wait $background

token=$(bench_token "$port")
nginx=$(wrk_row 64 "http://127.0.0.1:$BENCH_NGINX_PORT/")
me=$(wrk_row 64 "http://127.0.0.1:$port/api/v1/public/auth/me" -H "Authorization: Bearer $token")

IFS='|' read -r login_rps login_p99 login_bad <<<"$login"
IFS='|' read -r health_rps health_p99 health_bad <<<"$health"
IFS='|' read -r alone_rps alone_p99 _ <<<"$health_alone"
IFS='|' read -r nginx_rps nginx_p99 _ <<<"$nginx"
IFS='|' read -r me_rps me_p99 me_bad <<<"$me"
bound=$(python3 -c "print(f'{$threads / ($hash_ms / 1000):.0f}')")
echo
echo "Accounts: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; CPU pool $threads threads, one cost-10 bcrypt check $hash_ms ms, bound $bound sign-ins/s"
echo
echo "| Accounts ($duration, wrk -t2) | Connections | Requests/s | p99 latency | Ratio | Non-2xx |"
echo "|---|---|---|---|---|---|"
echo "| POST /api/v1/public/auth/login | 64 | $login_rps | $login_p99 | $(python3 -c "print(f'{$login_rps / $bound:.2f}')") of the bcrypt bound | ${login_bad:-0} |"
echo "| GET /health alone (same run) | 16 | $alone_rps | $alone_p99 | | |"
echo "| GET /health while sign-ins saturate the pool | 16 | $health_rps | $health_p99 | | ${health_bad:-0} |"
echo "| nginx, fixed 200 (same run) | 64 | $nginx_rps | $nginx_p99 | 1.00 | |"
echo "| GET /api/v1/public/auth/me, valid token | 64 | $me_rps | $me_p99 | $(python3 -c "print(f'{$me_rps / $nginx_rps:.2f}')") of nginx | ${me_bad:-0} |"
