#!/usr/bin/env bash
# Quits the program's way many times over at the moments that used to hang
# (during a batch, right after a batch with covers, during a crawl): each
# round runs the catalogue_quit test, whose every case is a process of its
# own timed from its quit to its end. Prints the slowest quit of each round
# and how many rounds failed; one round that failed is a quit that hung.
# Usage: bench/quit_loop.sh [ROUNDS] (after a build into ./build)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ROUNDS="${1:-20}"
TEST="$ROOT/build/tests-bin/catalogue_quit"
[ -x "$TEST" ] || { echo "build first: $TEST is missing" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
failed=0
for round in $(seq 1 "$ROUNDS"); do
  start=$(date +%s%N)
  if out=$("$TEST" 2>&1); then
    echo "round $round: ok in $(( ($(date +%s%N) - start) / 1000000 )) ms"
  else
    failed=$((failed + 1))
    echo "round $round: FAILED"
    echo "$out" | grep -E "FAIL|Loc" || true
  fi
done
echo "$failed of $ROUNDS rounds failed"
[ "$failed" -eq 0 ]
