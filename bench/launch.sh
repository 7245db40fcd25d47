#!/usr/bin/env bash
# How much the two tweaks add to the host's start.
#
# "Start" is the wall time of a whole host-sim run whose step list is the single
# step `quit`: from the exec until the host has read its first step (the device
# set up, the tweaks installed and loaded, the home screen built) and then left
# at once; the quit itself is one branch and the exit, both of which the two
# runs share. The runs alternate between the same host with the built tweaks
# (both on: Enabledvtr, kEnableLocalDownload, kEnableFocusMode) and with an empty
# tweaks folder, each on a device of its own with the same preferences (a device
# keeps the tweaks once installed). Prints the medians, their difference and the
# median of the pair-by-pair differences.
#
#   bench/launch.sh [WORK_DIR]     (RUNS=N pairs, 15 by default)
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  -*) echo "$(basename "$0"): unknown option $1 (see --help)" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-${TMPDIR:-/tmp}/launch-bench}
build=${BUILD_DIR:-$root/build}
host=$build/bin/host-sim
defaults=$build/bin/defaults
runs=${RUNS:-15}

[ -x "$host" ] && [ -x "$defaults" ] || BUILD_DIR=$build "$root/scripts/build"
rm -rf "$work/device-with" "$work/device-without"
mkdir -p "$work/device-with" "$work/device-without" "$work/no-tweaks"
printf 'quit\n' >"$work/quit.txt"
for device in with without; do
  for key in Enabledvtr kEnableLocalDownload kEnableFocusMode; do
    "$defaults" --device-root "$work/device-$device" write com.example.videohost "$key" -bool YES
  done
done

# run with|without: one start; prints microseconds.
run() {
  local tweaks=$build/tweaks start end
  [ "$1" = without ] && tweaks=$work/no-tweaks
  start=$(date +%s%N)
  "$host" --device-root "$work/device-$1" --tweaks "$tweaks" --script "$work/quit.txt" >"$work/out-$1.txt" 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

run with >/dev/null   # the first run sets up the device and warms the page cache
run without >/dev/null
grep -q 'loaded Fetchling.so' "$work/out-with.txt" && grep -q 'loaded Hushbar.so' "$work/out-with.txt" ||
  { echo "launch.sh: the tweaks did not load:" >&2; cat "$work/out-with.txt" >&2; exit 1; }
! grep -q 'loaded' "$work/out-without.txt" ||
  { echo "launch.sh: the run without tweaks loaded some:" >&2; cat "$work/out-without.txt" >&2; exit 1; }
: >"$work/pairs.txt"
for i in $(seq "$runs"); do
  echo "$(run with) $(run without)" >>"$work/pairs.txt"
done
w=$(cut -d' ' -f1 "$work/pairs.txt" | median)
n=$(cut -d' ' -f2 "$work/pairs.txt" | median)
d=$(awk '{print $1 - $2}' "$work/pairs.txt" | median)
echo "host-sim start, median of $runs alternating pairs; load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v w="$w" -v n="$n" -v d="$d" 'BEGIN {
  printf "| with both tweaks ms | without ms | difference of medians ms | median pair difference ms |\n"
  printf "|---|---|---|---|\n"
  printf "| %.1f | %.1f | %.1f | %.1f |\n", w / 1000, n / 1000, (w - n) / 1000, d / 1000 }'
