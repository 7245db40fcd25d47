#!/usr/bin/env bash
# imports.sh ENGINE.a IMPORTS.ld EXPORTS.list
#
# The media library functions that the engine calls, as a linker script that
# makes a program pull them in (EXTERN) and a list that exports them from it, so
# that the platform libraries holding the engine, loaded with the program or
# later, find them there.
set -euo pipefail
engine=$1 imports=$2 exports=$3
nm -u "$engine" | awk '$1 == "U" && $2 ~ /^(av|avio|avformat|avcodec|swr)_/ { print $2 }' | sort -u >"$imports.names"
[ -s "$imports.names" ] || { echo "imports.sh: $engine calls no media library function" >&2; exit 1; }
{ echo "EXTERN("; sed 's/^/  /' "$imports.names"; echo ")"; } >"$imports.tmp"
{ echo "{"; sed 's/.*/  &;/' "$imports.names"; echo "};"; } >"$exports.tmp"
rm -f "$imports.names"
mv "$imports.tmp" "$imports"
mv "$exports.tmp" "$exports"
