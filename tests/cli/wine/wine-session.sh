#!/bin/sh
# The Wine session of a test run of the Windows build.
#   wine-session.sh start STATE   makes a Wine prefix in a new temporary folder, starts its
#                                 server and a virtual X display (Xvfb) for the whole run,
#                                 and writes the folder to STATE; the display's name is in
#                                 the file "display" of that folder
#   wine-session.sh stop STATE    shuts the server and the display down and removes the folder
#
# The display is the session's own because Wine's desktop process, which every window of a
# program needs, starts with the first program of the server and stays on that program's
# display: started with no display it leaves the whole session unable to show a window, and
# started on a display that goes away it leaves the next program to wait for a new one.
set -eu
[ $# -eq 2 ] || { echo "usage: wine-session.sh start|stop STATE" >&2; exit 2; }
state=$2
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='

stop() {
  [ -s "$state" ] || return 0
  prefix=$(cat "$state")
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  if [ -s "$prefix/xvfb.pid" ]; then
    kill "$(cat "$prefix/xvfb.pid")" 2>/dev/null || true
  fi
  rm -rf "$prefix" "$state"
}

case $1 in
  start)
    if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
      echo "wine is not installed: the Windows build cannot be tested (scripts/install-deps installs it)" >&2
      exit 1
    fi
    stop  # what an interrupted run left
    if ! command -v Xvfb >/dev/null; then
      echo "Xvfb is not installed: the window cannot be tested (scripts/install-deps installs it)" >&2
      exit 1
    fi
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/rr-wine.XXXXXX")
    printf '%s\n' "$prefix" > "$state"
    export WINEPREFIX="$prefix"
    # Xvfb picks a free display and writes its number to descriptor 3.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$prefix/display.number" \
      </dev/null >/dev/null 2>&1 &
    echo $! > "$prefix/xvfb.pid"
    tries=0
    until [ -s "$prefix/display.number" ]; do
      tries=$((tries + 1))
      if [ $tries -gt 100 ] || ! kill -0 "$(cat "$prefix/xvfb.pid")" 2>/dev/null; then
        echo "Xvfb did not start" >&2
        exit 1
      fi
      sleep 0.1
    done
    printf ':%s\n' "$(tr -d '\n' < "$prefix/display.number")" > "$prefix/display"
    DISPLAY=$(cat "$prefix/display")
    export DISPLAY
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
