#!/bin/sh
# Runs a test under the openbox window manager on the X display it is given (inside xvfb-run.sh): the
# windows get a window manager's frame, as on an operator's desktop. A missing openbox or xprop fails:
# a run that asked for a window manager must not pass without one.
if ! command -v openbox >/dev/null 2>&1; then
    echo "openbox is not installed (package openbox): the window-manager run cannot run" >&2
    exit 1
fi
if ! command -v xprop >/dev/null 2>&1; then
    echo "xprop is not installed (package x11-utils): cannot tell when openbox manages the screen" >&2
    exit 1
fi
if [ -z "$DISPLAY" ]; then
    echo "no DISPLAY: run through xvfb-run.sh" >&2
    exit 1
fi

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Up once it has set its check window on the root window (EWMH _NET_SUPPORTING_WM_CHECK).
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "openbox did not come to manage the screen" >&2
        kill "$wm" 2>/dev/null
        exit 1
    fi
    sleep 0.1
done

ZARN_WINDOW_MANAGER=openbox "$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$rc"
