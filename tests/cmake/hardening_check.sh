#!/usr/bin/env bash
# hardening_check.sh LIST COMPILE_COMMANDS FORTIFY CF_PROTECTION
#
# Reads every program and library named in LIST (lines "TYPE ROLE FILE", written
# by the build) back and fails, naming the file and what it lacks, on any that
# is not hardened as cmake/Hardening.cmake builds it:
#   - position independent (ELF type DYN; a program flagged PIE);
#   - full RELRO: a GNU_RELRO segment and immediate binding (BIND_NOW);
#   - each of its compile units built with -fstack-protector-strong, and with
#     -fcf-protection when CF_PROTECTION is 1, as the units' own record of their
#     options says (in a build with debug information).
# A flag leaves no mark of its own in a file that happens to need none of what
# it adds (_FORTIFY_SOURCE in a file that calls no checked function, the stack
# protector in one without arrays), so every command of COMPILE_COMMANDS must
# carry the compile flags too, with -D_FORTIFY_SOURCE=2 when FORTIFY is "yes".
set -euo pipefail
# readelf and nm speak the user's language otherwise; the patterns read English.
export LC_ALL=C
list=$1 commands=$2 fortify=$3 cf=${4:-0}
[[ $cf =~ ^(1|ON|TRUE|YES)$ ]] && cf=1 || cf=0
failed=0 checked=0

fault() { echo "hardening: $1: $2"; failed=$((failed + 1)); }

check_file() {  # TYPE FILE
  local type=$1 file=$2 header dynamic segments producers
  # Read whole first: a reader that stops early would fail the pipeline.
  header=$(readelf -hW "$file")
  dynamic=$(readelf -dW "$file")
  segments=$(readelf -lW "$file")
  grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" || fault "$file" "not position independent (ELF type is not DYN)"
  if [ "$type" = EXECUTABLE ] && ! grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic"; then
    fault "$file" "a program not linked as PIE"
  fi
  grep -q GNU_RELRO <<<"$segments" || fault "$file" "no GNU_RELRO segment"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fault "$file" "not bound at load (no BIND_NOW)"

  producers=$(readelf --debug-dump=info --dwarf-depth=1 "$file" 2>/dev/null | grep -E 'DW_AT_producer.*: GNU C' | sed 's/.*: GNU /GNU /' | sort -u || true)
  [ -n "$producers" ] || return 0
  local bare
  bare=$(grep -v -- '-fstack-protector-strong' <<<"$producers" | head -1 || true)
  [ -z "$bare" ] || fault "$file" "a unit built without -fstack-protector-strong: $bare"
  if [ "$cf" = 1 ]; then
    bare=$(grep -v -- '-fcf-protection' <<<"$producers" | head -1 || true)
    [ -z "$bare" ] || fault "$file" "a unit built without -fcf-protection: $bare"
  fi
  return 0
}

while read -r type role file; do
  [ -n "$file" ] || continue
  checked=$((checked + 1))
  if [ ! -f "$file" ]; then
    fault "$file" "not built"
    continue
  fi
  # Run apart so that its output can be counted: one line a fault.
  out=$(check_file "$type" "$file")
  if [ -n "$out" ]; then
    echo "$out"
    failed=$((failed + $(grep -c . <<<"$out")))
  fi
done <"$list"

# compile_flag FLAG: every compile command carries FLAG.
compile_flag() {
  local total without
  total=$(grep -c '"command"' "$commands" || true)
  without=$(grep '"command"' "$commands" | grep -vc -- "$1" || true)
  [ "$total" -gt 0 ] || fault "$commands" "no compile commands"
  [ "$without" -eq 0 ] || fault "$commands" "$without of $total compile commands without $1"
}
compile_flag -fstack-protector-strong
[ "$cf" = 1 ] && compile_flag -fcf-protection
[ "$fortify" = yes ] && compile_flag -D_FORTIFY_SOURCE=2

[ "$checked" -gt 0 ] || fault "$list" "lists no file"
echo "hardening: $checked files checked, $failed faults"
[ "$failed" -eq 0 ]
