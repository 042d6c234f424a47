#!/usr/bin/env bash
# Builds the SMPP codec's fuzz target natively (tests/native/smpp_fuzz.cpp: clang's libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for SECONDS (60 unless
# told), from the seed PDUs in tests/native/smpp_seeds. What it finds stays in
# build/native/smpp-corpus for the next run; an input that fails is left in build/native/ as
# smpp-crash-* (or -leak-, -timeout-), and the script fails.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
command -v clang++-14 >/dev/null || { echo "fuzz: clang++-14 is not installed (scripts/setup.sh test)" >&2; exit 1; }
cmake -S tests/native -B build/native -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/native --target smpp_fuzz -j "${JOBS:-$(nproc)}"
mkdir -p build/native/smpp-corpus
# Inputs up to 4 KiB: every path of the framer and the decoder is reached with PDUs of that
# size, and longer ones only slow each run.
build/native/smpp_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix=build/native/smpp- \
    build/native/smpp-corpus tests/native/smpp_seeds
