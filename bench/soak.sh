#!/usr/bin/env bash
# Twenty whole roads in one host process, with the open file descriptors, threads,
# temporary files and resident memory after each. Nothing should grow after road 2.
#
#   bench/soak.sh [ROADS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build" >/dev/null
SOAK_ROADS=${1:-20} SOAK_REPORT=1 "$build/bin/fetchling_soak_tests" --gtest_brief=1
