#!/bin/sh
# The Wine session of a test run of the Windows build.
#   wine-session.sh start STATE   makes a Wine prefix in a new temporary folder, starts its
#                                 server for the whole run and writes the folder to STATE
#   wine-session.sh stop STATE    shuts the server down and removes the folder
set -eu
[ $# -eq 2 ] || { echo "usage: wine-session.sh start|stop STATE" >&2; exit 2; }
state=$2
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='

stop() {
  [ -s "$state" ] || return 0
  prefix=$(cat "$state")
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  rm -rf "$prefix" "$state"
}

case $1 in
  start)
    if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
      echo "wine is not installed: the Windows build cannot be tested (scripts/install-deps installs it)" >&2
      exit 1
    fi
    stop  # what an interrupted run left
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/rr-wine.XXXXXX")
    printf '%s\n' "$prefix" > "$state"
    export WINEPREFIX="$prefix"
    # Started first and kept up (-p) with its streams on /dev/null: a server that the first
    # test's wine started would hold that test's pipes open, and the test would wait on them.
    wineserver -p </dev/null >/dev/null 2>&1
    # Making the prefix takes some seconds, once; every later start is quick.
    wine wineboot --init </dev/null >/dev/null 2>&1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: wine-session.sh start|stop STATE" >&2
    exit 2
    ;;
esac
