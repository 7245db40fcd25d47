#!/usr/bin/env bash
# Twenty whole roads in one host process, with the open file descriptors, threads,
# temporary files and resident memory after each; every fifth road leaves its
# screen as soon as its run starts. Nothing should grow after road 2, the road
# after which pools and caches are warm; the last line sums resident memory up
# from there.
#
#   bench/soak.sh [ROADS]
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  -*) echo "$(basename "$0"): unknown option $1 (see --help)" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build" >/dev/null
SOAK_ROADS=${1:-20} SOAK_REPORT=1 "$build/tests/bin/fetchling_soak_tests" --gtest_brief=1 |
  awk '{ print }
       /^road / { road = $2 + 0; rss[road] = $(NF - 1) }
       END {
         if (road > 2)
           printf "rss from road 2 to road %d: %d -> %d KiB (%+d KiB)\n", road, rss[2], rss[road], rss[road] - rss[2]
       }'
