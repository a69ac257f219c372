#!/usr/bin/env bash
# The start-up migration of PostgreSQL's order indexes on a large database:
# puts a filled database back into the shape the version before the migration
# left (order indexes without the trailing id, statistics gathered), then
# starts the service on it and times the start until it listens (the service
# creates the indexes that end in the id, drops the old ones and runs VACUUM
# ANALYZE), and checks the index set and an index-only deep page afterwards.
# One line per step: seconds, rows, load average.
# Usage: BRINDLEX_DB_PASSWORD=... bench/postgres_migration.sh INSTANCE_DIR [PORT=8632] [SERVICE]
# INSTANCE_DIR is a data folder whose service.ini names the PostgreSQL
# database (e.g. the one bench/postgres_load.sh fills); the server must run.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DIR="${1:?usage: bench/postgres_migration.sh INSTANCE_DIR [PORT] [SERVICE]}"
PORT="${2:-8632}"
SERVICE="${3:-$ROOT/build-release/bin/brindlex-service}"
: "${BRINDLEX_DB_PASSWORD:?set BRINDLEX_DB_PASSWORD as for the service}"
ini() { awk -F= -v key="$1" '$1 == key {print $2}' "$DIR/service.ini"; }
export PGPASSWORD="$BRINDLEX_DB_PASSWORD" PGHOST="$(ini host)" PGPORT="$(ini port)" PGUSER="$(ini user)" PGDATABASE="$(ini name)"
sql() { psql -X -q -t -A -v ON_ERROR_STOP=1 -c "$1"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
rows=$(sql "SELECT count(*) FROM items")

start=$(date +%s.%N)
sql "DROP INDEX IF EXISTS items_query_id, items_published_id, items_plays_id, items_comments_id,
     items_platform_plays_id, items_platform_comments_id, items_field_id"
sql "CREATE INDEX items_query ON items (kind, platform, published)"
sql "CREATE INDEX items_published ON items (kind, published)"
sql "CREATE INDEX items_plays ON items (kind, plays, published)"
sql "CREATE INDEX items_comments ON items (kind, comments, published)"
sql "CREATE INDEX items_platform_plays ON items (kind, platform, plays)"
sql "CREATE INDEX items_platform_comments ON items (kind, platform, comments)"
sql "CREATE INDEX items_field ON items (kind, tag_e, published)"
sql "ANALYZE"
printf 'old shape made (7 order indexes without the id)   %7.1f s  %s rows  load %s\n' "$(echo "$(date +%s.%N) - $start" | bc)" "$rows" "$(load)"

start=$(date +%s.%N)
"$SERVICE" --data "$DIR" --port "$PORT" --quiet > /tmp/postgres_migration.$$.log 2>&1 &
service=$!
trap 'kill $service 2>/dev/null; rm -f /tmp/postgres_migration.$$.log' EXIT
until grep -q '^listening on' /tmp/postgres_migration.$$.log; do
  kill -0 "$service" 2>/dev/null || { cat /tmp/postgres_migration.$$.log >&2; exit 1; }
  sleep 0.2
done
printf 'start with the migration, until it listens          %7.1f s  %s rows  load %s\n' "$(echo "$(date +%s.%N) - $start" | bc)" "$rows" "$(load)"
kill "$service"; wait "$service" 2>/dev/null || true

indexes=$(sql "SELECT string_agg(indexname, ' ' ORDER BY indexname) FROM pg_indexes WHERE tablename = 'items'")
plan=$(sql "EXPLAIN (ANALYZE, BUFFERS) SELECT i.id FROM items i WHERE i.kind = 2 ORDER BY i.published DESC, i.id DESC LIMIT 100 OFFSET 9900" | grep -E "Index Only Scan|Heap Fetches|Execution Time" | tr -s ' ' | tr '\n' ';')
echo "indexes after: $indexes"
echo "page 100's ids: $plan"

start=$(date +%s.%N)
"$SERVICE" --data "$DIR" --port "$PORT" --quiet > /tmp/postgres_migration.$$.log 2>&1 &
service=$!
until grep -q '^listening on' /tmp/postgres_migration.$$.log; do
  kill -0 "$service" 2>/dev/null || { cat /tmp/postgres_migration.$$.log >&2; exit 1; }
  sleep 0.2
done
printf 'a later start (nothing to migrate), until it listens %7.1f s  %s rows  load %s\n' "$(echo "$(date +%s.%N) - $start" | bc)" "$rows" "$(load)"
