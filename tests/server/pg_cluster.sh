#!/usr/bin/env bash
# The private PostgreSQL cluster of the server-library tests (a CTest fixture):
#   pg_cluster.sh start STATE_FOLDER LIBMAKE MAX_SIZE   start it, make the test libraries
#   pg_cluster.sh stop STATE_FOLDER                     stop it and remove it
#   pg_cluster.sh halt STATE_FOLDER                     stop the server, keep its folder and
#                                                       settings (a server gone away)
#   pg_cluster.sh resume STATE_FOLDER                   start a halted server again
#   pg_cluster.sh standby STATE_FOLDER                  start a second server streaming from the
#                                                       first (PostgreSQL's replication), and the
#                                                       services kvpair (both, any) and
#                                                       kvpair_writer (both, the writable one)
# Beside the server, when PgBouncer is installed, a connection pooler in transaction mode on a
# Unix socket of the same folder (no TCP either): one pooler database per library schema
# (dbmap, dbdiagr, ...) leading to the library's database with that schema as its search_path,
# and the services kvpool_reader and kvpool_oldstyle reaching it as korvane_reader and
# korvane_oldstyle. STATE_FOLDER/pooler-skip says why there is none. KV_PG_MAX_CONNECTIONS sets
# the server's max_connections (default 60); the pooler keeps its server sessions below it.
# The cluster lives in a temporary folder: data, its Unix socket (no TCP), its log. Run as root,
# the server runs as nobody. Nothing of a system cluster is used or touched. STATE_FOLDER/env
# tells the tests where everything is; STATE_FOLDER/skip says why there is no cluster (the
# server programs or the PostgreSQL ODBC driver are not installed). Roles: korvane_admin owns the
# libraries, korvane_reader may only read them, korvane_oldstyle reads as korvane_reader does in
# sessions whose string literals take backslash escapes (standard_conforming_strings off).
set -euo pipefail
cmd=$1 state=$2
port=54329
pool_port=54330
schemas="dbsymbo dbmap dbdiagr dbobj dbphot dbobjdg kviumdb"

stop_cluster() { # root folder
  local root=$1
  [ -d "$root/data" ] || { rm -rf "$root"; return 0; }
  local bin pid
  if [ -f "$root/pooler/pgbouncer.pid" ]; then
    pid=$(cat "$root/pooler/pgbouncer.pid")
    kill "$pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  bin=$(cat "$root/bindir" 2>/dev/null || true)
  local data
  for data in "$root/standby-data" "$root/data"; do
    if [ -n "$bin" ] && [ -f "$data/postmaster.pid" ]; then
      as_owner "$root" "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$root"
}

as_owner() { # root folder, command...
  local root=$1; shift
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$root" && runuser -u nobody -- "$@")
  else
    (cd "$root" && "$@")
  fi
}

start_server() { # root folder, bin folder[, data folder, socket folder]
  local data=${3:-$1/data} socket=${4:-$1}
  local max
  max=$(cat "$1/max_connections" 2>/dev/null || echo 60)
  as_owner "$1" "$2/pg_ctl" -D "$data" -l "$data.log" -w -o \
    "-c listen_addresses='' -c unix_socket_directories='$socket' -c port=$port -c fsync=off -c max_connections=$max" \
    start >/dev/null
}

