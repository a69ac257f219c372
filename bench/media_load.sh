#!/usr/bin/env bash
# Ranged media reads, the service next to nginx in the same run: CLIENTS
# parallel curl clients each read the first MIB MiB of the huge demo video
# (900001) with a Range request, first from a running brindlex-service, then
# from a private nginx (package nginx-light) serving the very same bytes as a
# plain file. Prints the aggregate throughput of each and the ratio.
# Usage: bench/media_load.sh [BASE_URL] [CLIENTS] [MIB] [ROUNDS]
#   (start the service first, e.g.
#    build/bin/brindlex-service --data /tmp/large --demo-size large --port 8621 --quiet)
set -euo pipefail
BASE="${1:-http://127.0.0.1:8621}"
CLIENTS="${2:-32}"
MIB="${3:-256}"
ROUNDS="${4:-2}"
command -v nginx >/dev/null || { echo "nginx is missing: apt-get install nginx-light" >&2; exit 1; }

work=$(mktemp -d /tmp/brindlex-media-bench.XXXXXX)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

last=$((MIB * 1024 * 1024 - 1))
mkdir -p "$work/root/media" "$work/logs" "$work/temp"
# The same bytes as a plain file, taken from the service itself.
curl -sf -r "0-$last" -o "$work/root/media/900001.mp4" "$BASE/media/900001.mp4"
[ "$(stat -c %s "$work/root/media/900001.mp4")" -eq $((last + 1)) ] || { echo "short read from the service" >&2; exit 1; }

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/temp;
  proxy_temp_path $work/temp;
  fastcgi_temp_path $work/temp;
  uwsgi_temp_path $work/temp;
  scgi_temp_path $work/temp;
  server {
    listen 127.0.0.1:$port;
    root $work/root;
  }
}
EOF
nginx -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/media/900001.mp4" -r 0-0 && break; sleep 0.1; done

# Wall time of CLIENTS parallel ranged reads; prints MB/s over all bytes.
run() {
  local url="$1" start end
  start=$(date +%s.%N)
  for _ in $(seq "$CLIENTS"); do
    curl -sf -r "0-$last" -o /dev/null "$url" &
  done
  wait
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v n="$CLIENTS" -v m="$MIB" 'BEGIN { printf "%.0f", n * m * 1.048576 / (e - s) }'
}

printf '%-6s %14s %14s %7s   %s\n' round service_MB/s nginx_MB/s ratio load
for round in $(seq "$ROUNDS"); do
  service=$(run "$BASE/media/900001.mp4")
  sleep 2
  nginx=$(run "http://127.0.0.1:$port/media/900001.mp4")
  sleep 2
  printf '%-6s %14s %14s %6.0f%%   %s\n' "$round" "$service" "$nginx" "$(awk -v a="$service" -v b="$nginx" 'BEGIN { print 100 * a / b }')" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
done
