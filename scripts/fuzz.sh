#!/usr/bin/env bash
# Builds the SMPP fuzz targets natively (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (60 unless told): smpp_fuzz, the codec
# (tests/native/smpp_fuzz.cpp, from the seed PDUs in tests/native/smpp_seeds), and
# smpp_session_fuzz, a session fed a gateway's octets (tests/native/smpp_session_fuzz.cpp, from
# tests/native/smpp_session_seeds); or only the TARGETs named. What each finds stays in
# build/native/<target>-corpus for the next run; an input that fails is left in build/native/ as
# <target>-crash-* (or -leak-, -timeout-), and the script fails.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(smpp_fuzz smpp_session_fuzz)
command -v clang++-14 >/dev/null || { echo "fuzz: clang++-14 is not installed (scripts/setup.sh test)" >&2; exit 1; }
cmake -S tests/native -B build/native -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/native --target "${targets[@]}" -j "${JOBS:-$(nproc)}"
for target in "${targets[@]}"; do
    case $target in
    smpp_fuzz) seeds=tests/native/smpp_seeds corpus=build/native/smpp-corpus prefix=smpp- ;;
    smpp_session_fuzz)
        seeds=tests/native/smpp_session_seeds corpus=build/native/smpp-session-corpus
        prefix=smpp-session- ;;
    *) echo "fuzz: no target $target" >&2; exit 1 ;;
    esac
    mkdir -p "$corpus"
    # Inputs up to 4 KiB: every path of the framer, the decoder and the session is reached with
    # inputs of that size, and longer ones only slow each run.
    "build/native/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="build/native/$prefix" "$corpus" "$seeds"
done
