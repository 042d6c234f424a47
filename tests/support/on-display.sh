#!/usr/bin/env bash
# Runs a Windows test program on a display of its own: at another scale, or on two monitors.
# It runs in a copy of the test Wine prefix, with a wine server of its own, on a virtual
# display of its own; the copy is removed afterwards.
#   tests/support/on-display.sh DISPLAY KEEPALIVE PROGRAM GTEST_FILTER EMULATOR...
# DISPLAY is a number of pixels per inch (LogPixels of the copy; the screen is the size a
# monitor of that DPI has, 1024 x 768 at 96, scaled), or "two-monitors": a primary 1024 x 768
# and a second 1280 x 1024 monitor, both at the origin (Xinerama, which Wine reads once its
# XRandR is off), so that a window beyond the primary's edges is on the second one only.
# KEEPALIVE is the build's wine_keepalive.exe; EMULATOR is the command that runs the build's
# Windows programs (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR, one or more words). The
# program learns the scale it should see from SMSDESK_TEST_DPI. Run under scripts/with-wine.sh
# (its prefix is the one copied).
set -euo pipefail
kind=$1 keepalive=$2 program=$3 filter=$4
shift 4
emulator=("$@")
base=${WINEPREFIX:?no test Wine prefix: run under scripts/with-wine.sh}
source "$(dirname "$0")/../../scripts/wine-paths.sh"
wineserver=${WINESERVER:-$wineserver}
prefix=$(mktemp -d "$base-$kind.XXXXXX")
xvfb_pid=
cleanup() {
    WINEPREFIX=$prefix "$wineserver" -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix "$wineserver" -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
    # Gone before the next test looks for a free display number, not while it starts on it.
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" >/dev/null 2>&1 || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

if [ "$kind" = two-monitors ]; then
    dpi=96
    screens=(-screen 0 1024x768x24 -screen 1 1280x1024x24 +xinerama)
    settings=('HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N)
else
    dpi=$kind
    screens=(-screen 0 $((1024 * dpi / 96))x$((768 * dpi / 96))x24)
    settings=('HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi")
fi
n=${XVFB_DISPLAY:-90}
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n "${screens[@]}" -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "on-display: Xvfb :$n did not start (the display number taken meanwhile?)" >&2
    exit 1
fi
export DISPLAY=:$n
cp -a "$base/." "$prefix/"
export WINEPREFIX=$prefix
# Every background process of this prefix writes nowhere: ctest would wait on its pipes.
"$wineserver" -p </dev/null >/dev/null 2>&1
"${emulator[@]}" reg add "${settings[@]}" /f </dev/null >/dev/null 2>&1
# Wine's desktop learns the monitors when it starts: started again, it reads them anew.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true
"$wineserver" -p </dev/null >/dev/null 2>&1
"${emulator[@]}" "$keepalive" </dev/null >/dev/null 2>&1 &
SMSDESK_TEST_DPI=$dpi "${emulator[@]}" "$program" "--gtest_filter=$filter"
