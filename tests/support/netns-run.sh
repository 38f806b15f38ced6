#!/bin/sh
# Runs a command in a private network namespace with only loopback, up. Needs root; exits 77
# (ctest's "skipped") otherwise, with a line saying why.
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: a private network namespace needs root"
    exit 77
fi
exec unshare --net sh -c 'ip link set lo up && exec "$@"' netns-run "$@"
