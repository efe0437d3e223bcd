#!/usr/bin/env bash
# The Debian package, as an operator gets it: unpacked into a temporary folder (nothing is
# installed on this machine), its systemd unit checked (with systemd-analyze verify where it is
# present), the unit's command line run from there with the unit's environment and the example
# environment file, against a database of its own on the test server; then /health, /ready and a
# file of the data directory must answer, -version must give the build-time values, and SIGTERM
# must end it cleanly; a sign-up must wait for approval until -grant-admin, run as the first-start
# steps say, makes its account an administrator.
#
#   package_test.sh SOURCE_DIR   (NORVO_PACKAGE_DEB: a package already built; else scripts/package)
set -euo pipefail
source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=${NORVO_PACKAGE_DEB:-}
[[ -n $deb && -f $deb ]] || deb=$("$source_dir/scripts/package" | tail -n 1)
[[ -f $deb ]] || fail "no package: $deb"

work=$(mktemp -d)
pid=
database=norvo_package_$$
sql() {
  mariadb --no-defaults -h "$NORVO_TEST_DB_HOST" -P "$NORVO_TEST_DB_PORT" -u "$NORVO_TEST_DB_USER" \
    ${NORVO_TEST_DB_PASSWORD:+-p"$NORVO_TEST_DB_PASSWORD"} "$@"
}
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
  sql -e "DROP DATABASE IF EXISTS $database" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -f "$deb" Depends | grep -q libmariadb || fail "Depends lacks the MariaDB client library"

unit=$root/usr/lib/systemd/system/norvo.service
[[ -f $unit ]] || fail "no unit at /usr/lib/systemd/system/norvo.service"
for line in 'Restart=on-failure' 'EnvironmentFile=/etc/norvo/norvo.env' 'DynamicUser=yes' \
    'WorkingDirectory=/var/lib/norvo' 'StateDirectory=norvo' 'NoNewPrivileges=yes' \
    'ProtectSystem=strict' 'PrivateTmp=yes'; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
for path in /etc/norvo/norvo.env /usr/share/norvo/assets/public/img/favicon.ico \
    /usr/share/doc/norvo/README.md; do
  [[ -f $root$path ]] || fail "the package lacks $path"
done
if command -v systemd-analyze >/dev/null; then
  # The unit's paths are checked inside the unpacked tree; the units it depends on
  # (sysinit.target, ...) are this machine's, copied beside it.
  systemd_root=$work/systemd-root
  cp -a "$root" "$systemd_root"
  cp -rn /usr/lib/systemd/system/. "$systemd_root/usr/lib/systemd/system/" 2>/dev/null || true
  systemd-analyze verify --root="$systemd_root" norvo.service >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "systemd-analyze verify"; }
  # A line it could not parse is only a warning there: any word about the unit fails the test.
  if grep -q 'norvo.service' "$work/verify.log"; then
    cat "$work/verify.log" >&2
    fail "systemd-analyze verify complained about the unit"
  fi
fi

# The unit's command line and its Environment= settings, paths moved into the unpacked tree.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
read -r -a command <<<"$exec_start"
command[0]=$root${command[0]}
unit_env=()
while IFS= read -r setting; do
  unit_env+=("${setting//=\/usr\//=$root/usr/}")
done < <(sed -n 's/^Environment=//p' "$unit" | grep -v '%d')

sql -e "CREATE DATABASE $database CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
sql "$database" <"$source_dir/db/schema.sql"
source "$source_dir/scripts/lib/service_account.sh"
write_service_account "$work/google-service-account.json" >/dev/null
source "$source_dir/scripts/lib/mariadb.sh"  # free_port
port=$(free_port)
metrics_port=$(free_port)
while [[ $metrics_port == "$port" ]]; do metrics_port=$(free_port); done
state=$work/var/lib/norvo
mkdir -p "$state"

# The example file as systemd would read it, then what this machine needs instead.
mapfile -t file_env < <(grep -E '^[A-Z_]+=' "$root/etc/norvo/norvo.env")
run_env=(PATH=/usr/bin:/bin "${unit_env[@]}" "${file_env[@]}"
    SERVER_PORT="$port" METRICS_PORT="$metrics_port" AUTH_JWT_SECRET="$(openssl rand -hex 32)"
    DB_HOST="$NORVO_TEST_DB_HOST" DB_PORT="$NORVO_TEST_DB_PORT" DB_USER="$NORVO_TEST_DB_USER"
    DB_PASSWORD="${NORVO_TEST_DB_PASSWORD:-}" DB_NAME="$database"
    GOOGLE_APPLICATION_CREDENTIALS="$work/google-service-account.json")
