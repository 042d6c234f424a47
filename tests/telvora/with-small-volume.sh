#!/usr/bin/env bash
# Runs a test program with a small file system of a fixed size of its own (tmpfs, 256 KiB),
# whose Windows path it finds in SMALL_VOLUME; unmounts it afterwards, whatever happens.
#   with-small-volume.sh RUNNER PROGRAM [ARGUMENTS...]
# Only root can mount one: for anyone else the test is skipped (exit code 77) and says why.
# make test and CI run as root.
set -u
dir=$(mktemp -d /tmp/telvora-small-volume.XXXXXX)
if ! mount -t tmpfs -o size=256k,mode=0700 tmpfs "$dir" 2>/dev/null; then
    rmdir "$dir"
    echo "skipped: a full volume needs a small file system of its own, and only root can mount one"
    exit 77
fi
cleanup() {
    umount "$dir" || umount -l "$dir"
    rmdir "$dir"
}
trap cleanup EXIT
SMALL_VOLUME="Z:${dir//\//\\}" "$@"
