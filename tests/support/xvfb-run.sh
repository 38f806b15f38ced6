#!/bin/sh
# Runs a test on its own virtual X server (xcb platform); exit 77 (skipped) where xvfb-run is missing.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed (package xvfb): test skipped"
    exit 77
fi
# ZARN_XVFB_SCREEN: another screen than the 1600x900 the windows are read on (a test of a small one).
exec xvfb-run -a -s "-screen 0 ${ZARN_XVFB_SCREEN:-1600x900x24}" env QT_QPA_PLATFORM=xcb "$@"
