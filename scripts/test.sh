#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite headless. The
# tests get a private D-Bus session with an unlocked secret store, so the
# protected settings values are exercised for real.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/install-deps.sh"
BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_HOME="$(mktemp -d)"
cd "$BUILD_DIR"
exec dbus-run-session -- sh -c '
  echo -n brindlex-tests | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --output-on-failure --timeout 300 -j"${CTEST_JOBS:-2}" "$@"
' ctest "$@"
