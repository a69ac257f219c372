#!/usr/bin/env bash
# Installs what is missing, builds, starts the local catalogue service with
# demo data on 127.0.0.1:8620 and opens BrindlexVideo against it. Without a
# display the program runs under xvfb-run (screenshots: xwd / import).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
DATA_DIR="${BRINDLEX_DATA_DIR:-$BUILD_DIR/service-data}"
PORT="${BRINDLEX_PORT:-8620}"
"$ROOT/scripts/install-deps.sh"
BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/build.sh"

mkdir -p "$DATA_DIR"
# The updater's installer on this platform is the Debian package: the service
# serves (and signs at start) the newest one scripts/package.sh made.
DEB="$(ls -t "$BUILD_DIR"/brindlex-video_*.deb 2>/dev/null | head -n1 || true)"
if [ -n "$DEB" ]; then
  NAME="$(sed -n 's/^installer=//p' "$DATA_DIR/service.ini" 2>/dev/null | head -n1)"
  mkdir -p "$DATA_DIR/installer"
  cp "$DEB" "$DATA_DIR/installer/$(basename "${NAME:-BrindlexVideo_32.deb}")"
fi
"$BUILD_DIR/bin/brindlex-service" --data "$DATA_DIR" --port "$PORT" &
SERVICE_PID=$!
trap 'kill $SERVICE_PID 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  (echo > /dev/tcp/127.0.0.1/"$PORT") 2>/dev/null && break
  sleep 0.2
done

# The updater trusts installers signed by this service's publisher key.
KEY_FILE="$DATA_DIR/keys/publisher_ed25519.pub"
if [ -s "$KEY_FILE" ]; then
  INI="$BUILD_DIR/bin/config/BrindlexConfig.ini"
  KEY="$(tr -d '\n' < "$KEY_FILE")"
  mkdir -p "$(dirname "$INI")"
  if grep -q '^PublisherKey=' "$INI" 2>/dev/null; then
    sed -i "s|^PublisherKey=.*|PublisherKey=$KEY|" "$INI"
  else
    printf '\n[Update]\nPublisherKey=%s\n' "$KEY" >> "$INI"
  fi
fi

cd "$BUILD_DIR/bin"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox}"
PROGRAM=(./BrindlexVideo)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  PROGRAM=(xvfb-run -a -s "-screen 0 1600x1000x24" "${PROGRAM[@]}")
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # No desktop session: give the program a private bus with an unlocked
  # secret store, so remembering the password neither waits on a prompt
  # nor silently stores nothing.
  dbus-run-session -- sh -c 'echo -n brindlex | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' sh "${PROGRAM[@]}"
else
  "${PROGRAM[@]}"
fi
