#!/usr/bin/env bash
# The catalogue under load on PostgreSQL: a private cluster (kept in CLUSTER_DIR,
# so the large data set is generated once and reused), one release-built
# instance with the wrk table of catalogue_load.sh, then one instance against
# two instances on the same database.
#
# Usage: bench/postgres_load.sh [SECONDS=20] [CONNECTIONS=32]
#   CLUSTER_DIR   where the cluster and the instances' data folders live
#                 (default /tmp/brindlex-pg-bench; delete it to start afresh)
#   SERVICE       the service binary (default build-release/bin/brindlex-service)
#   WRK_CPUS      CPU list for wrk (taskset), e.g. 1; the instances and the
#   SERVER_CPUS   database then get SERVER_CPUS (e.g. 0), so the client does not
#                 take its share out of the servers' run by run
#   ONLY          "setup" (generate and stop), "table", "instances" or empty for both
# The first run generates 1,000,000 videos and 200,000 articles into the
# database (several minutes). The password of the cluster's user is random,
# kept in CLUSTER_DIR (mode 600) and handed to the service in its environment.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_EACH="${1:-20}"
CONNECTIONS="${2:-32}"
CLUSTER_DIR="${CLUSTER_DIR:-/tmp/brindlex-pg-bench}"
SERVICE="${SERVICE:-$ROOT/build-release/bin/brindlex-service}"
PG_PORT="${PG_PORT:-55432}"
PORT_A="${PORT_A:-8631}"
PORT_B="${PORT_B:-8632}"
ONLY="${ONLY:-}"
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk" >&2; exit 1; }
[ -x "$SERVICE" ] || { echo "no service at $SERVICE: cmake -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release --target brindlex-service" >&2; exit 1; }
PG_BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
[ -x "$PG_BIN/initdb" ] || { echo "PostgreSQL server binaries missing: apt-get install postgresql" >&2; exit 1; }

pinned() { # pinned CPUS command...: run on the given CPUs, or anywhere
  local cpus="$1"; shift
  if [ -n "$cpus" ]; then taskset -c "$cpus" "$@"; else "$@"; fi
}
owner=()
[ "$(id -u)" = 0 ] && owner=(runuser -u postgres --)
as_owner() { "${owner[@]}" "$@"; }

mkdir -p "$CLUSTER_DIR"
if [ ! -f "$CLUSTER_DIR/data/PG_VERSION" ]; then
  umask 077
  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$CLUSTER_DIR/password"
  umask 022
  [ "$(id -u)" = 0 ] && chown -R postgres: "$CLUSTER_DIR"
  as_owner "$PG_BIN/initdb" -D "$CLUSTER_DIR/data" -U brindlex --pwfile="$CLUSTER_DIR/password" -E UTF8 \
    --locale=C.UTF-8 -A scram-sha-256 >"$CLUSTER_DIR/initdb.log"
fi
[ "$(id -u)" = 0 ] && chown postgres: "$CLUSTER_DIR"
export PGPASSWORD="$(cat "$CLUSTER_DIR/password")"
# A cluster for reading: no fsync, room for two instances' workers, memory
# for building the trigram indexes.
if ! as_owner "$PG_BIN/pg_ctl" -D "$CLUSTER_DIR/data" status >/dev/null 2>&1; then
  options="-p $PG_PORT -k $CLUSTER_DIR -h 127.0.0.1 -c fsync=off -c synchronous_commit=off -c max_connections=300"
  options+=" -c shared_buffers=1GB -c maintenance_work_mem=512MB -c effective_cache_size=4GB"
  pinned "${SERVER_CPUS:-}" "${owner[@]}" "$PG_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -l "$CLUSTER_DIR/server.log" -w -o "$options" start >/dev/null
fi
stop_cluster() { as_owner "$PG_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -m fast stop >/dev/null 2>&1 || true; }
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  stop_cluster
}
trap cleanup EXIT
if ! psql -h 127.0.0.1 -p "$PG_PORT" -U brindlex -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = 'brindlex'" | grep -q 1; then
  psql -h 127.0.0.1 -p "$PG_PORT" -U brindlex -d postgres -qc \
    "CREATE DATABASE brindlex ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8' TEMPLATE template0"
fi