# The pooler of the cluster (see above). Its server sessions stay within the server's
# max_connections less the superuser reserve and a few for the administrator's own sessions.
start_pooler() { # root folder, reader password, old-style password
  local root=$1 pgb
  pgb=$(command -v pgbouncer || { [ -x /usr/sbin/pgbouncer ] && echo /usr/sbin/pgbouncer; } || true)
  if [ -z "$pgb" ]; then
    echo "the connection pooler (pgbouncer) is not installed" > "$state/pooler-skip"
    return 0
  fi
  # Two reading roles share what the server's superuser reserve (3) and the administrator's own
  # sessions (7) leave.
  local max per_role
  max=$(cat "$root/max_connections" 2>/dev/null || echo 60)
  per_role=$(( (max - 3 - 7) / 2 ))
  as_owner "$root" mkdir -p "$root/pooler"
  as_owner "$root" sh -c "umask 077; cat > '$root/pooler/users.txt'" <<USERS
"korvane_reader" "$2"
"korvane_oldstyle" "$3"
USERS
  {
    echo "[databases]"
    for schema in $schemas; do
      echo "$schema = host=$root port=$port dbname=team connect_query='SET search_path TO $schema'"
    done
    cat <<INI
[pgbouncer]
listen_addr =
listen_port = $pool_port
unix_socket_dir = $root/pooler
auth_type = scram-sha-256
auth_file = $root/pooler/users.txt
pool_mode = transaction
max_client_conn = 4000
default_pool_size = $per_role
reserve_pool_size = 0
max_user_connections = $per_role
server_login_retry = 1
logfile = $root/pooler/pgbouncer.log
pidfile = $root/pooler/pgbouncer.pid
INI
  } | as_owner "$root" sh -c "umask 077; cat > '$root/pooler/pgbouncer.ini'"
  # A socket per client connection: room for max_client_conn of them.
  as_owner "$root" sh -c "ulimit -n 8192 2>/dev/null || ulimit -n \$(ulimit -Hn); exec '$pgb' -q -d '$root/pooler/pgbouncer.ini'"
  for _ in $(seq 1 50); do [ -S "$root/pooler/.s.PGSQL.$pool_port" ] && break; sleep 0.1; done
  cat >> "$root/pgpass" <<PASS
*:$pool_port:*:korvane_reader:$2
*:$pool_port:*:korvane_oldstyle:$3
PASS
  cat >> "$root/pg_service.conf" <<SERVICE

[kvpool_reader]
host=$root/pooler
port=$pool_port
dbname=dbmap
user=korvane_reader

[kvpool_oldstyle]
host=$root/pooler
port=$pool_port
dbname=dbmap
user=korvane_oldstyle
SERVICE
}

find_bindir() {
  local d
  if command -v initdb >/dev/null 2>&1; then dirname "$(command -v initdb)"; return; fi
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && { echo "$d"; return; }
  done
}

case "$cmd" in
start)
  libmake=$3 maxsize=$4
  mkdir -p "$state"
  if [ -f "$state/env" ]; then stop_cluster "$(sed -n 's/^KV_PG_ROOT=//p' "$state/env")"; fi
  rm -f "$state/env" "$state/skip" "$state/pooler-skip"
  bin=$(find_bindir)
  if [ -z "$bin" ]; then
    echo "the PostgreSQL server programs (initdb, pg_ctl) are not installed" > "$state/skip"
    cat "$state/skip"; exit 0
  fi
  if ! odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then
    echo "the PostgreSQL Unicode ODBC driver (odbc-postgresql) is not installed" > "$state/skip"
    cat "$state/skip"; exit 0
  fi
  root=$(mktemp -d /tmp/korvane-pg.XXXXXX)
  echo "$bin" > "$root/bindir"
  echo "${KV_PG_MAX_CONNECTIONS:-60}" > "$root/max_connections"
  [ "$(id -u)" -eq 0 ] && chown nobody "$root"
  chmod 700 "$root"
  # Passwords only for this cluster, only in files of its own folder, gone with it.
  admin_pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  reader_pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  oldstyle_pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  as_owner "$root" sh -c "umask 077; cat > '$root/pw'" <<<"$admin_pw"
  as_owner "$root" "$bin/initdb" -D "$root/data" -U korvane_admin -A scram-sha-256 \
    --pwfile="$root/pw" --no-sync -E UTF8 --no-locale >"$state/initdb.log" 2>&1
  rm -f "$root/pw"
  start_server "$root" "$bin"
  # However the test run ends, the cluster ends with it: a watcher stops it when the process
  # that started this fixture (ctest) is gone, in case the cleanup fixture never runs.
  parent=$PPID
  setsid bash -c "while kill -0 $parent 2>/dev/null && [ -d '$root/data' ]; do sleep 3; done; \
    '$0' stop '$state' '$root'" </dev/null >/dev/null 2>&1 &
  umask 077
  cat > "$root/pgpass" <<PASS
*:$port:*:korvane_admin:$admin_pw
*:$port:*:korvane_reader:$reader_pw
*:$port:*:korvane_oldstyle:$oldstyle_pw
PASS
  cat > "$root/pg_service.conf" <<SERVICE
[kvteam]
host=$root
port=$port
dbname=team
user=korvane_admin

