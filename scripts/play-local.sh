#!/usr/bin/env bash
# Builds Gearhunt and starts a local game (no caller) on this terminal, in run/ beside the
# sources, with the bundled title picture and instructions.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$top/build" grhunt
mkdir -p "$top/run"
cp -f "$top/data/GRHUNT11.DAT" "$top/data/INSTRUCT.DAT" "$top/run/"
cd "$top/run"
exec "$top/build/app/grhunt" LOCAL "$@"
