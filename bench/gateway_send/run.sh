#!/usr/bin/env bash
# One send through the proxy to the gateway: TELVORA.dll (TELVORA_Send to status 0) against
# the same request made with curl through the same proxy, in one run, on loopback.
# Target: the library's median at most 1.5 times curl's.
#   bench/gateway_send/run.sh [BUILD_DIR] [COUNT]     (BUILD_DIR defaults to build/win64)
# curl is timed as a whole process (start, request, exit), as the library's time holds its
# own start of the transaction (a worker thread, a WinHTTP session); curl's own figure for
# the request alone is printed beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
count=${2:-30}
export WINEPREFIX=${WINEPREFIX:-$build/wine}
export WINE_KEEPALIVE=${WINE_KEEPALIVE:-$build/tests/wine_keepalive.exe}
bench=$build/bench/gateway_send/gateway_send_bench.exe

"$root/scripts/with-wine.sh" "$root/tests/gateway_chain/with-gateway.sh" bash -c '
set -euo pipefail
median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
curl_once() {
    local start end
    start=$(date +%s%N)
    curl -s -o /dev/null -w "%{http_code} %{time_total}\n" -x "$GATEWAY_PROXY" \
        -U "$GATEWAY_PROXY_USER:$GATEWAY_PROXY_PASSWORD" \
        -H "X-Kannel-Username: $GATEWAY_ACCOUNT_USER" -H "X-Kannel-Password: $GATEWAY_ACCOUNT_PIN" \
        -H "X-Kannel-From: $GATEWAY_ACCOUNT_USER" -H "X-Kannel-To: +40700000009" \
        -H "Content-Type: text/plain; charset=UTF-8" --data-binary "benchmark message" \
        "$GATEWAY_SENDSMS_URL" >"$tmp/curl.one"
    end=$(date +%s%N)
    read -r code total <"$tmp/curl.one"
    [ "$code" = 202 ] || { echo "curl: answer $code" >&2; exit 1; }
    echo "$(( (end - start) / 1000 )) $total" >>"$tmp/curl.all"
}
tmp=$(mktemp -d); trap "rm -rf $tmp" EXIT
for _ in 1 2 3; do curl_once; done; : >"$tmp/curl.all"
for _ in $(seq '"$count"'); do curl_once; done
"$0" "'"$bench"'" '"$count"' >"$tmp/library.all"
lib=$(tail -n +4 "$tmp/library.all" | median)
curl_process=$(awk "{print \$1/1000}" "$tmp/curl.all" | median)
curl_request=$(awk "{print \$2*1000}" "$tmp/curl.all" | median)
echo "sends: '"$count"' each (the library: the first three left out as warm-up)"
awk -v l="$lib" -v p="$curl_process" -v r="$curl_request" "BEGIN {
    printf \"TELVORA_Send to status 0, median:   %7.2f ms\\n\", l
    printf \"curl, whole process, median:        %7.2f ms\\n\", p
    printf \"curl, the request alone, median:    %7.2f ms\\n\", r }"
awk -v l="$lib" -v c="$curl_process" "BEGIN {r=l/c; printf \"ratio to curl: %.2f (target at most 1.50): %s\n\", r, (r<=1.5?\"met\":\"NOT met\")}"
' "$root/scripts/wine.sh"
