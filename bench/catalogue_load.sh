#!/usr/bin/env bash
# Catalogue queries under load: wrk with 32 connections against a running
# brindlex-service (start it on a large data folder first, e.g.
#   build/service/brindlex-service --data /tmp/large --demo-size large --port 8621 --quiet
# ), one line per case: requests/s, p99 latency, errors, and "bad": replies
# that are not a 200 with a JSON object (bench/check_replies.lua).
# Usage: bench/catalogue_load.sh [BASE_URL] [SECONDS] [CONNECTIONS]
# WRK_CPUS (a taskset CPU list, e.g. 1) pins wrk; CASES (a regular expression)
# runs only the cases whose names match.
set -euo pipefail
BASE="${1:-http://127.0.0.1:8621}"
SECONDS_EACH="${2:-10}"
CONNECTIONS="${3:-32}"
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk" >&2; exit 1; }
CHECK="$(dirname "$0")/check_replies.lua"

now=$(date +%s)
month_from=$((now - 45 * 86400))
month_to=$((now - 15 * 86400))
# 红烧肉 and 网友 percent-encoded, as the programs send them.
hongshaorou='%E7%BA%A2%E7%83%A7%E8%82%89%7C'
wangyou='%E7%BD%91%E5%8F%8B%7C'

cases=(
  "no filter, page 1|/get_new_video.php?pingtai=0&page=1"
  "field + platform|/get_new_video.php?pingtai=1&tag=meishi"
  "one month, plays >= 100k, by plays|/get_new_video.php?pingtai=0&str_time=$month_from&end_time=$month_to&count=100000&orderY=2"
  "comments >= 1000, by comments asc|/get_new_video.php?pingtai=0&commentsCount=1000&orderY=3"
  "platform, by plays asc|/get_new_video.php?pingtai=2&orderY=1"
  "platform, by comments desc|/get_new_video.php?pingtai=3&orderY=4"
  "search 红烧肉 (3 chars)|/get_new_video.php?pingtai=0&search=$hongshaorou"
  "search 网友 (2 chars)|/get_new_video.php?pingtai=0&search=$wangyou"
  "search 红烧肉, by plays|/get_new_video.php?pingtai=0&search=$hongshaorou&orderY=2"
  "page 100|/get_new_video.php?pingtai=0&page=100&CrawleNumStr=10000"
  "articles, field|/get_brindlex_all_article.php?platform=1&tag=meishi&checkHeader=1"
)

printf '%-40s %10s %10s %6s %8s   %s\n' case req/s p99 bad errors load
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  path="${entry#*|}"
  [[ -z "${CASES:-}" || "$name" =~ $CASES ]] || continue
  pin=()
  [ -n "${WRK_CPUS:-}" ] && pin=(taskset -c "$WRK_CPUS")
  out=$("${pin[@]}" wrk -t2 -c"$CONNECTIONS" -d"${SECONDS_EACH}s" --timeout 30s --latency -s "$CHECK" "$BASE$path" 2>&1)
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/ {printf "%s ", $0}' <<<"$out")
  bad=$(awk '$1 == "bad" {print $2}' <<<"$out")
  printf '%-40s %10s %10s %6s %8s   %s\n' "$name" "${rps:-0}" "${p99:--}" "${bad:--}" "${errors:-0}" "$(cut -d' ' -f1-3 /proc/loadavg)"
  sleep 2
done
