#!/usr/bin/env bash
# Sends over a simulated network: the chain of the gateway tests (tinyproxy with Basic
# authorization, stunnel, smsbox, bearerbox, fakesmsc) with a relay between the proxy and
# stunnel that delays every chunk by half the round trip each way (measure.py), at RTT 0, 100,
# 150 and 300 ms, and a provider that takes 150 ms to answer each request. TELVORA.dll
# (TELVORA_Send to its end) against the host's curl sending the same requests through the same
# chain over one connection; the connections each send opened, as the relay counts them.
# Targets: one number at most 1.2 x curl; eight numbers faster than curl; ten SMS to eight
# numbers at RTT 300 ms ends 0 within the transaction's 30 s.
#   bench/network/run.sh [BUILD_DIR] [ROUNDS] [--limits | --smpp]
# BUILD_DIR: build/win64 (the default) or build/win32; ROUNDS: sends a row (the median), 3. It
# runs in the tests' Wine prefix (scripts/with-wine.sh).
# --limits: ten SMS to 8, 12, ... 24 numbers at RTT 300 ms and 150 ms to answer, TELVORA.dll
# only (what telvora::maxRecipients follows from).
# --smpp: instead of the rows above, sends over SMPP to the test SMSC behind the same relay
# (smpp_rows.py): 10 SMS to 16 numbers with 150 ms to answer at windows 10 and 20, 3 SMS to one
# number, at RTT 300 ms; each against its target, its floor and the HTTP send's bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
rounds=${2:-3}
wine=$root/scripts/wine.sh
[ "$(basename "$build")" = win32 ] && wine=$root/scripts/wine32.sh && i686=--i686 || i686=
most=$(sed -n 's/^constexpr size_t maxRecipients = \([0-9]*\);/\1/p' "$root/telvora/recipients.h")
"$root/scripts/with-wine.sh" $i686 "$root/tests/gateway_chain/with-gateway.sh" \
    python3 "$root/bench/network/measure.py" "$wine" "$build/bench/network/network_bench.exe" \
    "$rounds" "$most" "${@:3}"
