#!/usr/bin/env bash
# Checks the package scripts/package.sh made: lintian reports no error, and
# the programs unpacked into a temporary root (dpkg-deb -x) start from there
# with their libraries, helper and data found relative to themselves.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
DEB="$(ls "$BUILD_DIR"/brindlex-video_*.deb | head -n1)"
echo "Checking $DEB"

# Errors fail the check; warnings are listed for whoever reads the log.
lintian --no-tag-display-limit --fail-on error "$DEB"

UNPACKED="$(mktemp -d)"
trap 'rm -rf "$UNPACKED"' EXIT
dpkg-deb -x "$DEB" "$UNPACKED"
for f in usr/bin/BrindlexVideo usr/bin/UpdateBrindlexVideo usr/bin/brindlex-service usr/bin/brindlex-cli \
         usr/libexec/brindlex-video/brindlex-xls-reader usr/libexec/brindlex-video/brindlex-xlsx-writer \
         usr/share/brindlex-video/BrindlexConfig.ini usr/share/brindlex-video/config/platform.json \
         usr/share/applications/org.brindlex.BrindlexVideo.desktop \
         usr/share/applications/org.brindlex.UpdateBrindlexVideo.desktop \
         usr/share/metainfo/org.brindlex.BrindlexVideo.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/org.brindlex.BrindlexVideo.png \
         usr/share/icons/hicolor/scalable/apps/org.brindlex.BrindlexVideo.svg \
         usr/share/doc/brindlex-video/copyright; do
  [ -e "$UNPACKED/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
# Nothing of the build machine: no path of the build folder in any file.
if grep -rlF "$BUILD_DIR" "$UNPACKED" >/dev/null; then
  echo "the package names the build folder:"; grep -rlF "$BUILD_DIR" "$UNPACKED"; exit 1
fi

cd "$UNPACKED"
"$UNPACKED/usr/bin/BrindlexVideo" --version
"$UNPACKED/usr/bin/UpdateBrindlexVideo" --version
"$UNPACKED/usr/bin/brindlex-cli" --version
"$UNPACKED/usr/bin/brindlex-service" --help >/dev/null
# The workbook helper writes a one-cell table: it starts with its libraries
# and makes a zip.
printf 'BXW1\001\000\000\000\001\000\000\000\001\000\000\000\001\000\000\000a' \
  | "$UNPACKED/usr/libexec/brindlex-video/brindlex-xlsx-writer" "$UNPACKED/check.xlsx"
[ "$(head -c 2 "$UNPACKED/check.xlsx")" = PK ] || { echo "the workbook helper wrote no workbook"; exit 1; }
echo "package ok"
