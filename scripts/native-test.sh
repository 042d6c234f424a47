#!/usr/bin/env bash
# Builds the SMPP codec, the session, the history's delivery lines and their table tests natively (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; tests/native/) in build/native, and runs them with ctest.
#   scripts/native-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang++-14 >/dev/null || { echo "native-test: clang++-14 is not installed (scripts/setup.sh test)" >&2; exit 1; }
cmake -S tests/native -B build/native -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/native --target smpp_codec_test smpp_session_test delivery_lines_test -j "${JOBS:-$(nproc)}"
ctest --test-dir build/native --output-on-failure
