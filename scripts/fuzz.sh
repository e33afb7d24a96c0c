#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers in build-fuzz/ and runs each on its
# committed corpus for a while, all at once; fails when any target finds something.
#   scripts/fuzz.sh [--seconds N] [TARGET...]     (default 20 seconds; TARGET as in fuzz/fuzz_TARGET.cpp)
# New inputs and findings go to a scratch directory, never into fuzz/corpus/; the scratch
# directory is removed after a clean run and kept (its path printed) after a finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

seconds=20
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds)
      seconds=${2:?--seconds needs a number}
      shift 2
      ;;
    --seconds=*)
      seconds=${1#--seconds=}
      shift
      ;;
    -h | --help)
      sed -n '2,6p' "$0"
      exit 0
      ;;
    *)
      targets+=("$1")
      shift
      ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$top"/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

GRHUNT_WITH_CLANG=1 "$top/scripts/deps.sh"
dir="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DGRHUNT_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$dir" "${targets[@]/#/fuzz_}"

# A memory file system when there is one: the targets write their files for every input.
base=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
scratch=$(mktemp -d "$base/grhunt-fuzz.XXXXXX")
echo "Fuzzing ${targets[*]} for ${seconds}s each in $scratch"

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t/new" "$scratch/$t/findings" "$scratch/$t/tmp"
  (
    cd "$scratch/$t"
    TMPDIR="$scratch/$t/tmp" "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$scratch/$t/findings/" \
      "$scratch/$t/new" "$top/fuzz/corpus/$t" >"$scratch/$t/log" 2>&1
  ) &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t/log")
    echo "fuzz_$t: ${runs:-?} runs, nothing found"
  else
    failed+=("$t")
    echo "fuzz_$t: FOUND A FAULT (log $scratch/$t/log)"
    grep -E "ERROR|SUMMARY|fuzz fault|Test unit written" "$scratch/$t/log" | head -n 20 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings kept in $scratch (per target: log, findings/)" >&2
  exit 1
fi
rm -rf "$scratch"
