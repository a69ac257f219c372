#!/usr/bin/env bash
# Memory of one service instance under catalogue load: starts the service on
# DATA_DIR (a large data folder made earlier with --demo-size large), runs the
# cases of catalogue_load.sh in turn for MINUTES minutes in all (wrk, 32
# connections), and samples the process's own memory (RssAnon) and its mapped
# database pages (RssFile) every 5 s. Prints one line per sample, then the
# first, the highest after the first minute and the last RssAnon.
# Usage: bench/service_memory.sh DATA_DIR [MINUTES=5.5] [PORT=8651]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DATA_DIR="${1:?usage: bench/service_memory.sh DATA_DIR [MINUTES] [PORT]}"
MINUTES="${2:-5.5}"
PORT="${3:-8651}"
SERVICE="${SERVICE:-$ROOT/build-release/bin/brindlex-service}"
"$SERVICE" --data "$DATA_DIR" --port "$PORT" --quiet >/dev/null 2>&1 &
service=$!
load=
trap 'kill $service 2>/dev/null; [ -n "$load" ] && kill -- -"$load" 2>/dev/null; true' EXIT
until curl -sf -o /dev/null "http://127.0.0.1:$PORT/export/get_all_tag.php"; do
  kill -0 "$service" 2>/dev/null || { echo "the service stopped" >&2; exit 1; }
  sleep 1
done
total=$(awk -v m="$MINUTES" 'BEGIN {printf "%d", m * 60}')
# Every case in turn, over and over until the end; in a process group of its
# own, so the whole load stops with it.
setsid bash -c 'while :; do bash "$1/bench/catalogue_load.sh" "http://127.0.0.1:$2" 20 32 >/dev/null 2>&1; done' \
  load "$ROOT" "$PORT" &
load=$!
printf '%6s %10s %10s   %s\n' s RssAnon_kB RssFile_kB load
samples=()
for ((t = 0; t <= total; t += 5)); do
  anon=$(awk '/^RssAnon/ {print $2}' "/proc/$service/status")
  file=$(awk '/^RssFile/ {print $2}' "/proc/$service/status")
  samples+=("$t:$anon")
  printf '%6s %10s %10s   %s\n' "$t" "$anon" "$file" "$(cut -d' ' -f1-3 /proc/loadavg)"
  sleep 5
done
printf '%s\n' "${samples[@]}" | awk -F: '
  NR == 1 {first = $2}
  $1 >= 60 && $2 > top {top = $2}
  {last = $2}
  END {printf "RssAnon: first %d kB, highest after the first minute %d kB, last %d kB\n", first, top, last}'
