#!/usr/bin/env bash
# Runs clang-tidy's check for easily swapped parameters over the door's own sources (not tests,
# benchmarks or fuzzers), with the compile commands of a configured build folder. Exits non-zero
# when any routine has three or more adjacent parameters a caller could swap without a warning.
# Usage: scripts/tidy.sh [build-folder]   (default: build; configure it first)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -f "$build/compile_commands.json" ] || {
  echo "no $build/compile_commands.json: configure the build first" >&2
  exit 2
}
command -v run-clang-tidy >/dev/null || {
  echo "run-clang-tidy not found (Debian package clang-tidy)" >&2
  exit 2
}

dirs='(app|game|scores|door|dropfile|display|session|platform)'
config='{Checks: "-*,bugprone-easily-swappable-parameters",
  CheckOptions: [{key: bugprone-easily-swappable-parameters.MinimumLength, value: 3},
    {key: bugprone-easily-swappable-parameters.SuppressParametersUsedTogether, value: false}]}'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's flags are GCC's; clang does not know some of them.
run-clang-tidy -p "$build" -j "${TIDY_JOBS:-4}" -quiet -config="$config" \
  -extra-arg=-Wno-unknown-warning-option -header-filter="^$root/$dirs/" \
  "^$root/$dirs/" >"$log" 2>&1 || true
findings=$(grep -E 'warning: .*\[bugprone-easily-swappable-parameters\]' "$log" |
  sed -e "s|$root/||" -e 's/\x1b\[[0-9;]*m//g' | sort -u || true)
errors=$(grep -E '^Error while processing' "$log" || true)
if [ -n "$errors" ]; then
  echo "$errors" >&2
  exit 2
fi
if [ -n "$findings" ]; then
  echo "$findings"
  echo "$(echo "$findings" | wc -l) routines with easily swapped parameters" >&2
  exit 1
fi
echo "clean: no routine with three or more easily swapped parameters"
