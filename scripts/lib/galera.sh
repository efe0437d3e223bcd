# Bash functions (source this file, after mariadb.sh) that run one node of a MariaDB Galera
# cluster on loopback, laid out as mariadb.sh lays out a private server (DIR/data, DIR/tmp,
# DIR/mariadbd.sock, DIR/mariadbd.pid, DIR/error.log), so mariadb_sql and mariadb_stop work on it.
# The server runs as the mysql user: the rsync state transfer refuses to run as root.
#
#   galera_node_start DIR PORT GROUP_PORT SST_PORT IST_PORT PEERS [new]
#       start the node (initialising DIR on first use) and wait until it is Synced (at most
#       180 s: a joiner first copies the whole data set); PEERS is the gcomm list of every node's
#       group address; "new" bootstraps a new primary component (--wsrep-new-cluster)
#   galera_safe_to_bootstrap DIR   succeed when DIR's grastate.dat says safe_to_bootstrap: 1
#   galera_mark_safe DIR           write safe_to_bootstrap: 1 into DIR's grastate.dat

galera_node_start() {
  local dir=$1 port=$2 group=$3 sst=$4 ist=$5 peers=$6 new=${7:-}
  dir=$(realpath -m "$dir")
  mkdir -p "$dir/tmp"
  chown -R mysql:mysql "$dir"
  if [[ ! -d $dir/data/mysql ]]; then
    rm -rf "$dir/data"
    mariadb-install-db --no-defaults --user=mysql --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
      { echo "galera: mariadb-install-db failed, see $dir/install.log" >&2; return 1; }
  fi
  local extra=()
  [[ $new == new ]] && extra=(--wsrep-new-cluster)
  setsid mariadbd --no-defaults --user=mysql \
    --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$dir/mariadbd.sock" --port="$port" \
    --bind-address=127.0.0.1 --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" \
    --skip-name-resolve --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
    --innodb-flush-log-at-trx-commit=2 --max-connections=500 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so \
    --wsrep-cluster-name=norvo --wsrep-cluster-address="gcomm://$peers" \
    --wsrep-node-address="127.0.0.1:$group" --wsrep-node-name="$(basename "$dir")" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$group;ist.recv_addr=127.0.0.1:$ist" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" \
    "${extra[@]}" </dev/null >/dev/null 2>&1 &

  wait_until 180 "galera: the node in $dir is not Synced" "$dir/error.log" galera_synced "$dir"
}

galera_synced() {  # galera_synced DIR: succeed when the node has caught up with the cluster
  [[ $(mariadb_sql "$1" -N -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" | cut -f2) == Synced ]]
}

galera_safe_to_bootstrap() { grep -q '^safe_to_bootstrap: *1' "$1/data/grastate.dat" 2>/dev/null; }

galera_mark_safe() { sed -i 's/^safe_to_bootstrap: *0/safe_to_bootstrap: 1/' "$1/data/grastate.dat"; }
