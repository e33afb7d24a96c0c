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
# --guest, for set-ups without a BBS (socat, getty): every call takes the lowest node from NODE
# up that no running door holds, at most --nodes=COUNT of them (8 when not given), so that
# callers at the same time each have their own drop file and console. The node is held by a
# lock on node<N>/NODE.LCK that the door keeps open while it runs; a door that dies lets it
# go. node<N>/DOOR.SYS becomes a copy of GUEST.SYS (a guest caller with an hour left) on
# node N, PCBNODE is set to N, and the configuration file is NODE<N>.CFG, or GUEST.CFG (which
# names node%PCBNODE%/DOOR.SYS) where there is none. A call that finds every node in use is
# told so and ends with status 1.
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
node=$((10#$node))
shift

port=--port=stdio
nodes=8
options=()
for arg in "$@"; do
  case $arg in
    --port=*) port=$arg ;;
    --nodes=*)
      nodes=${arg#--nodes=}
      case $nodes in
        '' | *[!0-9]* | 0) usage ;;
      esac
      ;;
    --*) options+=("$arg") ;;
  esac
done

cd "$(dirname "$0")" || exit 1
config=NODE$node.CFG
if [ $guest = yes ]; then
  # Descriptor 9 goes to grhunt with the exec below: the node stays taken while the door runs,
  # and only while it runs.
  command -v flock >/dev/null || {
    echo "gearhunt.sh: --guest needs flock (util-linux)" >&2
    exit 1
  }
  last=$((node + 10#$nodes - 1))
  while :; do
    if [ "$node" -gt "$last" ]; then
      printf '\r\nAll %d nodes of this line are in use. Please call again later.\r\n' "$nodes"
      exit 1
    fi
    mkdir -p "node$node" && exec 9>>"node$node/NODE.LCK" || exit 1
    flock -n 9 && break
    exec 9>&-
    node=$((node + 1))
  done
  sed "4s/^[0-9]*/$node/" GUEST.SYS >"node$node/DOOR.SYS" || exit 1
  export PCBNODE=$node
  config=NODE$node.CFG
  [ -f "$config" ] || config=GUEST.CFG
fi
exec "$GRHUNT" "$port" "${options[@]}" "$config"
