# Bash functions (source this file) that run a private MariaDB server: its data, temporary files,
# socket, pid file and error log all live under one folder, and it listens only on 127.0.0.1.
#
#   mariadb_start DIR PORT   initialise DIR on first use, start the server, wait until it answers
#                            (at most 60 s)
#   mariadb_stop DIR         stop the server started in DIR (SIGTERM, then SIGKILL after a while)
#   mariadb_sql DIR [ARGS]   run the client on the server's socket as the administrator
#   free_port                print a free TCP port on 127.0.0.1
#   wait_until SECONDS WHAT LOG COMMAND...
#                            run COMMAND (quietly) every 0.1 s until it succeeds; after SECONDS
#                            (by the clock: a count of tries is no limit when each try may take its
#                            second) say "WHAT within SECONDS s", show the end of LOG and fail
#
# After mariadb_start, root may also log in over TCP from 127.0.0.1 with an empty password, which
# is what the database tests use. Set MARIADB_TCP_ROOT=0 before mariadb_start to leave that
# account out (for a server whose data survives between runs and that uses its own accounts).

_mariadb_os_user() { id -un; }

# The account that the socket client logs in as: unix_socket authentication matches it to the
# operating-system user, and mariadb-install-db creates it for whoever initialised the folder.
_mariadb_admin_user() {
  if [[ $(id -u) -eq 0 ]]; then echo root; else _mariadb_os_user; fi
}

_mariadb_user_args() { echo "--user=$(_mariadb_admin_user)"; }

# A TCP port on 127.0.0.1 that was free a moment ago.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_until() {
  local deadline=$((SECONDS + $1)) limit=$1 what=$2 log=$3
  shift 3
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      echo "$what within $limit s; the end of $log:" >&2
      tail -n 30 "$log" >&2 || true
      return 1
    fi
    sleep 0.1
  done
}

_mariadb_pid() {  # _mariadb_pid DIR: prints the live server's pid, fails when none runs
  local pidfile=$1/mariadbd.pid pid
  [[ -s $pidfile ]] || return 1
  pid=$(<"$pidfile")
  [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null || return 1
  echo "$pid"
}

mariadb_sql() {  # mariadb_sql DIR [client arguments...]
  local dir=$1; shift
  mariadb --no-defaults --socket="$dir/mariadbd.sock" --user="$(_mariadb_admin_user)" "$@"
}

mariadb_create_norvo() {  # mariadb_create_norvo DIR [SQL_FILE...]: database norvo, its tables, then the files
  local dir=$1 file; shift
  mariadb_sql "$dir" -e "CREATE DATABASE IF NOT EXISTS norvo CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
  for file in db/schema.sql "$@"; do mariadb_sql "$dir" norvo <"$file"; done
}

mariadb_start() {  # mariadb_start DIR PORT
  local dir port
  dir=$(realpath -m "$1"); port=$2
  if [[ -z $port || ! $port =~ ^[0-9]+$ ]]; then
    echo "mariadb_start: a numeric port is required" >&2
    return 1
  fi
  if _mariadb_pid "$dir" >/dev/null; then
    echo "mariadb_start: a server already runs in $dir" >&2
    return 1
  fi
  # A temporary folder of its own: at start-up a server removes the #sql* files it finds in its
  # temporary folder, which would pull them from under another server starting beside it.
  mkdir -p "$dir/tmp"
  if [[ ! -d $dir/data/mysql ]]; then
    rm -rf "$dir/data"
    if ! mariadb-install-db --no-defaults $(_mariadb_user_args) --datadir="$dir/data" \
        --tmpdir="$dir/tmp" \
        --auth-root-authentication-method=socket --skip-test-db \
        >"$dir/install.log" 2>&1; then
      echo "mariadb_start: mariadb-install-db failed, see $dir/install.log" >&2
      cat "$dir/install.log" >&2
      return 1
    fi
  fi

  # Detached from the caller's terminal and output so that a caller that waits for its
  # children's output (a CI step, a test runner) is not held open by the server.
  setsid mariadbd --no-defaults $(_mariadb_user_args) \
    --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$dir/mariadbd.sock" --port="$port" \
    --bind-address=127.0.0.1 --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" \
    --skip-name-resolve --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
    --skip-log-bin --innodb-flush-log-at-trx-commit=2 --max-connections=500 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    </dev/null >/dev/null 2>&1 &

  wait_until 60 "mariadb_start: the server in $dir did not answer" "$dir/error.log" \
    mariadb-admin --no-defaults --socket="$dir/mariadbd.sock" --user="$(_mariadb_admin_user)" \
    --connect-timeout=1 ping || return 1

  if [[ ${MARIADB_TCP_ROOT:-1} != 0 ]]; then
    # skip-name-resolve makes 127.0.0.1 the host name that a TCP login from loopback matches.
    mariadb_sql "$dir" <<'SQL'
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED VIA mysql_native_password USING '';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
SQL
  fi
}

mariadb_stop() {  # mariadb_stop DIR
  local dir pid i
  dir=$(realpath -m "$1")
  pid=$(_mariadb_pid "$dir") || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 300; i++)); do  # up to 30 s for a clean shutdown
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "mariadb_stop: server $pid in $dir did not stop; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
}
