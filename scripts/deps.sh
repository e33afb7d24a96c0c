#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing (apt-get, as root).
set -euo pipefail

# tmux is for the tests only: the sysop console's end-to-end test reads its screen in a pane.
packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libgmock-dev
  libtelnet-dev console-setup-linux gzip tmux)
if [ "${GRHUNT_WITH_CLANG:-0}" = 1 ]; then packages+=(clang libclang-rt-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" </dev/null
elif command -v sudo >/dev/null 2>&1; then
  sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
else
  echo "These Debian packages are needed: ${missing[*]}" >&2
  echo "Run as root: apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi
