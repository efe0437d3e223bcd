# Bash functions (source this file) for the background processes that scripts/cluster starts,
# each known by its pid file (mariadb.sh loaded).
#
#   pid_alive PIDFILE         succeed when the process it names runs
#   stop_pid PIDFILE          SIGTERM, up to 30 s, then SIGKILL; the pid file is removed
#   wait_ready URL LOG        wait up to 60 s for URL to answer 200; else show LOG's end and fail

pid_alive() {
  local pid
  [[ -s $1 ]] && pid=$(<"$1") && [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null
}

stop_pid() {
  local pid i
  pid_alive "$1" || { rm -f "$1"; return 0; }
  pid=$(<"$1")
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  rm -f "$1"
}

wait_ready() {
  wait_until 60 "$1 did not answer 200" "$2" curl -fsS -o /dev/null --max-time 2 "$1"
}
