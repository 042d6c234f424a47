#!/usr/bin/env bash
# Runs a command with a private, fast and quiet Wine prefix and a virtual X display of its own.
#   scripts/with-wine.sh [--keep-display] COMMAND...
# --keep-display uses the caller's display when there is one (make run); otherwise, and always
# for tests, a fresh Xvfb is started on a free display number and stopped afterwards; its
# screen is XVFB_SCREEN (1024x768x24).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
keep_display=0
[ "${1:-}" = --keep-display ] && { keep_display=1; shift; }

export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

xvfb_pid=
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

if [ $keep_display -eq 0 ] || [ -z "${DISPLAY:-}" ]; then
    n=${XVFB_DISPLAY:-90}
    while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
    Xvfb :$n -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
    export DISPLAY=:$n
    export VIRTUAL_DISPLAY=1
fi

# A fresh prefix: no Mono/Gecko prompts, unmanaged windows (no 2 s wait on every close),
# no crash dialog (a crash ends the program instead of hanging the test), real bitmap fonts.
if [ ! -f "$WINEPREFIX/.smsdesk-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    "$wine" wineboot -i >/dev/null 2>&1
    "$wineserver" -w
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    "$wineserver" -w
    ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    touch "$WINEPREFIX/.smsdesk-ready"
fi

# Keep the wine server and Wine's desktop process up for the whole run, so that each
# program does not pay for their start again.
# Without it, Wine's background processes would start inside the first test and inherit
# ctest's pipes, and ctest would wait on them.
"$wineserver" -p </dev/null >/dev/null 2>&1
: "${WINE_KEEPALIVE:=$root/build/win64/tests/wine_keepalive.exe}"
if [ -f "$WINE_KEEPALIVE" ]; then
    "$wine" "$WINE_KEEPALIVE" </dev/null >/dev/null 2>&1 &
fi

set +e
"$@"
status=$?
exit $status
