#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the programs and the tests need;
# with --package also the tools that make and check the Debian package
# (dpkg-shlibdeps, lintian): about a hundred more packages a test run never
# uses. Does nothing when they are all present, so it is cheap to call every time.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qtbase5-dev qtwebengine5-dev qtmultimedia5-dev libqt5multimedia5-plugins qt5keychain-dev
  libqt5sql5-sqlite libqt5sql5-psql postgresql libpq-dev libsqlite3-dev libfreexl-dev libseccomp-dev libquazip5-dev libcpp-httplib-dev libxlsxwriter-dev
  libssl-dev libqrencode-dev librsvg2-bin libzbar-dev libpng-dev
  xvfb xauth gnome-keyring dbus-x11 fonts-wqy-microhei qttranslations5-l10n
  desktop-file-utils appstream
  # The service's durability test holds an SQLite file's write lock from a
  # second process, the sqlite3 program, as another writer would.
  sqlite3
)
if [ "${1:-}" = --package ]; then
  PACKAGES+=(dpkg-dev lintian)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

# The package starts a system-wide cluster; the tests run a private server of
# their own, so the one just started is stopped again.
if [[ " ${missing[*]} " == *" postgresql "* ]] && command -v pg_lsclusters >/dev/null 2>&1; then
  pg_lsclusters -h 2>/dev/null | while read -r version cluster _ status _; do
    if [ "$status" = online ]; then
      echo "Stopping the PostgreSQL cluster $version/$cluster the package started (the tests start their own)"
      $SUDO pg_ctlcluster "$version" "$cluster" stop || true
    fi
  done
fi
