#!/usr/bin/env bash
# media_symbols_check.sh LIST FFMPEG
#
# FFmpeg is reached through the media engine alone. Over every program and
# library named in LIST (lines "TYPE ROLE FILE", written by the build):
#   - none but the engine (ROLE "engine") defines a function or variable of
#     FFmpeg's libraries (av_*, avformat_*, avcodec_*, ...): no copy of their
#     code is linked anywhere else;
#   - none but the engine and the test programs that make media with the
#     system's encoders (ROLE "maker") needs one of FFmpeg's libraries;
#   - the engine exports its entry table and nothing else, and every symbol it
#     uses is found in the libraries it names. With FFMPEG "embedded" it holds
#     FFmpeg's code itself and needs none of the system's media libraries; with
#     "system" it holds none of it and needs libavformat, libavcodec and
#     libavutil;
#   - no shared library leaves a symbol for the program that loads it to supply.
set -euo pipefail
# readelf and nm speak the user's language otherwise; the patterns read English.
export LC_ALL=C
list=$1 ffmpeg=$2
failed=0 checked=0
media_names='^(av|avio|avformat|avcodec|avutil|avfilter|avdevice|swr|swresample|sws|ff)_'
media_libraries='lib(avformat|avcodec|avutil|avfilter|avdevice|swresample|swscale|postproc)\.so'

fault() { echo "media symbols: $1: $2"; failed=$((failed + 1)); }

needed_media() { readelf -dW "$1" | grep NEEDED | grep -Eo "$media_libraries" | sort -u || true; }

while read -r type role file; do
  [ -n "$file" ] || continue
  checked=$((checked + 1))
  [ -f "$file" ] || { fault "$file" "not built"; continue; }

  defined=$( { nm --defined-only "$file" 2>/dev/null; nm -D --defined-only "$file" 2>/dev/null; } |
    awk '{ print $NF }' | grep -E "$media_names" | sort -u | head -5 || true)
  if [ "$role" = engine ] && [ "$ffmpeg" = embedded ]; then
    [ -n "$defined" ] || fault "$file" "holds none of FFmpeg's code although built with it embedded"
  else
    [ -z "$defined" ] || fault "$file" "defines media library symbols of its own: $(echo $defined)"
  fi

  needs=$(needed_media "$file")
  case $role in
    plain)
      [ -z "$needs" ] || fault "$file" "needs the media libraries itself: $(echo $needs)" ;;
    engine)
      if [ "$ffmpeg" = embedded ]; then
        [ -z "$needs" ] || fault "$file" "needs the system's media libraries although FFmpeg is embedded: $(echo $needs)"
      else
        for lib in libavformat libavcodec libavutil; do
          grep -q "^$lib\.so" <<<"$needs" || fault "$file" "does not name $lib"
        done
      fi
      exported=$(nm -D --defined-only "$file" | awk '{ print $NF }' | sort -u)
      [ "$exported" = media_engine_entries ] || fault "$file" "exports more than its entry table: $(echo $exported | head -c 300)" ;;
  esac

  if [ "$type" != EXECUTABLE ]; then
    # ldd -r resolves every symbol against the libraries the file names.
    missing=$(ldd -r "$file" 2>&1 | grep -E 'undefined symbol|not found' | head -3 || true)
    [ -z "$missing" ] || fault "$file" "leaves symbols to the program: $missing"
  fi
done <"$list"

[ "$checked" -gt 0 ] || fault "$list" "lists no file"
echo "media symbols: $checked files checked, $failed faults"
[ "$failed" -eq 0 ]