# Two data folders (keys, installer, settings) pointing at the one database.
for name in a b; do
  mkdir -p "$CLUSTER_DIR/instance-$name"
  printf '[database]\ndriver=QPSQL\nname=brindlex\nhost=127.0.0.1\nport=%s\nuser=brindlex\n' "$PG_PORT" \
    >"$CLUSTER_DIR/instance-$name/service.ini"
done

start_instance() { # start_instance NAME PORT: runs in the background, waits until it answers
  local name="$1" port="$2"
  BRINDLEX_DB_PASSWORD="$PGPASSWORD" pinned "${SERVER_CPUS:-}" "$SERVICE" --data "$CLUSTER_DIR/instance-$name" \
    --demo-size large --port "$port" --quiet >>"$CLUSTER_DIR/instance-$name.log" 2>&1 &
  pids+=($!)
  local started=$SECONDS
  until curl -sf -o /dev/null "http://127.0.0.1:$port/export/get_all_tag.php"; do
    kill -0 "${pids[-1]}" 2>/dev/null || { echo "instance $name stopped: see $CLUSTER_DIR/instance-$name.log" >&2; exit 1; }
    sleep 1
  done
  echo "instance $name answers on $port after $((SECONDS - started)) s ($(cut -d' ' -f1-3 /proc/loadavg))" >&2
}

start_instance a "$PORT_A"
psql -h 127.0.0.1 -p "$PG_PORT" -U brindlex -d brindlex -qc "ANALYZE" >/dev/null
echo "database: $(psql -h 127.0.0.1 -p "$PG_PORT" -U brindlex -d brindlex -tAc \
  "SELECT count(*) || ' items, ' || pg_size_pretty(pg_database_size('brindlex')) FROM items")" >&2
[ "$ONLY" = setup ] && exit 0

if [ "$ONLY" != instances ]; then
  echo "== one instance on PostgreSQL, $CONNECTIONS connections, ${SECONDS_EACH} s per case" >&2
  WRK_CPUS="${WRK_CPUS:-}" bash "$ROOT/bench/catalogue_load.sh" "http://127.0.0.1:$PORT_A" "$SECONDS_EACH" "$CONNECTIONS"
fi
[ "$ONLY" = table ] && exit 0

# One instance against two: the same two wrk processes (half the connections
# each) both times, so the client's own cost is the same; only where they
# point differs.
rm -rf "$CLUSTER_DIR/instance-b/keys"
cp -r "$CLUSTER_DIR/instance-a/keys" "$CLUSTER_DIR/instance-b/keys"
start_instance b "$PORT_B"
CASE_PATH="${CASE_PATH:-/get_new_video.php?pingtai=1&tag=meishi}"
half=$((CONNECTIONS / 2))
pair() { # pair PORT1 PORT2: summed requests/s of two wrk runs side by side
  local out1 out2
  out1=$(mktemp); out2=$(mktemp)
  pinned "${WRK_CPUS:-}" wrk -t1 -c"$half" -d"${SECONDS_EACH}s" --timeout 30s "http://127.0.0.1:$1$CASE_PATH" >"$out1" 2>&1 &
  local w1=$!
  pinned "${WRK_CPUS:-}" wrk -t1 -c"$half" -d"${SECONDS_EACH}s" --timeout 30s "http://127.0.0.1:$2$CASE_PATH" >"$out2" 2>&1 &
  local w2=$!
  wait "$w1" "$w2"
  awk '/^Requests\/sec/ {s += $2} END {printf "%.0f", s}' "$out1" "$out2"
  rm -f "$out1" "$out2"
}
echo "== one instance vs two on one PostgreSQL: $CASE_PATH, 2 × $half connections, ${SECONDS_EACH} s, alternating" >&2
printf '%-6s %12s %12s %8s   %s\n' round one two ratio load
for round in 1 2 3; do
  one=$(pair "$PORT_A" "$PORT_A"); sleep 2
  two=$(pair "$PORT_A" "$PORT_B"); sleep 2
  printf '%-6s %12s %12s %8s   %s\n' "$round" "$one" "$two" "$(awk -v a="$one" -v b="$two" 'BEGIN {printf "%.2f", (a > 0 ? b / a : 0)}')" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
done
