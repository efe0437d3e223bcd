#!/usr/bin/env bash
# Statement rows of the load benchmark (never run by CI): three routes that each run a few
# statements, side by side with mariadb-slap running those same statements against the same
# MariaDB, in one run on the same cores, at 64 and 1,024 connections; prints each route's ratio to
# its statements' rate and its 1,024-connection rate against its 64-connection one.
#
# The statements are not copied from the code: each route is asked once with MariaDB's general
# log on, and the statements it ran (values filled in) are what mariadb-slap repeats, so the pair
# stays like for like as the code changes.
#
#   bench/load/statements.sh [NORVO_BINARY]   default build/bench/bin/norvo
#   BENCH_DURATION (default 10s) each wrk run; BENCH_THREADS (default 8) wrk's threads;
#   BENCH_SHORT=1 a quick try: 2 s runs and 100,000 statements per mariadb-slap row.
#   BENCH_COUNT=N instead of rates, the system calls per request of each route over N requests.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
binary=$(realpath "${1:-$root/build/bench/bin/norvo}")
duration=${BENCH_DURATION:-10s}
threads=${BENCH_THREADS:-8}
slap_queries=400000
if [[ ${BENCH_SHORT:-0} == 1 ]]; then duration=2s; slap_queries=100000; fi
ulimit -n "$(ulimit -Hn)"
work=$root/build/bench-statements
rm -rf "$work" && mkdir -p "$work"

source scripts/lib/mariadb.sh
source scripts/lib/service_account.sh
source bench/load/lib.sh
bench_own_db
sql -e "SET GLOBAL max_connections = 2200"
hash=$(python3 -W ignore -c '
import crypt
print(crypt.crypt("Password123", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024)))')
sql -e "INSERT INTO norvo_customers (email, password, first_name, last_name, role, email_verified,
  created_at, updated_at) VALUES ('bench@shop.test', '$hash', 'Bench', 'User', 'admin', 1, NOW(6),
  NOW(6))"

write_service_account "$work/service-account.json"
port=$(free_port)
svc=http://127.0.0.1:$port
start_norvo() {
  (cd "$work" && exec env -i PATH="$PATH" SERVER_HOST=127.0.0.1 SERVER_PORT="$port" \
      DB_HOST=127.0.0.1 DB_PORT="$db_port" DB_USER=root DB_NAME=norvo AUTH_JWT_SECRET=bench-secret \
      AUTH_JWT_EXPIRATION=3600 AUTH_REFRESH_EXPIRATION=3600 EMAIL_ENABLED=false \
      GOOGLE_APPLICATION_CREDENTIALS="$work/service-account.json" "$binary" \
      >/dev/null 2>>"$work/norvo.log") &
  norvo=$!
  bench_wait_health "$port" "$work/norvo.log"
}
# The general log shows a prepared statement's values only when it was on at the PREPARE, so the
# routes are asked of an instance started with it on; the load goes to a fresh one, which then
# prepares without the log's cost.
sql -e "SET GLOBAL general_log_file = '$work/start.log', log_output = 'FILE', general_log = 1"
start_norvo
token=$(bench_token "$port")
auth=(-H "Authorization: Bearer $token")
product="$svc/api/v1/restricted/product-description/get-product-description?productID=1&productShopID=1&productLangID=1"

# captured NAME URL [curl args...]: the statements one request of URL ran, one a line, in
# $work/NAME.sql; fails unless the request answered 200 and ran at least one statement.
captured() {
  local name=$1 url=$2 status; shift 2
  sql -e "SET GLOBAL general_log_file = '$work/$name.log'"
  status=$(curl -s -o /dev/null -w '%{http_code}' "$url" "$@")
  [[ $status == 200 ]] || { echo "$name answered $status" >&2; exit 1; }
  # Lines "TIME ID Execute|Query STATEMENT"; the log's own SET lines come from the socket client.
  python3 - "$work/$name.log" >"$work/$name.sql" <<'PY'
import re, sys
out = []
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r"^(?:\d{6}\s+[\d:]+\s+)?\s*\d+\s+(Execute|Query)\s+(.*)$", line.rstrip("\n"))
    if m and not re.match(r"(?i)set global|select @@|set names|set autocommit", m.group(2)):
        out.append(m.group(2))
print("\n".join(out))
PY
  [[ -s $work/$name.sql ]] || { echo "$name ran no statement" >&2; exit 1; }
}
captured langs "$svc/api/v1/langs"
captured me "$svc/api/v1/public/auth/me" "${auth[@]}"
captured product "$product" "${auth[@]}"
sql -e "SET GLOBAL general_log = 0"
kill "$norvo"; wait "$norvo" 2>/dev/null || true
start_norvo

