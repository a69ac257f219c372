#!/usr/bin/env bash
# Builds the Debian package (build/brindlex-video_<version>_<arch>.deb) from the
# normal build: the install rules of packaging/ through CPack, library
# dependencies from dpkg-shlibdeps, binaries stripped.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/install-deps.sh" --package
BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/build.sh"
cd "$BUILD_DIR"
rm -f brindlex-video_*.deb
cpack -G DEB >/dev/null
ls "$BUILD_DIR"/brindlex-video_*.deb
