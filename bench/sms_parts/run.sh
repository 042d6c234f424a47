#!/usr/bin/env bash
# What the library's own splitting and conversion of a 160-character text costs, against a
# whole send of that text through the real chain on loopback (TELVORA_Send to status 0, direct
# to smsbox, which hands it to the fake SMSC), in one run.
# Target: under 1 % of the send.
#   bench/sms_parts/run.sh [BUILD_DIR] [SENDS]     (BUILD_DIR defaults to build/win64)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
sends=${2:-30}
export SMSDESK_WINEPREFIX=${SMSDESK_WINEPREFIX:-$build/wine}
export WINE_KEEPALIVE=${WINE_KEEPALIVE:-$build/tests/wine_keepalive.exe}
wine=$root/scripts/wine.sh
[ "$(basename "$build")" = win32 ] && wine=$root/scripts/wine32.sh && i686=--i686 || i686=
"$root/scripts/with-wine.sh" $i686 "$root/tests/gateway_chain/with-gateway.sh" \
    "$wine" "$build/bench/sms_parts/sms_parts_bench.exe" "$sends"
