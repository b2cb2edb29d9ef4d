#!/usr/bin/env bash
# The server's load benchmark over its stores: SQLite, PostgreSQL, and two
# server processes on one PostgreSQL, for each number of devices (ten devices
# an account). Appends the figures, with the machine and its load during the
# runs, to OUT (bench/server_load.md by default).
#
#   bench/server_load.sh BENCH_BUILD [DEVICES...]      (default: 100 1000)
#
# BENCH_BUILD holds bench/server_load_bench and bin/ovrin-server (for one,
# `cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_TESTS=OFF
# -DOVRIN_BUILD_BENCH=ON && cmake --build build-bench --target server_load_bench`).
# PostgreSQL runs in a temporary folder of its own, as the "postgres" user
# when run as root, on 127.0.0.1 only, and is stopped at the end. BUSY (100)
# devices sync at once; PAIRS (40) lone pushes are each set beside the storage
# alone and a bare transaction; IDLE (10000) idle live sockets are opened in
# the runs of the largest device count, 1000 in the others. With CORES (say 5,6,7) the
# bench and the servers it starts run on those cores only, PostgreSQL on any:
# the ratios to the storage alone then compare like with like on a shared machine.
# With SERVER_CORES as well (say CORES=0,1,2 SERVER_CORES=5,6,7 PG_CORES=3,4)
# the servers and the storage alone run on SERVER_CORES and the bench's
# clients on CORES, as a server's clients run on other machines; PG_CORES
# pins PostgreSQL.
#
# With BASE (the path of another ovrin-server, say a Release build of the
# main branch) each run is made twice, side by side: that server first
# ("before"), then BENCH_BUILD's ("after"), with the same bench. Run as root,
# it also floods TLS handshakes at each server from one address of a network
# namespace of its own for FLOOD (20) seconds, while a client at another
# address times its requests.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100 1000)
here=$(cd "$(dirname "$0")/.." && pwd)
out=${OUT:-$here/bench/server_load.md}
busy=${BUSY:-100}
idle=${IDLE:-10000}
pairs=${PAIRS:-40}
cores=${CORES:-}
server_cores=${SERVER_CORES:-}
pg_cores=${PG_CORES:-}
pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")
pin_pg=()
[ -n "$pg_cores" ] && pin_pg=(taskset -c "$pg_cores")
bench="$build/bench/server_load_bench"
[ -x "$bench" ] || { echo "server_load.sh: no $bench" >&2; exit 1; }
base=${BASE:-}
[ -z "$base" ] || [ -x "$base" ] || { echo "server_load.sh: BASE $base is no program" >&2; exit 1; }
own="$build/bin/ovrin-server"
# "label|program" for each server measured.
servers=("|$own")
[ -n "$base" ] && servers=("before: |$base" "after: |$own")

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "server_load.sh: no PostgreSQL (run scripts/install-deps)" >&2; exit 1; }
pgdir=$(mktemp -d /tmp/ovrin-load-pg-XXXXXX)
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$pgdir"
  as_pg=(runuser -u postgres --)
fi
namespace=""
stop_pg() {
  "${as_pg[@]}" "$bindir/pg_ctl" -D "$pgdir/data" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$pgdir"
  [ -z "$namespace" ] || ip netns delete "$namespace" 2>/dev/null || true
}
trap stop_pg EXIT

password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s\n' "$password" > "$pgdir/pwfile"
[ "$(id -u)" -eq 0 ] && chown postgres: "$pgdir/pwfile"
"${as_pg[@]}" "$bindir/initdb" -D "$pgdir/data" -U ovrin --pwfile="$pgdir/pwfile" --auth=scram-sha-256 \
  --encoding=UTF8 --locale=C.UTF-8 >/dev/null
