#!/usr/bin/env bash
# make run: starts one of the programs under Wine with the stand-in TELVORA.dll beside it.
# Without a display it runs on a virtual one, saves a screenshot of the main window and
# ends after RUN_SECONDS (default 20); with a display it runs until you close it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
program=${1:-smsdesk}
build=$root/build/win64
stage=$build/run
rm -rf "$stage" && mkdir -p "$stage"
case $program in
    smsdesk | smsdesk-linked) cp "$build/sender/$program.exe" "$stage/" ;;
    smsdesk-compact) cp "$build/compact/$program.exe" "$stage/" ;;
    *) echo "unknown program: $program (smsdesk, smsdesk-linked, smsdesk-compact)" >&2; exit 2 ;;
esac
if [ -f "$build/telvora/TELVORA.dll" ]; then
    cp "$build/telvora/TELVORA.dll" "$stage/"
else
    cp "$build/tests/TELVORA.dll" "$stage/" # the test fake, until the stand-in exists
fi

export STAGE=$stage PROGRAM=$program WINE=$here/wine.sh SHOT=$build/run-screenshot.png RUN_SECONDS=${RUN_SECONDS:-20}
exec "$here/with-wine.sh" --keep-display bash -c '
    cd "$STAGE"
    if [ -z "${VIRTUAL_DISPLAY:-}" ]; then exec "$WINE" "$PROGRAM.exe"; fi
    "$WINE" "$PROGRAM.exe" &
    pid=$!
    sleep 5 # a demo, not a test: give the window time to come up and paint
    import -window root "$SHOT"
    echo "$PROGRAM is running on a virtual display; screenshot of its main window: $SHOT"
    sleep "$RUN_SECONDS"
    kill $pid 2>/dev/null || true'
