#!/usr/bin/env bash
# Side-by-side timing of `defaults read` (our property-list reader, then the
# text it prints) against `plistutil` converting the same file to XML, on a
# binary preferences file {"values": [0, 1, ..., N-1]} of 100,000 and of
# 2,000,000 numbers. Five runs each (RUNS=N for more), alternating, median wall
# time and peak RSS. The input is read once right before every timed run, since
# idle file pages are dropped within minutes. Runs longer than TIMEOUT seconds
# (default 300) are stopped and shown as the limit, with an RSS of 0.
#
#   bench/plist_read.sh [WORK_DIR]   (inputs are kept in WORK_DIR between runs)
#   DEFAULTS=/path/to/defaults bench/plist_read.sh   (another build of the tool)
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  -*) echo "$(basename "$0"): unknown option $1 (see --help)" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-${TMPDIR:-/tmp}/plist-read-bench}
build=${BUILD_DIR:-$root/build}
ours=${DEFAULTS:-$build/bin/defaults}
runs=${RUNS:-5}
limit=${TIMEOUT:-300}
mkdir -p "$work"

[ -x "$ours" ] || BUILD_DIR=$build "$root/scripts/build"
command -v plistutil >/dev/null || "$root/scripts/setup"
command -v plistutil >/dev/null || { echo "plist_read.sh: needs plistutil (Debian package libplist-utils)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "plist_read.sh: needs /usr/bin/time (Debian package 'time')" >&2; exit 1; }

device=$work/device
mkdir -p "$device"
bundle=com.example.plistbench

# The binary list of N numbers, made by plistutil from its XML form (once: the
# library's binary writer takes minutes over 2,000,000 numbers).
make_input() {
  local n=$1 bin=$work/values-$1.plist
  [ -s "$bin" ] && return
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<plist version="1.0"><dict><key>values</key><array>'
    seq 0 $((n - 1)) | sed 's|.*|<integer>&</integer>|'
    echo '</array></dict></plist>'
  } >"$work/values-$n.xml"
  plistutil -i "$work/values-$n.xml" -o "$bin" -f bin
  rm -f "$work/values-$n.xml"
}

# Where the device keeps the bench domain's preferences. The list of an
# earlier run goes first, so that the tool does not write it all back.
prefs_path() {
  find "$device" -name "$bundle.plist" -delete
  "$ours" --device-root "$device" write "$bundle" seed -int 1 >/dev/null
  find "$device" -name "$bundle.plist" -print -quit
}

# run NAME FILE: one timed run; prints "milliseconds kilobytes".
run() {
  local name=$1 file=$2 prefs start end
  cat "$file" >/dev/null
  start=$(date +%s%N)
  if [ "$name" = ours ]; then
    timeout "$limit" /usr/bin/time -f %M -o "$work/rss" "$ours" --device-root "$device" read "$bundle" \
      >/dev/null || echo 0 >"$work/rss"
  else
    timeout "$limit" /usr/bin/time -f %M -o "$work/rss" plistutil -i "$file" -o /dev/null || echo 0 >"$work/rss"
  fi
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -1 "$work/rss")"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

bench_size() {
  local n=$1 file=$work/values-$1.plist prefs i
  make_input "$n"
  prefs=$(prefs_path)
  cp "$file" "$prefs"
  : >"$work/ours.txt"
  : >"$work/plistutil.txt"
  for i in $(seq "$runs"); do
    run ours "$prefs" >>"$work/ours.txt"
    run plistutil "$file" >>"$work/plistutil.txt"
  done
  local ot pt orss prss
  ot=$(cut -d' ' -f1 "$work/ours.txt" | median)
  pt=$(cut -d' ' -f1 "$work/plistutil.txt" | median)
  orss=$(cut -d' ' -f2 "$work/ours.txt" | median)
  prss=$(cut -d' ' -f2 "$work/plistutil.txt" | median)
  awk -v n="$n" -v ot="$ot" -v pt="$pt" -v orss="$orss" -v prss="$prss" -v b="$(stat -c %s "$file")" \
      'BEGIN { printf "| %d | %d | %d | %d | %.2f | %.1f | %.1f |\n", n, b, ot, pt, ot / (pt > 0 ? pt : 1), orss / 1024, prss / 1024 }'
}

echo "median of $runs alternating runs; wall ms; peak RSS MiB"
echo "| numbers | file bytes | defaults read ms | plistutil ms | ours/plistutil | ours RSS | plistutil RSS |"
echo "|---|---|---|---|---|---|---|"
bench_size 100000
bench_size 2000000