[kvteam_reader]
host=$root
port=$port
dbname=team
user=korvane_reader

[kvteam_oldstyle]
host=$root
port=$port
dbname=team
user=korvane_oldstyle

[kvhalf]
host=$root
port=$port
dbname=half
user=korvane_admin

[kvnowhere]
host=$root/no-server-here
port=$port
dbname=team
user=korvane_admin
SERVICE
  export PGSERVICEFILE=$root/pg_service.conf PGPASSFILE=$root/pgpass
  psql_admin() { psql -X -q -v ON_ERROR_STOP=1 "service=kvteam dbname=postgres" "$@"; }
  psql_admin -c "CREATE DATABASE team" -c "CREATE DATABASE half" \
    -c "CREATE ROLE korvane_reader LOGIN PASSWORD '$reader_pw'" \
    -c "CREATE ROLE korvane_oldstyle LOGIN PASSWORD '$oldstyle_pw' IN ROLE korvane_reader" \
    -c "ALTER ROLE korvane_oldstyle SET standard_conforming_strings = off"
  start_pooler "$root" "$reader_pw" "$oldstyle_pw"
  cat > "$state/env" <<ENV
KV_PG_ROOT=$root
KV_PG_BIN=$bin
PGSERVICEFILE=$root/pg_service.conf
PGPASSFILE=$root/pgpass
KV_SERVER_LIBRARY=$state/lib-server
KV_SQLITE_LIBRARY=$state/lib-sqlite
ENV
  # The same library twice: once on the server, once as files (the maker is deterministic).
  "$libmake" --quiet --force --max-size "$maxsize" --prefix Team --server kvteam --reader korvane_reader \
    "$state/lib-server"
  "$libmake" --quiet --force --max-size "$maxsize" "$state/lib-sqlite"
  ;;
stop)
  root=${3:-}
  [ -z "$root" ] && [ -f "$state/env" ] && root=$(sed -n 's/^KV_PG_ROOT=//p' "$state/env")
  [ -n "$root" ] && stop_cluster "$root"
  if [ -f "$state/env" ] && grep -q "^KV_PG_ROOT=$root\$" "$state/env"; then rm -f "$state/env"; fi
  ;;
halt)
  root=$(sed -n 's/^KV_PG_ROOT=//p' "$state/env")
  as_owner "$root" "$(cat "$root/bindir")/pg_ctl" -D "$root/data" -m immediate -w stop >/dev/null
  ;;
resume)
  root=$(sed -n 's/^KV_PG_ROOT=//p' "$state/env")
  start_server "$root" "$(cat "$root/bindir")"
  ;;
standby)
  root=$(sed -n 's/^KV_PG_ROOT=//p' "$state/env")
  bin=$(cat "$root/bindir")
  if [ ! -d "$root/standby-data" ]; then
    # Replication over the primary's own socket, in its private folder, needs no password: the
    # standby's settings then hold none. A fast checkpoint starts the copy at once.
    sed -i '1i local replication korvane_admin trust' "$root/data/pg_hba.conf"
    as_owner "$root" "$bin/pg_ctl" -D "$root/data" reload >/dev/null
    as_owner "$root" mkdir -p "$root/standby"
    basebackup=$(dirname "$(readlink -f "$bin/pg_ctl")")/pg_basebackup
    [ -x "$basebackup" ] || basebackup=$(command -v pg_basebackup)
    as_owner "$root" "$basebackup" -h "$root" -p $port -U korvane_admin \
      -D "$root/standby-data" -R -X stream -c fast --no-sync >"$state/standby.log" 2>&1
    cat >> "$root/pg_service.conf" <<SERVICE

[kvpair]
host=$root,$root/standby
port=$port
dbname=team
user=korvane_admin

[kvpair_writer]
host=$root,$root/standby
port=$port
dbname=team
user=korvane_admin
target_session_attrs=read-write
SERVICE
  fi
  [ -f "$root/standby-data/postmaster.pid" ] ||
    start_server "$root" "$bin" "$root/standby-data" "$root/standby"
  ;;
*)
  echo "usage: $0 start STATE LIBMAKE MAX_SIZE | stop STATE | halt STATE | resume STATE | standby STATE" >&2
  exit 2 ;;
esac
