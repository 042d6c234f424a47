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
# The programs we ship, as the build lists them: "NAME BINDING FILE" (cmake/programs.cmake).
file=$(awk -v name="$program" '$1 == name { print $3 }' "$build/programs.txt")
if [ -z "$file" ]; then
    known=$(awk '{ print $1 }' "$build/programs.txt" | paste -sd, - | sed 's/,/, /g')
    echo "unknown program: $program ($known)" >&2
    exit 2
fi
rm -rf "$stage" && mkdir -p "$stage"
cp "$build/$file" "$build/telvora/TELVORA.dll" "$stage/"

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
