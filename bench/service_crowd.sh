#!/usr/bin/env bash
# Many clients at once against one service on a large data folder: wrk with
# CLIENTS connections for SECONDS per case (field + platform, then page 1),
# one line per case with the rate, p50, p99, unanswered requests and socket
# errors, and the service's anonymous memory and threads after the case.
# Two binaries (a before and an after) are run one after the other, each on
# its own fresh start, so both lines come from the same minute of the machine.
# Usage: bench/service_crowd.sh DATA_DIR [CLIENTS=200] [SECONDS=30] [PORT=8656] [BINARY...]
# (default binary: build-release/bin/brindlex-service; on PostgreSQL set
# BRINDLEX_DB_PASSWORD as for the service).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DATA_DIR="${1:?usage: bench/service_crowd.sh DATA_DIR [CLIENTS] [SECONDS] [PORT] [BINARY...]}"
CLIENTS="${2:-200}"
SECONDS_PER_CASE="${3:-30}"
PORT="${4:-8656}"
shift $(( $# < 4 ? $# : 4 ))
BINARIES=("$@")
[ ${#BINARIES[@]} -gt 0 ] || BINARIES=("$ROOT/build-release/bin/brindlex-service")
CASES=("field + platform|/get_new_video.php?pingtai=1&tag=meishi" "page 1|/get_new_video.php?pingtai=0&page=1")

memory() { awk '/^RssAnon/ {a = $2} /^Threads/ {t = $2} END {printf "%d MB %d threads", a / 1024, t}' "/proc/$1/status"; }

printf '%-14s %-18s %9s %9s %9s %8s  %-26s %s\n' binary case "req/s" p50 p99 unanswered memory_after load
for binary in "${BINARIES[@]}"; do
  "$binary" --data "$DATA_DIR" --port "$PORT" --quiet >/dev/null 2>&1 &
  service=$!
  trap 'kill $service 2>/dev/null; true' EXIT
  until curl -sf -o /dev/null "http://127.0.0.1:$PORT/export/get_all_tag.php"; do
    kill -0 "$service" 2>/dev/null || { echo "the service stopped" >&2; exit 1; }
    sleep 0.5
  done
  before=$(memory "$service")
  for entry in "${CASES[@]}"; do
    name=${entry%%|*}
    out=$(wrk -t2 -c"$CLIENTS" -d"${SECONDS_PER_CASE}s" --timeout 10s --latency "http://127.0.0.1:$PORT${entry#*|}")
    rate=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
    p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    # wrk counts a request that got no reply within --timeout as a timeout.
    unanswered=$(awk '/Socket errors/ {gsub(",", ""); for (i = 1; i <= NF; i++) if ($i == "timeout") print $(i + 1)}' <<<"$out")
    errors=$(grep -E 'Socket errors|Non-2xx' <<<"$out" | tr -s ' ' | tr '\n' ' ' || true)
    printf '%-14s %-18s %9s %9s %9s %8s  %-26s %s %s\n' "$(basename "$binary")" "$name" "$rate" "$p50" "$p99" "${unanswered:-0}" \
      "$(memory "$service")" "$(cut -d' ' -f1-3 /proc/loadavg)" "$errors"
  done
  echo "  (at start: $before)"
  kill "$service"; wait "$service" 2>/dev/null || true
  trap - EXIT
done
