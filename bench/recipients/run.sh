#!/usr/bin/env bash
# A send of a three-part text to 1, 2, 4 and the most numbers one message may go to, through
# the proxy to the real chain on loopback (smsbox behind stunnel over https, the test CA named
# by TELVORA.ini's ca line): the time from TELVORA_Send to status 0, and per request.
# Target: the largest send well inside the transaction's 30 s (docs/gateway.md, "Why 16 numbers
# and 4 lanes", turns the time per request into what a provider's latency adds).
#   bench/recipients/run.sh [BUILD_DIR] [ROUNDS]     (BUILD_DIR defaults to build/win64)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
rounds=${2:-5}
export SMSDESK_WINEPREFIX=${SMSDESK_WINEPREFIX:-$build/wine}
export WINE_KEEPALIVE=${WINE_KEEPALIVE:-$build/tests/wine_keepalive.exe}
wine=$root/scripts/wine.sh
[ "$(basename "$build")" = win32 ] && wine=$root/scripts/wine32.sh && i686=--i686 || i686=
"$root/scripts/with-wine.sh" $i686 "$root/tests/gateway_chain/with-gateway.sh" bash -c '
wine=$0 bench=$1 rounds=$2
"$wine" "$bench" "$rounds" "$GATEWAY_HTTPS_URL" "Z:$(tr / "\\\\" <<<"$GATEWAY_CA_PEM")"
' "$wine" "$build/bench/recipients/recipients_bench.exe" "$rounds"
