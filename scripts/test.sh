#!/usr/bin/env bash
# Builds Gearhunt and runs every test. --sanitize builds with address and undefined-behaviour
# sanitizers in build-asan/ and runs the suite there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
dir="$top/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="$top/build-asan"
  extra=(-DGRHUNT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
ninja -C "$dir"
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
