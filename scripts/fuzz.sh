#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (address and undefined
# behaviour sanitizers) into ./build-fuzz and runs each for a bounded time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET ...]
#
# Targets: reply filename service catalogue sheet (all by default); 300 s each
# by default. Seeds come from tests/fuzz/corpus/TARGET (never written to); the
# growing corpus lives in build-fuzz/corpus/TARGET, findings in
# build-fuzz/findings/TARGET, logs in build-fuzz/logs. Runs at low priority,
# one process at a time; after a finding the target is started again for the
# rest of its time, so one run reports all it finds. Only our own code
# counts: a fault whose first frame lies in another library (freexl's known
# overreads, were it ever fuzzed in-process again) goes to
# build-fuzz/findings-outside/TARGET and is listed, not reported. Exit status
# 1 when a target found something in our code: copy the input into
# tests/fuzz/regressions/TARGET/, fix it, and fuzz_replay keeps it.
# FUZZ_BUILD_DIR and CXX (a clang++) override the defaults.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${1:-300}"
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(reply filename service catalogue sheet)

CXX="${CXX:-$(command -v clang++-14 || command -v clang++ || true)}"
if [ -z "$CXX" ] || ! "$CXX" --version | grep -q clang; then
  echo "fuzz.sh needs clang and libFuzzer (Debian: clang-14 libfuzzer-14-dev)" >&2
  exit 2
fi
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRINDLEX_FUZZ=ON -DBUILD_TESTING=OFF -DBRINDLEX_FOLDERS="platform;common;download;service" "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target "${TARGETS[@]/#/fuzz_}"

# Longest input per target: a reply or a request of a few KiB says all; a
# workbook needs room for its zip or OLE structure.
declare -A MAX_LEN=([reply]=8192 [filename]=2048 [service]=8192 [catalogue]=2048 [sheet]=65536)
declare -A DICT=([service]=service.dict [catalogue]=service.dict [reply]=reply.dict [sheet]=sheet.dict)

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen
# The first frame of a sanitizer report that is neither the sanitizer's own
# nor the C library's: where the fault happened.
first_frame() {
  grep -E '^ +#[0-9]+ 0x' "$1" | grep -v -E 'sanitizer|__asan|__ubsan|/libc\.so|/libc-|/libstdc\+\+|__interceptor_|compiler-rt|libFuzzer|FuzzerLoop|fuzzer::' \
    | head -n 1 | sed 's/^ *//'
}

found=0
for target in "${TARGETS[@]}"; do
  corpus="$BUILD_DIR/corpus/$target"
  findings="$BUILD_DIR/findings/$target"
  log="$BUILD_DIR/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  options=(-max_len="${MAX_LEN[$target]:-4096}" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$findings/")
  if [ -n "${DICT[$target]:-}" ]; then
    options+=(-dict="$ROOT/tests/fuzz/dict/${DICT[$target]}")
  fi
  echo "== $target: ${SECONDS_EACH}s, log $log"
  : >"$log"
  # The service targets keep their demo data between starts: making it
  # anew (database, keys) would eat the first input's time limit.
  export BRINDLEX_FUZZ_SERVICE_DATA="$BUILD_DIR/service-data"
  mkdir -p "$BRINDLEX_FUZZ_SERVICE_DATA"
  if [ "$target" = service ] || [ "$target" = catalogue ]; then
    : >"$BUILD_DIR/empty-input"
    "$BUILD_DIR/fuzz-bin/fuzz_$target" "$BUILD_DIR/empty-input" >/dev/null 2>&1 || true
  fi
  status=0
  started=$(date +%s)
  outside="$BUILD_DIR/findings-outside/$target"
  for attempt in $(seq 1 25); do
    left=$(( SECONDS_EACH - ($(date +%s) - started) ))
    [ "$left" -gt 0 ] || break
    run=0
    : >"$log.attempt"
    (cd "$BUILD_DIR" && nice -n 10 "$BUILD_DIR/fuzz-bin/fuzz_$target" "${options[@]}" -max_total_time="$left" \
      "$corpus" "$ROOT/tests/fuzz/corpus/$target") >>"$log.attempt" 2>&1 || run=$?
    cat "$log.attempt" >>"$log"
    [ "$run" -eq 0 ] && break
    # A fault whose first frame past the sanitizer and C library lies in
    # another library (a known overread in a system library) is kept
    # apart and not reported as ours.
    frame=$(first_frame "$log.attempt")
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log.attempt" | tail -n 1)
    if [ -n "$frame" ] && [[ "$frame" != *"$ROOT/"* ]] && [ -n "$artifact" ] && [ -f "$artifact" ]; then
      mkdir -p "$outside"
      mv "$artifact" "$outside/"
      echo "   outside our code ($frame): $(basename "$artifact")"
      continue
    fi
    status=$run
  done
  rm -f "$log.attempt"
  grep -E '^#[0-9]+ +DONE|^stat::number_of_executed_units|^stat::average_exec_per_sec' "$log" | tail -n 3 || tail -n 5 "$log"
  echo "   ran $(( $(date +%s) - started ))s, load $(cut -d' ' -f1-3 /proc/loadavg); corpus: $(ls "$corpus" | wc -l) inputs"
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    found=1
    echo "   FOUND in our code (exit $status): $(ls "$findings" | tr '\n' ' ')"
    grep -m 3 -E 'ERROR: AddressSanitizer|runtime error|property failed|deadly signal|timeout' "$log" || true
  fi
done
exit "$found"
