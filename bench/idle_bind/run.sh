#!/usr/bin/env bash
# An idle bound library: one send over SMPP to the test SMSC (stay-bound's default, so the bind
# stays), then SECONDS with nothing to do. Prints the process's memory loaded, bound and after
# the idle time (Windows' counters and Linux's), and each thread's context switches over the
# idle time from Linux's /proc (Wine's threads are Linux threads; the listener is the one that
# appeared with the send).
#   bench/idle_bind/run.sh [BUILD_DIR] [SECONDS] [STAY_BOUND]
# BUILD_DIR defaults to build/win64, SECONDS to 60; STAY_BOUND 0 makes the send unbind at its
# end (no listener), for comparison; not given, stay-bound's default.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
seconds=${2:-60}
stay=${3:-}
export SMSDESK_WINEPREFIX=${SMSDESK_WINEPREFIX:-$build/wine}
export WINE_KEEPALIVE=${WINE_KEEPALIVE:-$build/tests/wine_keepalive.exe}
emulator=$root/scripts/wine.sh
i686=()
if [ "$(basename "$build")" = win32 ]; then
    emulator=$root/scripts/wine32.sh
    i686=(--i686)
fi
"$root/scripts/with-wine.sh" "${i686[@]}" "$root/tests/gateway_chain/with-gateway.sh" bash -c '
set -euo pipefail
emulator=$0 bench=$1 seconds=$2 stay=$3
out=$(mktemp)
trap "rm -f $out" EXIT
"$emulator" "$bench" "$seconds" $stay >"$out" 2>/dev/null &
marked() { grep -q "^$1.\?\$" "$out"; }
until marked sending; do kill -0 $! 2>/dev/null || { cat "$out"; exit 1; }; sleep 0.1; done
pid=$(pgrep -f "^/.*idle_bind_bench[.]exe" | head -1)
ls /proc/$pid/task >"$out.unsent"
until marked bound; do kill -0 $! 2>/dev/null || { cat "$out"; exit 1; }; sleep 0.2; done
switches() { for t in /proc/$pid/task/*; do
    echo "${t##*/} $(awk "/^voluntary_ctxt/ {v=\$2} /^nonvoluntary_ctxt/ {n=\$2} END {print v, n}" $t/status) $(cat $t/comm)"
done; }
switches >"$out.before"
until marked "idle over"; do sleep 0.2; done
switches >"$out.after"
tr -d "\r" <"$out" | grep -v "^sending$\|^bound$\|^idle over$"
awk "/^VmRSS|^RssAnon/ {print \"linux \" \$0}" /proc/$pid/status
echo "context switches over $seconds s, by Linux thread (voluntary, involuntary, name):"
join "$out.before" "$out.after" | while read -r task v1 n1 name v2 n2 rest; do
    new=""; grep -qx "$task" "$out.unsent" || new="   (new with the send: the listener)"
    printf "  %-8s %6d %6d  %s%s\n" "$task" $((v2 - v1)) $((n2 - n1)) "$name" "$new"
done
wait
rm -f "$out.before" "$out.after" "$out.unsent"
' "$emulator" "$build/bench/idle_bind/idle_bind_bench.exe" "$seconds" "$stay"
