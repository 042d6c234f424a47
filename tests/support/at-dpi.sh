#!/usr/bin/env bash
# Runs a Windows test program at another display scale: in a copy of the test Wine prefix
# whose LogPixels is DPI, with a wine server of its own, on a virtual display of the size a
# monitor of that DPI has (1024 x 768 at 96, scaled); the copy is removed afterwards.
#   tests/support/at-dpi.sh DPI KEEPALIVE PROGRAM GTEST_FILTER EMULATOR...
# KEEPALIVE is the build's wine_keepalive.exe; EMULATOR is the command that runs the build's
# Windows programs (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR, one or more words). The
# program learns the scale it should see from SMSDESK_TEST_DPI. Run under scripts/with-wine.sh
# (its prefix is the one copied).
set -euo pipefail
dpi=$1 keepalive=$2 program=$3 filter=$4
shift 4
emulator=("$@")
base=${WINEPREFIX:?no test Wine prefix: run under scripts/with-wine.sh}
source "$(dirname "$0")/../../scripts/wine-paths.sh"
wineserver=${WINESERVER:-$wineserver}
prefix=$(mktemp -d "$base-dpi$dpi.XXXXXX")
xvfb_pid=
cleanup() {
    WINEPREFIX=$prefix "$wineserver" -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix "$wineserver" -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

n=${XVFB_DISPLAY:-90}
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 $((1024 * dpi / 96))x$((768 * dpi / 96))x24 -nolisten tcp \
    </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
export DISPLAY=:$n
cp -a "$base/." "$prefix/"
export WINEPREFIX=$prefix
# Every background process of this prefix writes nowhere: ctest would wait on its pipes.
"$wineserver" -p </dev/null >/dev/null 2>&1
"${emulator[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1
"${emulator[@]}" "$keepalive" </dev/null >/dev/null 2>&1 &
SMSDESK_TEST_DPI=$dpi "${emulator[@]}" "$program" "--gtest_filter=$filter"
