#!/usr/bin/env bash
# Side-by-side timing of fetchling-merge (the tweak's merger over the platform's
# export session, as the player starts it) against the ffmpeg command doing the
# same job (stream copy, index ahead of the media):
#   1. a 120 s 1080p H.264 video-only MP4 with a 120 s AAC M4A
#   2. a 30 s 720p VP9 WebM with the same M4A
# Both take the same range, the one the player asks for: from 0 to the video's
# length truncated to whole seconds, plus one second. Each round runs, in turn,
# ours, ffmpeg, a plain copy of the two inputs into one file (cat), and ours with
# --help alone (its start-up: loading the program and its libraries). The round's
# ratio ours/ffmpeg is taken pair by pair and the median of the rounds printed
# with its range; "work" is ours minus its start-up, set against the copy. Wall
# times and peak RSS are medians. The inputs are read once right before every
# timed run, since idle file pages are dropped within minutes.
#
#   bench/merge.sh [WORK_DIR]     (inputs are kept in WORK_DIR between runs; RUNS=N rounds, 5 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-${TMPDIR:-/tmp}/merge-bench}
build=${BUILD_DIR:-$root/build}
ours=$build/bin/fetchling-merge
runs=${RUNS:-5}
mkdir -p "$work"

[ -x "$ours" ] || BUILD_DIR=$build "$root/scripts/build"
command -v ffmpeg >/dev/null || { echo "merge.sh: needs ffmpeg" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "merge.sh: needs /usr/bin/time (Debian package 'time')" >&2; exit 1; }

make_inputs() {
  local v1080=$work/video-1080p-120s.mp4 audio=$work/audio-120s.m4a vp9=$work/video-720p-30s.webm
  [ -s "$v1080" ] || ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 120 \
    -c:v libx264 -preset ultrafast -b:v 8M -g 60 -an "$v1080"
  [ -s "$audio" ] || ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=120 \
    -ac 2 -c:a aac -b:a 128k "$audio"
  [ -s "$vp9" ] || ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -t 30 \
    -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 2M -g 60 -an "$vp9"
}

# The player's range for a video file: its length in whole seconds, plus one.
range_seconds() {
  local length
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
  echo $(( ${length%.*} + 1 ))
}

# run NAME VIDEO AUDIO SECONDS: one timed run; prints "microseconds kilobytes".
run() {
  local name=$1 video=$2 audio=$3 seconds=$4 out=$work/out-$1.mp4
  rm -f "$out"
  cat "$video" "$audio" >/dev/null
  local start end
  start=$(date +%s%N)
  if [ "$name" = ours ]; then
    /usr/bin/time -f %M -o "$work/rss" "$ours" --video "$video" --audio "$audio" -o "$out" >/dev/null
  elif [ "$name" = startup ]; then
    /usr/bin/time -f %M -o "$work/rss" "$ours" --help >/dev/null 2>&1 || true
  elif [ "$name" = copy ]; then
    /usr/bin/time -f %M -o "$work/rss" cat "$video" "$audio" >"$out"
  else
    /usr/bin/time -f %M -o "$work/rss" ffmpeg -v error -y -i "$video" -i "$audio" \
      -map 0:v:0 -map 1:a:0 -c copy -t "$seconds" -movflags +faststart "$out"
  fi
  end=$(date +%s%N)
  # The output goes at once: a file of dirty pages left behind would be written
  # back during the next runs and slow whichever side runs then.
  if [ "$name" = ours ] || [ "$name" = ffmpeg ]; then stat -c %s "$out" >"$work/bytes-$name"; fi
  rm -f "$out"
  echo "$(( (end - start) / 1000 )) $(tail -1 "$work/rss")"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { cut -d' ' -f"$2" "$work/$1.txt"; }

bench_pair() {
  local label=$1 video=$2 audio=$3 i seconds name
  seconds=$(range_seconds "$video")
  for name in ours ffmpeg copy startup; do : >"$work/$name.txt"; done
  for i in $(seq $runs); do
    for name in ours ffmpeg copy startup; do
      run "$name" "$video" "$audio" "$seconds" >>"$work/$name.txt"
    done
  done
  # One line per round: ours/ffmpeg, and ours after start-up against the copy.
  paste -d' ' <(field ours 1) <(field ffmpeg 1) <(field copy 1) <(field startup 1) |
    awk '{ printf "%.4f %.4f\n", $1 / $2, ($1 - $4) / $3 }' >"$work/ratios.txt"
  local ot ft ct st orss frss
  ot=$(field ours 1 | median)
  ft=$(field ffmpeg 1 | median)
  ct=$(field copy 1 | median)
  st=$(field startup 1 | median)
  orss=$(field ours 2 | median)
  frss=$(field ffmpeg 2 | median)
  local ratio range perCopy
  ratio=$(cut -d' ' -f1 "$work/ratios.txt" | median)
  range=$(cut -d' ' -f1 "$work/ratios.txt" | sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f–%.2f", lo, hi}')
  perCopy=$(cut -d' ' -f2 "$work/ratios.txt" | median)
  awk -v l="$label" -v ot="$ot" -v ft="$ft" -v ct="$ct" -v st="$st" -v r="$ratio" -v rr="$range" -v w="$perCopy" \
      -v orss="$orss" -v frss="$frss" \
      -v ob="$(cat "$work/bytes-ours")" -v fb="$(cat "$work/bytes-ffmpeg")" \
      'BEGIN { printf "| %s | %.1f | %.1f | %.2f (%s) | %.1f | %.1f | %.1f | %.2f | %.1f | %.1f | %d | %d |\n",
               l, ot / 1000, ft / 1000, r, rr, st / 1000, (ot - st) / 1000, ct / 1000, w, orss / 1024, frss / 1024, ob, fb }'
}

make_inputs
echo "$runs alternating rounds; wall ms (medians); ours/ffmpeg: median of the rounds' ratios (range);"
echo "work = ours - start-up, per round against the copy; peak RSS MiB; output bytes; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| merge | ours ms | ffmpeg ms | ours/ffmpeg | start-up ms | ours - start-up ms | copy ms | work/copy | ours RSS | ffmpeg RSS | ours bytes | ffmpeg bytes |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
bench_pair "H.264 1080p 120 s + AAC" "$work/video-1080p-120s.mp4" "$work/audio-120s.m4a"
bench_pair "VP9 720p 30 s + AAC" "$work/video-720p-30s.webm" "$work/audio-120s.m4a"
