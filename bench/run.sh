#!/usr/bin/env bash
# Builds in release mode into its own folder (build-release, or $BENCH_BUILD_DIR)
# and runs every benchmark next to its peer (curl, aria2c, nginx-light, a
# program with one web view); prints one line per benchmark. Arguments go to
# bench/run.py, e.g. `bash bench/run.sh --repetitions 5 --only big,paste`.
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
cmake --build "$BUILD_DIR" -j"$(nproc)" --target brindlex-service bench_entry_download bench_batch_download \
  bench_idle_list bench_list_insert bench_startup bench_webview_peer >&2
exec /usr/bin/python3 "$ROOT/bench/run.py" --build "$BUILD_DIR" "$@"
