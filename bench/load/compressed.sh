#!/usr/bin/env bash
# The compressed entry page and script (the copies scripts/setup makes beside the build) through
# the service and through nginx's gzip_static from the same files, at 64 connections, one run
# each. Called by scripts/bench; also runs alone once scripts/bench has built the service:
#
#   bench/load/compressed.sh     (BENCH_DURATION, BENCH_THREADS; NORVO_BIN: another binary)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
duration=${BENCH_DURATION:-10s}
threads=${BENCH_THREADS:-8}
norvo_bin=${NORVO_BIN:-$root/build/bench/bin/norvo}
work=$(mktemp -d)
chmod a+rx "$work"  # nginx's workers read the files as another user
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

source scripts/lib/mariadb.sh  # free_port
source scripts/lib/service_account.sh
source bench/load/lib.sh
write_service_account "$work/service-account.json" >/dev/null
# The service's files as the package ships them; cp -a keeps the times, by which a copy that is
# older than its file would be refused.
mkdir -p "$work/service/assets"
cp -a assets/public "$work/service/assets/"
dist=$work/service/assets/public/dist
script=$(cd "$dist" && ls assets/index-*.js | head -n 1)
[[ -f $dist/index.html.gz && -f $dist/$script.br ]] || { echo "no copies: run scripts/setup" >&2; exit 1; }

bench_nginx_start "$dist"
port=$(free_port)
(cd "$work/service" && exec env -i PATH="$PATH" SERVER_HOST=127.0.0.1 SERVER_PORT="$port" \
    DB_HOST=127.0.0.1 DB_PORT=1 AUTH_JWT_SECRET=bench EMAIL_ENABLED=false \
    GOOGLE_APPLICATION_CREDENTIALS="$work/service-account.json" "$norvo_bin" \
    >/dev/null 2>"$work/norvo.log") &
pids+=($!)
bench_wait_health "$port" "$work/norvo.log"

# row LABEL URL CODING: adds "label|rps|Content-Encoding seen" to lines
lines=()
row() {
  local label=$1 url=$2 coding=$3 seen rate
  seen=$(curl -s -o /dev/null -D - -H "Accept-Encoding: $coding" "$url" | tr -d '\r' |
    awk -F': ' 'tolower($1) == "content-encoding" {print $2}')
  rate=$(bench_rate 200 "$url" -H "Accept-Encoding: $coding")
  echo "  $label: $rate/s (${seen:-none})" >&2
  lines+=("$label|$rate|${seen:-none}")
}
ngx=http://127.0.0.1:$nginx_port/static
svc=http://127.0.0.1:$port
row 'nginx, entry page, uncompressed' "$ngx/index.html" identity
row 'service, entry page `GET /`, uncompressed' "$svc/" identity
row 'nginx gzip_static, entry page' "$ngx/index.html" gzip
row 'service, entry page `GET /`' "$svc/" gzip
row 'service, entry page `GET /`, brotli' "$svc/" 'gzip, deflate, br'
row 'nginx gzip_static, script' "$ngx/$script" gzip
row 'service, script' "$svc/$script" gzip
row 'service, script, brotli' "$svc/$script" 'gzip, deflate, br'
rate_of() { for l in "${lines[@]}"; do [[ ${l%%|*} == "$1" ]] && cut -d'|' -f2 <<<"$l"; done; return 0; }
echo
echo "Compressed files, wrk -t$threads -c64 $duration, load average $(cut -d' ' -f1-3 /proc/loadavg):"
echo
echo "| Reply | Requests/s | Content-Encoding | Ratio to nginx (the same file and coding) |"
echo "|---|---|---|---|"
for l in "${lines[@]}"; do
  IFS='|' read -r label rate seen <<<"$l"
  base=$(rate_of 'nginx gzip_static, entry page')
  [[ $label == *uncompressed* ]] && base=$(rate_of 'nginx, entry page, uncompressed')
  [[ $label == *script* ]] && base=$(rate_of 'nginx gzip_static, script')
  ratio=FAILED
  [[ $rate != FAILED && $base != FAILED ]] && ratio=$(bench_ratio "$rate" "$base")
  echo "| $label | $rate | $seen | $ratio |"
done
