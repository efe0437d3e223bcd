#!/usr/bin/env bash
# Sign-in protection rows of the load benchmark, called by scripts/bench with its MariaDB running:
# equal-time sign-in (medians of 200 sign-ins for unknown addresses and 200 for known ones with a
# wrong password), then credential stuffing beside real users: 64 connections signing in with
# wrong passwords over 10,000 accounts, from one client address and then from a new address per
# request, while 8 connections sign in correctly (64 accounts, each from its own address) and 16
# read /health. The service trusts
# 127.0.0.1 as a proxy, so X-Forwarded-For names each request's client.
#
#   BENCH_WORK  BENCH_DB_PORT  BENCH_DURATION   (set by scripts/bench; BENCH_WORK holds the
#   MariaDB folder "mariadb" and "service-account.json")   NORVO_BIN (default build/bench/bin/norvo)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$BENCH_WORK
duration=${BENCH_DURATION:-10s}
norvo_bin=${NORVO_BIN:-$root/build/bench/bin/norvo}

source scripts/lib/mariadb.sh
hash=$(python3 -W ignore -c '
import crypt
print(crypt.crypt("Password123", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024)))')
mariadb_sql "$work/mariadb" norvo <<SQL
DELETE FROM norvo_customers WHERE email LIKE 'user%@shop.test' OR email LIKE 'legit%@shop.test';
INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified, created_at,
  updated_at)
  SELECT CONCAT('user', seq, '@shop.test'), '$hash', 'U', 'Ser', 1, NOW(6), NOW(6)
  FROM seq_1_to_10000;
INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified, created_at,
  updated_at)
  SELECT CONCAT('legit', seq, '@shop.test'), '$hash', 'Le', 'Git', 1, NOW(6), NOW(6)
  FROM seq_1_to_64;
SQL

start() {  # start PORT: a fresh service with empty counters; sets norvo
  # Fresh counters (the tables exist once a service has upgraded this database).
  mariadb_sql "$work/mariadb" norvo -e "DELETE FROM norvo_auth_throttle; DELETE FROM norvo_known_clients" \
    2>/dev/null || true
  local dir=$work/throttle
  mkdir -p "$dir"
  (cd "$dir" && exec env -i PATH="$PATH" SERVER_HOST=127.0.0.1 SERVER_PORT="$1" DB_HOST=127.0.0.1 \
      DB_PORT="$BENCH_DB_PORT" DB_USER=root DB_NAME=norvo AUTH_JWT_SECRET=bench-secret \
      AUTH_JWT_EXPIRATION=3600 AUTH_REFRESH_EXPIRATION=3600 EMAIL_ENABLED=false \
      SERVER_TRUSTED_PROXIES=127.0.0.1 \
      GOOGLE_APPLICATION_CREDENTIALS="$work/service-account.json" "$norvo_bin" \
      >/dev/null 2>"$dir/norvo.log") &
  norvo=$!
  for _ in $(seq 100); do curl -fs "http://127.0.0.1:$1/health" >/dev/null && return; sleep 0.1; done
  echo "norvo did not start" >&2; exit 1
}
stop() { kill "$norvo" 2>/dev/null || true; wait "$norvo" 2>/dev/null || true; }
trap stop EXIT

rate() { awk '/Requests\/sec/ {print $2}' <<<"$1"; }
p99() { awk '$1 == "99%" {print $2}' <<<"$1"; }
statuses() { awk '/^statuses/ {print $2}' <<<"$1"; }
sign_ins() {  # sign_ins PORT CONNECTIONS MODE CLIENT [DURATION]
  WRK_MODE=$3 WRK_CLIENT=$4 wrk -t2 -c"$2" -d"${5:-$duration}" --latency -s bench/load/stuffing.lua \
    "http://127.0.0.1:$1"
}

port=$(free_port)
start "$port"
read -r unknown_ms known_ms ratio <<<"$(python3 bench/load/equal_time.py "$port" 200)"
stop

# Each row beside the same /health load; the first without an attack.
rows=()
for attack in none 203.0.113.1 spread; do
  port=$(free_port)
  start "$port"
  attacker=
  if [[ $attack != none ]]; then
    # The attack starts first and ends last, so the real sign-ins meet it throughout.
    sign_ins "$port" 64 attack "$attack" "$((${duration%s} + 2))s" >"$work/attack.out" &
    attacker=$!
    sleep 1
  fi
  sign_ins "$port" 8 legit - >"$work/legit.out" &
  legit_pid=$!
  health=$(wrk -t2 -c16 -d"$duration" --latency "http://127.0.0.1:$port/health")
  wait "$legit_pid" $attacker
  legit=$(<"$work/legit.out")
  attack_out=
  [[ -n $attacker ]] && attack_out=$(<"$work/attack.out")
  stop
  rows+=("$attack|$(rate "$attack_out")|$(statuses "$attack_out")|$(rate "$legit")|$(p99 "$legit")|$(statuses "$legit")|$(p99 "$health")")
done

alone_rate=$(cut -d'|' -f4 <<<"${rows[0]}")
echo
echo "Sign-in protection: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo
echo "Equal time (200 each, one client address per sign-in): unknown address $unknown_ms ms, known address with a wrong password $known_ms ms (median); ratio $ratio"
echo
echo "| Credential stuffing ($duration, wrk -t2), 16 conn. on /health throughout | Attack req/s | Attack replies | Real sign-ins/s (8 conn.) | Ratio to no attack | p99 | Real replies | /health p99 |"
echo "|---|---|---|---|---|---|---|---|"
for row in "${rows[@]}"; do
  IFS='|' read -r who a_rate a_st l_rate l_p99 l_st h_p99 <<<"$row"
  case $who in
    none) label="no attack" ;;
    spread) label="64 conn., a new address per request" ;;
    *) label="64 conn. from one address" ;;
  esac
  echo "| $label | $a_rate | $a_st | $l_rate | $(python3 -c "print(f'{$l_rate / $alone_rate:.2f}')") | $l_p99 | $l_st | $h_p99 |"
done
