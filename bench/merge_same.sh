#!/usr/bin/env bash
# Checks that two builds of fetchling-merge write byte-for-byte the same files,
# over a spread of inputs: H.264 with and without B-frames, open GOPs, colour and
# aspect flags in the codec set-up only, HEVC, VP9 and AV1 in WebM, MPEG-TS, Opus,
# MP3 and AC-3 audio, audio longer than the video. For a change meant to make the
# merge faster without changing what it writes; exits 1 if any pair differs.
#
#   bench/merge_same.sh OLD_MERGE_PROGRAM [NEW_MERGE_PROGRAM] [WORK_DIR]
set -euo pipefail
usage="usage: bench/merge_same.sh OLD_MERGE_PROGRAM [NEW_MERGE_PROGRAM] [WORK_DIR]"
case ${1:-} in
  -h|--help) echo "$usage"; exit 0 ;;
  '') echo "$usage" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
old=$1
new=${2:-${BUILD_DIR:-$root/build}/bin/fetchling-merge}
work=${3:-${TMPDIR:-/tmp}/merge-same}
mkdir -p "$work"
command -v ffmpeg >/dev/null || { echo "merge_same.sh: needs ffmpeg" >&2; exit 1; }

make_input() {  # NAME ARGS...: made once, kept in WORK_DIR
  local out=$work/$1; shift
  [ -s "$out" ] || ffmpeg -v error -y "$@" "$out"
}
src=(-f lavfi -i testsrc2=size=640x360:rate=30)
tone=(-f lavfi -i sine=frequency=440:sample_rate=48000)
make_input h264.mp4 "${src[@]}" -t 12 -c:v libx264 -preset ultrafast -g 30 -an
make_input h264-bframes.mp4 "${src[@]}" -t 12 -c:v libx264 -preset medium -bf 3 -g 48 -an
make_input h264-opengop.mp4 "${src[@]}" -t 12 -c:v libx264 -x264-params open-gop=1:keyint=40 -bf 2 -an
make_input h264-vui.mp4 "${src[@]}" -t 6 -c:v libx264 -preset fast -color_primaries bt709 -color_trc bt709 \
  -colorspace bt709 -aspect 16:9 -an
make_input h264-intra-refresh.mp4 "${src[@]}" -t 6 -c:v libx264 -x264-params intra-refresh=1:keyint=30 -an
make_input hevc.mp4 "${src[@]}" -t 6 -c:v libx265 -x265-params log-level=error -tag:v hvc1 -an
make_input vp9.webm "${src[@]}" -t 6 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -an
make_input av1.webm "${src[@]}" -t 3 -c:v libaom-av1 -cpu-used 8 -an
make_input h264.ts "${src[@]}" -t 6 -c:v libx264 -preset ultrafast -an
make_input aac.m4a "${tone[@]}" -t 12 -c:a aac -b:a 96k
make_input aac-long.m4a "${tone[@]}" -t 30 -c:a aac -b:a 96k
make_input opus.webm "${tone[@]}" -t 12 -c:a libopus
make_input mp3.mp4 "${tone[@]}" -t 12 -c:a libmp3lame
make_input ac3.mp4 "${tone[@]}" -t 12 -c:a ac3

pairs=(
  "h264.mp4 aac.m4a" "h264-bframes.mp4 aac.m4a" "h264-opengop.mp4 aac.m4a" "h264-vui.mp4 aac.m4a"
  "h264-intra-refresh.mp4 aac.m4a" "hevc.mp4 opus.webm" "vp9.webm aac.m4a" "av1.webm opus.webm"
  "h264.ts aac.m4a" "h264.mp4 mp3.mp4" "h264.mp4 ac3.mp4" "h264.mp4 aac-long.m4a" "h264-vui.mp4 aac-long.m4a"
)
failed=0
for pair in "${pairs[@]}"; do
  read -r video audio <<<"$pair"
  rm -f "$work/old.mp4" "$work/new.mp4"
  "$old" --video "$work/$video" --audio "$work/$audio" -o "$work/old.mp4" 2>"$work/old.err" || true
  "$new" --video "$work/$video" --audio "$work/$audio" -o "$work/new.mp4" 2>"$work/new.err" || true
  if [ ! -e "$work/old.mp4" ] && [ ! -e "$work/new.mp4" ] && cmp -s "$work/old.err" "$work/new.err"; then
    echo "same (both refused): $video + $audio"
  elif [ -e "$work/old.mp4" ] && [ -e "$work/new.mp4" ] && cmp -s "$work/old.mp4" "$work/new.mp4"; then
    echo "same: $video + $audio ($(stat -c %s "$work/new.mp4") bytes)"
  else
    echo "DIFFERENT: $video + $audio"; failed=1
  fi
done
rm -f "$work/old.mp4" "$work/new.mp4"
exit $failed
