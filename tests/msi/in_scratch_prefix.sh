#!/usr/bin/env bash
# Runs a test program in a fresh copy of the test Wine prefix, under a Wine server of its own,
# so that what it installs (files, shortcuts, the installer's registrations) stays out of the
# prefix every other test uses. Wine makes no menu entries on this machine for the shortcuts.
#   in_scratch_prefix.sh SCRATCH_PREFIX KEEPALIVE PROGRAM EMULATOR...
# KEEPALIVE is the build's wine_keepalive.exe; EMULATOR is the command that runs the build's
# Windows programs (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR, one or more words). The copy
# is removed when the program succeeds and kept for a look when it fails.
set -euo pipefail
scratch=$(realpath -m "$1") keepalive=$2 program=$3
shift 3
emulator=("$@")
source=${WINEPREFIX:?no test Wine prefix: run under scripts/with-wine.sh}
source "$(dirname "$0")/../../scripts/wine-paths.sh"
wineserver=${WINESERVER:-$wineserver}

rm -rf "$scratch"
mkdir -p "$(dirname "$scratch")"
cp -a "$source" "$scratch"
export WINEPREFIX=$scratch
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d};winemenubuilder.exe=d"
stop() { "$wineserver" -k >/dev/null 2>&1 || true; }
trap stop EXIT
# As scripts/with-wine.sh does for the shared prefix: the server and Wine's desktop stay up.
"$wineserver" -p </dev/null >/dev/null 2>&1
"${emulator[@]}" "$keepalive" </dev/null >/dev/null 2>&1 &

set +e
"${emulator[@]}" "$program"
status=$?
set -e
stop
"$wineserver" -w >/dev/null 2>&1 || true
[ $status -eq 0 ] && rm -rf "$scratch"
exit $status