# slap NAME CONNECTIONS: the route's statements, one set after another on each connection, as
# "sets/s"; a set is what one request runs.
slap() {
  local name=$1 c=$2 n per out secs
  n=$(wc -l <"$work/$name.sql")
  per=$((slap_queries / n / c)); ((per > 0)) || per=1
  out=$(mariadb-slap --no-defaults --host=127.0.0.1 --port="$db_port" --user=root \
    --create-schema=norvo --concurrency="$c" --iterations=1 --number-of-queries=$((per * n * c)) \
    --delimiter=$'\n' --query="$work/$name.sql" 2>&1) || { echo "$out" >&2; echo FAILED; return; }
  secs=$(awk '/Average number of seconds to run all queries/ {print $(NF-1)}' <<<"$out")
  awk -v s="$secs" -v q=$((per * c)) 'BEGIN { if (s > 0) printf "%.0f", q / s; else print "FAILED" }'
}
# route URL CONNECTIONS [wrk args...]: requests/s, or FAILED when any reply was not 200
route() {
  local url=$1 c=$2 out; shift 2
  out=$(WRK_EXPECT=200 wrk -t"$threads" -c"$c" -d"$duration" --timeout 30s -s bench/load/status.lua \
    "$@" "$url")
  if [[ $(awk '$1 == "unexpected" {print $2}' <<<"$out") != 0 ||
        $(awk '$1 == "socket_errors" {print $2}' <<<"$out") != 0 ]]; then
    echo FAILED; grep '^sample' <<<"$out" >&2 || true; return
  fi
  awk '/Requests\/sec/ {printf "%.0f", $2}' <<<"$out"
}
ratio() { [[ $1 =~ ^[0-9]+$ && $2 =~ ^[0-9]+$ ]] && bench_ratio "$1" "$2" || echo -; }

# route_args NAME: sets url and args, what a request of the route is
route_args() {
  case $1 in
    langs) url=$svc/api/v1/langs; args=() ;;
    me) url=$svc/api/v1/public/auth/me; args=("${auth[@]}") ;;
    product) url=$product; args=("${auth[@]}") ;;
  esac
}

if [[ -n ${BENCH_COUNT:-} ]]; then
  # System calls per request, which the machine's load does not change: BENCH_COUNT requests of
  # each route on 8 kept-alive connections, counted by perf over every thread of the service.
  echo
  echo "System calls per request of the service ($BENCH_COUNT requests on 8 connections):"
  echo
  for name in langs me product; do
    route_args "$name"
    headers=(); [[ ${#args[@]} -gt 0 ]] && headers=("${args[1]}")
    python3 bench/load/requests.py 127.0.0.1 "$port" "${url#"$svc"}" 8 800 "${headers[@]}" >/dev/null
    perf stat -x, -e 'syscalls:sys_enter_*' -p "$norvo" -o "$work/$name.perf" 2>/dev/null &
    perf_pid=$!
    sleep 2  # perf attaches to every thread before the first request
    python3 bench/load/requests.py 127.0.0.1 "$port" "${url#"$svc"}" 8 "$BENCH_COUNT" "${headers[@]}" \
      >"$work/$name.statuses" || { echo "$name: $(<"$work/$name.statuses")" >&2; exit 1; }
    kill -INT "$perf_pid"; wait "$perf_pid" || true
    python3 - "$work/$name.perf" "$BENCH_COUNT" "$name" <<'PY'
import sys
counts = {}
for line in open(sys.argv[1]):
    f = line.strip().split(",")
    if len(f) > 2 and f[2].startswith("syscalls:sys_enter_") and f[0].isdigit() and int(f[0]):
        counts[f[2][len("syscalls:sys_enter_"):]] = int(f[0])
n = int(sys.argv[2])
top = sorted(counts.items(), key=lambda kv: -kv[1])
print("%s: %.2f in all; %s" % (sys.argv[3], sum(counts.values()) / n,
      ", ".join("%s %.2f" % (k, v / n) for k, v in top if v / n >= 0.05)))
PY
  done
  exit 0
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
for name in langs me product; do
  route_args "$name"
  line=$name
  for c in 64 1024; do
    s=$(slap "$name" "$c")
    r=$(route "$url" "$c" "${args[@]}")
    echo "  $name at $c: mariadb-slap $s sets/s, route $r requests/s" >&2
    line+="|$s|$r"
  done
  rows+=("$line")
done

echo
echo "Statements against their routes: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load" \
  "average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg); wrk -t$threads $duration;" \
  "mariadb-slap about $slap_queries statements a row"
echo
echo "| Route | Statements a request | mariadb-slap 64 (sets/s) | Route 64 (requests/s) | Ratio 64 | mariadb-slap 1,024 | Route 1,024 | Ratio 1,024 | Route 1,024 / 64 |"
echo "|---|---|---|---|---|---|---|---|---|"
for line in "${rows[@]}"; do
  IFS='|' read -r name s64 r64 s1k r1k <<<"$line"
  echo "| $name | $(wc -l <"$work/$name.sql") | $s64 | $r64 | $(ratio "$r64" "$s64") | $s1k | $r1k |" \
    "$(ratio "$r1k" "$s1k") | $(ratio "$r1k" "$r64") |"
done
echo
echo "mariadb-slap's time includes opening its connections, which weighs most at 1,024."
echo
for name in langs me product; do
  echo "$name ran:"; sed 's/^/    /' "$work/$name.sql"
done