rm -f "$pgdir/pwfile"
port=""
for _ in 1 2 3 4 5; do
  try=$(( 20000 + RANDOM % 20000 ))
  # Durable as a server would be; more connections than the two processes' pools.
  if "${pin_pg[@]}" "${as_pg[@]}" "$bindir/pg_ctl" -D "$pgdir/data" -l "$pgdir/log" -w -t 60 \
       -o "-p $try -k $pgdir -c listen_addresses=127.0.0.1 -c max_connections=200" start >/dev/null; then
    port=$try
    break
  fi
done
[ -n "$port" ] || { echo "server_load.sh: PostgreSQL did not start:" >&2; tail -n 20 "$pgdir/log" >&2; exit 1; }
database() {
  PGPASSWORD=$password "$bindir/psql" -q -h 127.0.0.1 -p "$port" -U ovrin -d postgres -c "CREATE DATABASE $1" >/dev/null
  echo "postgresql://ovrin:$password@127.0.0.1:$port/$1"
}

largest=$(printf '%s\n' "${counts[@]}" | sort -n | tail -n 1)
{
  echo
  echo "## Run of $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "Commit $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo '?'); $(nproc) cores" \
       "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(free -g | awk '/^Mem:/ {print $2}') GB;" \
       "load average at the start $(cut -d' ' -f1-3 /proc/loadavg); PostgreSQL $("$bindir/postgres" --version | awk '{print $3}')." \
       "$(if [ -n "$server_cores" ]; then echo "Servers and the storage alone pinned to cores $server_cores, the bench's clients to ${cores:-any}; PostgreSQL to ${pg_cores:-any}."
          elif [ -n "$cores" ]; then echo "Bench and servers pinned to cores $cores; PostgreSQL ${pg_cores:+pinned to $pg_cores}${pg_cores:-unpinned}."; fi)"
  echo
} >> "$out"

status=0
run=0
for n in "${counts[@]}"; do
  sockets=1000
  [ "$n" = "$largest" ] && sockets=$idle
  for kind in sqlite postgres postgres2; do
    for server in "${servers[@]}"; do
      label=${server%%|*}
      program=${server#*|}
      run=$((run + 1))
      args=(--devices "$n" --busy "$busy" --idle-sockets "$sockets" --pairs "$pairs" --out "$out" --server "$program")
      [ -n "$server_cores" ] && args+=(--server-cores "$server_cores")
      case $kind in
        sqlite) args+=(--label "${label}SQLite, $n devices") ;;
        postgres) OVRIN_SERVER_DATABASE=$(database "load$run") && export OVRIN_SERVER_DATABASE
                  args+=(--label "${label}PostgreSQL, $n devices") ;;
        postgres2) OVRIN_SERVER_DATABASE=$(database "load$run") && export OVRIN_SERVER_DATABASE
                   args+=(--processes 2 --label "${label}PostgreSQL, two server processes, $n devices") ;;
      esac
      [ "$kind" = sqlite ] && unset OVRIN_SERVER_DATABASE
      echo "== ${label}$kind, $n devices (load $(cut -d' ' -f1-3 /proc/loadavg))"
      "${pin[@]}" "$bench" "${args[@]}" || status=1
    done
  done
done

# A flood of TLS handshakes comes from addresses that are not loopback, which
# the server exempts: a network namespace lends the bench two of its own.
if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null; then
  namespace=ovrin-bench-$$
  ip netns add "$namespace"
  ip -n "$namespace" link set lo up
  ip -n "$namespace" addr add 10.231.0.1/32 dev lo
  ip -n "$namespace" addr add 10.231.0.2/32 dev lo
  unset OVRIN_SERVER_DATABASE
  for server in "${servers[@]}"; do
    label=${server%%|*}
    echo "== ${label}TLS handshake flood (load $(cut -d' ' -f1-3 /proc/loadavg))"
    ip netns exec "$namespace" "${pin[@]}" "$bench" --handshake-flood "${FLOOD:-20}" --flood-from 10.231.0.1 \
      --client-from 10.231.0.2 --server "${server#*|}" --label "${label}${server#*|}" --out "$out" || status=1
  done
fi
unset OVRIN_SERVER_DATABASE
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)." >> "$out"
exit $status
