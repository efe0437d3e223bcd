#!/usr/bin/env bash
# GET /health with metrics off and on (never run by CI), against nginx's fixed reply as the
# yardstick: two instances of the same binary side by side, the second with METRICS_PORT set,
# measured in turns with the same client (which goes first alternates), each row's median printed.
#
#   bench/load/metrics_overhead.sh BINARY [ROUNDS]   (BENCH_DURATION, BENCH_THREADS as scripts/bench)
#
# Pin it with taskset; the service's loops follow the cores it is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
binary=$(realpath "$1")
rounds=${2:-3}
duration=${BENCH_DURATION:-10s}
threads=${BENCH_THREADS:-2}

PATH=$PATH:/usr/sbin
source scripts/lib/mariadb.sh  # free_port
source scripts/lib/service_account.sh
source bench/load/lib.sh
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
write_service_account "$work/service-account.json" >/dev/null

start_norvo() {  # start_norvo PORT [VAR=VALUE...]
  local port=$1; shift
  (cd "$work" && exec env -i PATH="$PATH" SERVER_HOST=127.0.0.1 SERVER_PORT="$port" \
      DB_HOST=127.0.0.1 DB_PORT=1 GOOGLE_APPLICATION_CREDENTIALS="$work/service-account.json" "$@" \
      "$binary" >"$work/norvo-$port.requests.log" 2>"$work/norvo-$port.log") &
  pids+=($!)
  bench_wait_health "$port" "$work/norvo-$port.log"
}

off=$(free_port); start_norvo "$off"
on=$(free_port); scrape=$(free_port); start_norvo "$on" METRICS_PORT="$scrape"
bench_nginx_start "$work"
rate() { bench_rate "${2:-200}" "$1"; }  # rate URL [EXPECT]

nginx_rates=() off_rates=() on_rates=()
for ((i = 1; i <= rounds; i++)); do
  nginx_rates+=("$(rate "http://127.0.0.1:$nginx_port/")")
  # Turns alternate which instance goes first, so a drift in the machine's load favours neither.
  if ((i % 2)); then
    off_rates+=("$(rate "http://127.0.0.1:$off/health")")
    on_rates+=("$(rate "http://127.0.0.1:$on/health")")
  else
    on_rates+=("$(rate "http://127.0.0.1:$on/health")")
    off_rates+=("$(rate "http://127.0.0.1:$off/health")")
  fi
  echo "  round $i: nginx ${nginx_rates[-1]}, off ${off_rates[-1]}, on ${on_rates[-1]}" >&2
done
n=$(bench_median <<<"${nginx_rates[*]}"); a=$(bench_median <<<"${off_rates[*]}"); b=$(bench_median <<<"${on_rates[*]}")
counted=$(curl -fs "http://127.0.0.1:$scrape/metrics" |
  awk '/^norvo_http_requests_total\{route="\/health",method="GET",status="2xx"\}/ {print $2}')
echo "| GET /health (wrk -t$threads -c64, $duration, median of $rounds) | Requests/s | Ratio to nginx |"
echo "|---|---|---|"
echo "| nginx, fixed 200 | $n | 1.00 |"
echo "| metrics off | $a | $(bench_ratio "$a" "$n") |"
echo "| metrics on (METRICS_PORT) | $b | $(bench_ratio "$b" "$n") |"
echo
echo "on / off: $(awk -v x="$b" -v y="$a" 'BEGIN {printf "%.3f", x / y}'); the metrics instance counted $counted GET /health replies"
