#!/bin/sh
# Runs a test on its own virtual X server (xcb platform); exit 77 (skipped) where xvfb-run is missing.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed (package xvfb): test skipped"
    exit 77
fi
exec xvfb-run -a -s "-screen 0 1600x900x24" env QT_QPA_PLATFORM=xcb "$@"
