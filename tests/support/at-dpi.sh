#!/usr/bin/env bash
# Runs a Windows test program at another display scale: in a copy of the test Wine prefix
# whose LogPixels is DPI, with a wine server of its own; the copy is removed afterwards.
#   tests/support/at-dpi.sh DPI EMULATOR PROGRAM [ARGS...]
# The program learns the scale it should see from SMSDESK_TEST_DPI. Run under
# scripts/with-wine.sh (its prefix is the one copied, its display is used).
set -euo pipefail
dpi=$1 emulator=$2
shift 2
base=${WINEPREFIX:?run under scripts/with-wine.sh}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
prefix=$(mktemp -d "$base-dpi$dpi.XXXXXX")
cleanup() {
    WINEPREFIX=$prefix "$wineserver" -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix "$wineserver" -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
}
trap cleanup EXIT
cp -a "$base/." "$prefix/"
export WINEPREFIX=$prefix
# Every background process of this prefix writes nowhere: ctest would wait on its pipes.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$emulator" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1
if [ -n "${WINE_KEEPALIVE:-}" ] && [ -f "$WINE_KEEPALIVE" ]; then
    "$emulator" "$WINE_KEEPALIVE" </dev/null >/dev/null 2>&1 &
fi
SMSDESK_TEST_DPI=$dpi "$emulator" "$@"
