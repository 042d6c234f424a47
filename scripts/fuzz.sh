#!/usr/bin/env bash
# Builds the fuzz targets natively (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer; tests/native/) and runs each, from the seeds in
# tests/native/<target>_seeds (and the words of tests/native/<target>.dict, where there is one):
#   smpp_fuzz            the SMPP codec (smpp_fuzz.cpp)                                 40 s
#   smpp_session_fuzz    an SMPP session fed a gateway's octets (smpp_session_fuzz.cpp) 40 s
#   smpp_receipt_fuzz    a deliver_sm read as a receipt, a reply's text and its parts   20 s
#   history_fuzz         a history's fetch over damaged and written files               30 s
#   ini_fuzz             TELVORA.ini's bytes as text and lines                          15 s
#   destination_fuzz     the destination field's numbers, and a quoted entry            15 s
#   gateway_answer_fuzz  a gateway's answer line                                        10 s
# Each for the seconds beside it (170 s in all: make test runs them so), or every one for
# SECONDS when given; only the TARGETs named, when some are. What each finds stays in
# build/native/<target>-corpus for the next run; an input that fails is left in build/native/
# as <target>-crash-* (or -leak-, -timeout-), and the script fails.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A default_seconds=([smpp_fuzz]=40 [smpp_session_fuzz]=40 [smpp_receipt_fuzz]=20
    [history_fuzz]=30 [ini_fuzz]=15 [destination_fuzz]=15 [gateway_answer_fuzz]=10)
seconds=
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
    targets=(smpp_fuzz smpp_session_fuzz smpp_receipt_fuzz history_fuzz ini_fuzz destination_fuzz
        gateway_answer_fuzz)
for target in "${targets[@]}"; do
    [ -n "${default_seconds[$target]:-}" ] || { echo "fuzz: no target $target" >&2; exit 1; }
done
command -v clang++-14 >/dev/null || { echo "fuzz: clang++-14 is not installed (scripts/setup.sh test)" >&2; exit 1; }
cmake -S tests/native -B build/native -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/native --target "${targets[@]}" -j "${JOBS:-$(nproc)}"
for target in "${targets[@]}"; do
    name=${target%_fuzz}
    seeds=tests/native/${name}_seeds corpus=build/native/${name//_/-}-corpus prefix=${name//_/-}-
    dictionary=()
    [ ! -f "tests/native/$target.dict" ] || dictionary=(-dict="tests/native/$target.dict")
    mkdir -p "$corpus"
    # Inputs up to 4 KiB: every path of the framer, the decoder, the session and the readers is
    # reached with inputs of that size (the history's makes long lines of short inputs), and
    # longer ones only slow each run.
    "build/native/$target" -max_total_time="${seconds:-${default_seconds[$target]}}" \
        -max_len=4096 -timeout=10 -print_final_stats=1 "${dictionary[@]}" \
        -artifact_prefix="build/native/$prefix" "$corpus" "$seeds"
done
