#!/usr/bin/env bash
# scripts/screenshots.sh with no display at all makes a picture of the window it is asked for.
#   without_display.sh SCREENSHOTS_SCRIPT BUILD64_DIR OUT_DIR
set -uo pipefail
script=$1 build=$2 out=$3
rm -rf "$out"
# The box of smsdesk without a library: the program's first window, on its own.
if ! env -u DISPLAY -u WINEPREFIX SHOTS=smsdesk-no-library "$script" "$build" "$out"; then
    echo "FAIL  screenshots.sh failed without a display"
    exit 1
fi
shot=$out/smsdesk-no-library.png
if [ ! -f "$shot" ]; then
    echo "FAIL  no $shot"
    exit 1
fi
# A message box with a frame, an icon and a button: the size of a message box (its size is in
# docs/benchmarks.md), many colours.
read -r width height colours < <(identify -format '%w %h %k\n' "$shot")
echo "$shot: ${width}x$height, $colours colours"
if [ "$width" -lt 120 ] || [ "$width" -gt 500 ] || [ "$height" -lt 80 ] || [ "$height" -gt 300 ]; then
    echo "FAIL  the picture is not the size of a message box"
    exit 1
fi
if [ "$colours" -lt 16 ]; then
    echo "FAIL  the picture is nearly blank"
    exit 1
fi
# Only what was asked for.
others=$(find "$out" -name '*.png' ! -name smsdesk-no-library.png)
if [ -n "$others" ]; then
    echo "FAIL  more pictures than asked for: $others"
    exit 1
fi
echo "ok    make screenshots works without a display"
