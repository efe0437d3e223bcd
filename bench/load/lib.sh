# Pieces the wrk benchmarks share (sourced; the caller sets `work`, `threads`, `duration` and an
# array `pids` its clean-up kills).

# nginx serving bench/load/nginx.conf's fixed reply from ROOT; sets nginx_port.
bench_nginx_start() {  # bench_nginx_start ROOT
  nginx_port=$(free_port)
  mkdir -p "$work/nginx"
  sed -e "s|PREFIX|$work/nginx|g" -e "s|PORT|$nginx_port|g" -e "s|ROOT|$1|g" \
    bench/load/nginx.conf >"$work/nginx/nginx.conf"
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>/dev/null &
  pids+=($!)
  sleep 0.5
}

# Waits for an instance's /health; prints its log and fails when it never answers.
bench_wait_health() {  # bench_wait_health PORT LOG
  for _ in $(seq 200); do curl -fs "http://127.0.0.1:$1/health" >/dev/null && return; sleep 0.05; done
  echo "norvo did not start" >&2; cat "$2" >&2; exit 1
}

# An access token of the account bench@shop.test (password Password123), signed in on PORT.
bench_token() {  # bench_token PORT
  curl -fs -H 'Content-Type: application/json' \
    -d '{"email":"bench@shop.test","password":"Password123"}' \
    "http://127.0.0.1:$1/api/v1/public/auth/login" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["access_token"])'
}

# Requests/s of one wrk run, or FAILED when any reply had another status or a socket failed.
bench_rate() {  # bench_rate EXPECT URL [wrk args...]
  local expect=$1 url=$2 out; shift 2
  out=$(WRK_EXPECT=$expect wrk -t"$threads" -c64 -d"$duration" --latency -s bench/load/status.lua "$@" "$url")
  if [[ $(awk '$1 == "unexpected" {print $2}' <<<"$out") != 0 ||
        $(awk '$1 == "socket_errors" {print $2}' <<<"$out") != 0 ]]; then
    echo FAILED; return
  fi
  awk '/Requests\/sec/ {printf "%.0f", $2}' <<<"$out"
}

bench_median() { tr ' ' '\n' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
bench_ratio() { awk -v x="$1" -v y="$2" 'BEGIN {printf "%.2f", x / y}'; }

# A MariaDB of the caller's own in $work/mariadb with the schema and the seed, stopped (with the
# service in $norvo, once set) when the script exits; sets db_port and defines sql.
bench_own_db() {
  db_port=$(free_port)
  norvo=
  trap 'if [[ -n $norvo ]]; then kill "$norvo" 2>/dev/null || true; fi
        mariadb_stop "$work/mariadb" 2>/dev/null || true' EXIT
  mariadb_start "$work/mariadb" "$db_port"
  sql() { mariadb_sql "$work/mariadb" norvo "$@"; }
  mariadb_create_norvo "$work/mariadb" db/seed.sql
}
