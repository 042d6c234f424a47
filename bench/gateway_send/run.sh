#!/usr/bin/env bash
# One send through the proxy to the gateway: TELVORA.dll (TELVORA_Send to status 0) against
# the same request made with curl through the same proxy, in one run, on loopback: over https
# (stunnel in front of smsbox, the test CA named by TELVORA.ini's ca line and by curl's
# --cacert), then over plain http.
# Target: the library's median at most 1.5 times curl's.
#   bench/gateway_send/run.sh [BUILD_DIR] [COUNT]     (BUILD_DIR defaults to build/win64)
# curl is timed as a whole process (start, request, exit), as the library's time holds its
# own start of the transaction (a worker thread, a new connection and handshake); curl's own
# figure for the request alone is printed beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
count=${2:-30}
export SMSDESK_WINEPREFIX=${SMSDESK_WINEPREFIX:-$build/wine}
export WINE_KEEPALIVE=${WINE_KEEPALIVE:-$build/tests/wine_keepalive.exe}
bench=$build/bench/gateway_send/gateway_send_bench.exe

"$root/scripts/with-wine.sh" "$root/tests/gateway_chain/with-gateway.sh" bash -c '
set -euo pipefail
wine=$0 bench=$1 count=$2
median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
tmp=$(mktemp -d); trap "rm -rf $tmp" EXIT
curl_once() { # URL [CURL OPTIONS]
    local url=$1 start end code total
    shift
    start=$(date +%s%N)
    curl -s -o /dev/null -w "%{http_code} %{time_total}\n" -x "$GATEWAY_PROXY" \
        -U "$GATEWAY_PROXY_USER:$GATEWAY_PROXY_PASSWORD" "$@" \
        -H "X-Kannel-Username: $GATEWAY_ACCOUNT_USER" -H "X-Kannel-Password: $GATEWAY_ACCOUNT_PIN" \
        -H "X-Kannel-From: $GATEWAY_ACCOUNT_USER" -H "X-Kannel-To: +40700000009" \
        -H "Content-Type: text/plain; charset=UTF-8" --data-binary "benchmark message" \
        "$url" >"$tmp/curl.one"
    end=$(date +%s%N)
    read -r code total <"$tmp/curl.one"
    [ "$code" = 202 ] || { echo "curl: answer $code" >&2; exit 1; }
    echo "$(( (end - start) / 1000 )) $total" >>"$tmp/curl.all"
}
measure() { # NAME URL [CA]
    local name=$1 url=$2 ca=${3:-} lib curl_process curl_request
    local curl_options=() bench_args=("$url")
    if [ -n "$ca" ]; then
        curl_options=(--cacert "$ca")
        bench_args+=("Z:$(tr / "\\\\" <<<"$ca")")
    fi
    : >"$tmp/curl.all"
    for _ in 1 2 3; do curl_once "$url" "${curl_options[@]}"; done; : >"$tmp/curl.all"
    for _ in $(seq "$count"); do curl_once "$url" "${curl_options[@]}"; done
    "$wine" "$bench" "$count" "${bench_args[@]}" >"$tmp/library.all"
    lib=$(tail -n +4 "$tmp/library.all" | median)
    curl_process=$(awk "{print \$1/1000}" "$tmp/curl.all" | median)
    curl_request=$(awk "{print \$2*1000}" "$tmp/curl.all" | median)
    echo "$name through the proxy: $count sends each (the library: the first three left out as warm-up)"
    awk -v l="$lib" -v p="$curl_process" -v r="$curl_request" "BEGIN {
        printf \"  TELVORA_Send to status 0, median:   %7.2f ms\\n\", l
        printf \"  curl, whole process, median:        %7.2f ms\\n\", p
        printf \"  curl, the request alone, median:    %7.2f ms\\n\", r
        x = l / p
        printf \"  ratio to curl: %.2f (target at most 1.50): %s\\n\", x, (x <= 1.5 ? \"met\" : \"NOT met\") }"
}
measure https "$GATEWAY_HTTPS_URL" "$GATEWAY_CA_PEM"
measure http "$GATEWAY_SENDSMS_URL"
' "$root/scripts/wine.sh" "$bench" "$count"
