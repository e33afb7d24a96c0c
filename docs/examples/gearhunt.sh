#!/bin/bash
# Starts Gearhunt for one node, from the door directory this script sits in.
#
#   gearhunt.sh [--guest] NODE [--option ...]
#
# NODE (digits only) picks the configuration file NODE<NODE>.CFG beside this script. The
# --options go to grhunt; without a --port the caller is taken to be on standard input/output,
# as Linux BBSes relay him. Arguments after NODE that do not begin with -- are ignored: some
# BBSes pass more than the node number.
#
# --guest, for set-ups without a BBS (socat, getty): node<NODE>/DOOR.SYS is first replaced by
# a copy of GUEST.SYS, a guest caller with an hour left, and NODE<NODE>.CFG should name
# node<NODE>/DOOR.SYS.
#
# The exit status is grhunt's: 0 after an orderly end, 1 for a failure (see GTPOST.ERR), 2 for
# a wrong command line.
GRHUNT=${GRHUNT:-/opt/gearhunt/bin/grhunt}

usage() {
  echo "usage: gearhunt.sh [--guest] NODE [--option ...]" >&2
  exit 2
}

guest=no
if [ "${1:-}" = --guest ]; then
  guest=yes
  shift
fi
node=${1:-}
case $node in
  '' | *[!0-9]*) usage ;;
esac
shift

port=--port=stdio
options=()
for arg in "$@"; do
  case $arg in
    --port=*) port=$arg ;;
    --*) options+=("$arg") ;;
  esac
done

cd "$(dirname "$0")" || exit 1
if [ $guest = yes ]; then
  mkdir -p "node$node" && cp GUEST.SYS "node$node/DOOR.SYS" || exit 1
fi
exec "$GRHUNT" "$port" "${options[@]}" "NODE$node.CFG"
