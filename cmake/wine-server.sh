#!/bin/sh
# The wineserver that the Windows build's tests share (a ctest fixture):
#   wine-server.sh WINE WINESERVER WINEPREFIX start|stop
# start replaces any server of the prefix still running (one lingers for a few
# seconds after the build's test discovery, and would not become persistent)
# with one that stays up until stop, or a minute after its last client, so an
# interrupted ctest run leaves nothing behind for long.
set -eu
[ $# -eq 4 ] || { echo "usage: wine-server.sh WINE WINESERVER WINEPREFIX start|stop" >&2; exit 2; }
wine=$1
server=$2
WINEPREFIX=$3
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
case $4 in
  start)
    "$server" -k 2>/dev/null || true
    "$server" -w
    # Both go to the background with whatever they hold open: the server,
    # and the system processes (services, devices) that the first program of
    # a server starts. On ctest's pipes they would keep the test that started
    # them waiting until they end, so they start here, on /dev/null.
    "$server" -p60 </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$server" -k
    "$server" -w
    ;;
  *) echo "wine-server.sh: start or stop, not '$4'" >&2; exit 2 ;;
esac
