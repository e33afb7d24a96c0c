#!/usr/bin/env bash
# Builds Gearhunt and runs every test. --sanitize builds with address and undefined-behaviour
# sanitizers in build-asan/ and runs the suite there. --quick leaves out the long multi-node and
# hang-up runs (the soak label) for a fast inner loop; the two combine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build"
extra=()
select=()
for arg in "$@"; do
  case "$arg" in
    --sanitize)
      dir="$top/build-asan"
      extra=(-DGRHUNT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
      ;;
    --quick) select=(-LE soak) ;;
    *)
      echo "usage: $0 [--quick] [--sanitize]" >&2
      exit 2
      ;;
  esac
done
"$top/scripts/deps.sh"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
ninja -C "$dir"
cd "$dir"
if [ ${#select[@]} -gt 0 ]; then
  echo "Quick run: the soak-labelled tests (long multi-node and hang-up runs) are left out;" \
    "./scripts/test.sh without --quick runs them."
fi
ctest --output-on-failure -j "$(nproc)" --timeout 300 "${select[@]}"
