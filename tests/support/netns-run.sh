#!/bin/sh
# Runs a command in a private network namespace with only loopback, up. Needs root; exits 77
# (ctest's "skipped") otherwise, with a line saying why.
#
# With --mount first, the command also gets a private mount namespace (propagation private), so a
# test may mount a small tmpfs that every one of its threads sees and nothing outside it does;
# ZARN_MOUNTNS=1 tells the test it may. (unshare(CLONE_NEWNS) inside a running test would move
# only the calling thread.)
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: a private network namespace needs root"
    exit 77
fi
if [ "$1" = --mount ]; then
    shift
    ZARN_MOUNTNS=1 exec unshare --net --mount --propagation private sh -c 'ip link set lo up && exec "$@"' netns-run "$@"
fi
exec unshare --net sh -c 'ip link set lo up && exec "$@"' netns-run "$@"
