#!/usr/bin/env bash
# Builds in release mode into its own folder (build-release, or $BENCH_BUILD_DIR)
# and runs every benchmark next to its peer (curl, aria2c, nginx-light, a
# program with one web view); prints one line per benchmark. Arguments go to
# bench/run.py, e.g. `bash bench/run.sh --repetitions 5 --only big,paste`.
# BENCH_OLD_REF=<commit> also builds that commit's two download benches (its
# source exported beside this checkout, a release build in
# ../bench-build-<commit>) and runs the 1 GiB and batch lines with it too,
# e.g. BENCH_OLD_REF=ef0f100^ for the version before the engine move.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BENCH_BUILD_DIR:-$ROOT/build-release}"
missing=()
for tool in curl aria2c nginx /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y --no-install-recommends curl aria2 nginx-light time >&2
fi
"$ROOT/scripts/install-deps.sh" >&2
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}" CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target brindlex-service brindlex-cli bench_entry_download bench_batch_download \
  bench_idle_list bench_list_insert bench_startup bench_webview_peer >&2
if [ -n "${BENCH_OLD_REF:-}" ]; then
  commit="$(git -C "$ROOT" rev-parse --short "$BENCH_OLD_REF")"
  OLD_SRC="${BENCH_OLD_SRC:-$(dirname "$ROOT")/bench-src-$commit}"
  export BENCH_OLD_BUILD_DIR="${BENCH_OLD_BUILD_DIR:-$(dirname "$ROOT")/bench-build-$commit}"
  export BENCH_OLD_LABEL="${BENCH_OLD_LABEL:-at $commit}"
  if [ ! -f "$OLD_SRC/CMakeLists.txt" ]; then
    mkdir -p "$OLD_SRC"
    git -C "$ROOT" archive "$commit" | tar -x -C "$OLD_SRC"
  fi
  cmake -S "$OLD_SRC" -B "$BENCH_OLD_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${LAUNCHER[@]}" >/dev/null
  cmake --build "$BENCH_OLD_BUILD_DIR" -j"$(nproc)" --target bench_entry_download bench_batch_download >&2
fi
exec /usr/bin/python3 "$ROOT/bench/run.py" --build "$BUILD_DIR" "$@"