(cd "$state" && exec env -i "${run_env[@]}" \
    "${command[@]}" >"$work/stdout.log" 2>"$work/stderr.log") &
pid=$!

answered() {  # answered PATH STATUS: waits up to 30 s for that status
  local code
  for _ in $(seq 150); do
    code=$(curl -s -o "$work/body" -w '%{http_code}' "http://127.0.0.1:$port$1" || true)
    [[ $code == "$2" ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  cat "$work/stderr.log" >&2
  fail "$1 answered $code, not $2"
}
answered /health 200
grep -q '"status":"ok"' "$work/body" || fail "/health body: $(cat "$work/body")"
answered /ready 200
grep -q '"status":"ready"' "$work/body" || fail "/ready body: $(cat "$work/body")"
answered /favicon.ico 200
cmp -s "$work/body" "$root/usr/share/norvo/assets/public/img/favicon.ico" ||
  fail "/favicon.ico is not the packaged icon"
# The compressed copies made at build time ship beside their files and go out to a browser.
for copy in assets/public/img/favicon.ico.br assets/public/img/favicon.ico.gz \
    app/api/swagger/assets/swagger-ui-bundle.js.br app/api/swagger/assets/swagger-ui.css.gz; do
  [[ -f $root/usr/share/norvo/$copy ]] || fail "the package lacks $copy"
done
curl -s -H 'Accept-Encoding: br' -D "$work/headers" -o "$work/body" "http://127.0.0.1:$port/favicon.ico"
grep -qi '^content-encoding: br' "$work/headers" || fail "/favicon.ico not sent as brotli"
cmp -s "$work/body" "$root/usr/share/norvo/assets/public/img/favicon.ico.br" ||
  fail "/favicon.ico in brotli is not the packaged copy"
# Read whole before searching: grep -q stops at the first match, and under pipefail the curl it
# cut short would fail the check.
curl -fs -o "$work/metrics" "http://127.0.0.1:$metrics_port/metrics" || fail "metrics port: no reply"
grep -q '^norvo_http_requests_total' "$work/metrics" || fail "no metrics on the metrics port"
# JSON lines, as the example file asks.
head -n 1 "$work/stderr.log" | grep -q '^{"time":' || fail "not JSON: $(head -n 1 "$work/stderr.log")"

# The example file holds sign-ups for an administrator's approval, and its first-start step makes
# that administrator with -grant-admin over the same settings.
curl -fs -o "$work/body" -H 'Content-Type: application/json' \
  -d '{"email":"first@shop.test","password":"Password123","confirm_password":"Password123","first_name":"F","last_name":"S"}' \
  "http://127.0.0.1:$port/api/v1/public/auth/register" || fail "register: $(cat "$work/body")"
approved() {
  sql -N "$database" -e "SELECT CONCAT(c.role, ' ', a.approved) FROM norvo_customers c JOIN \
    norvo_account_approvals a ON a.customer_id = c.id WHERE c.email = 'first@shop.test'"
}
[[ $(approved) == "user 0" ]] || fail "a sign-up is not held for approval: $(approved)"
sql "$database" -e "UPDATE norvo_customers SET email_verified = 1 WHERE email = 'first@shop.test'"
(cd "$state" && env -i "${run_env[@]}" "${command[@]}" -grant-admin first@shop.test) \
  >"$work/grant.log" 2>&1 || { cat "$work/grant.log" >&2; fail "norvo -grant-admin"; }
[[ $(approved) == "admin 1" ]] || fail "-grant-admin did not make an approved administrator: $(approved)"
grep -q 'norvo -grant-admin' "$root/etc/norvo/norvo.env" || fail "norvo.env does not name -grant-admin"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[[ $status == 0 ]] || { cat "$work/stderr.log" >&2; fail "exit status $status after SIGTERM"; }

# The build-time version values, not "unknown" or a repository's.
version_out=$(cd "$state" && env -i PATH=/usr/bin:/bin "${command[0]}" -version 2>&1 || true)
package_version=$(dpkg-deb -f "$deb" Version)
grep -qF "$package_version" <<<"$version_out" || fail "-version: $version_out (package $package_version)"
echo "package $deb: unit verified, served /health, /ready and its files (compressed too), stopped cleanly"
