#!/usr/bin/env bash
# Packs the zips into a fresh folder and unpacks one of them (win32 or win64) beside them, for
# the tests of that build.
#   pack.sh DIST_SCRIPT OUT_DIR BUILD64_DIR BUILD32_DIR win32|win64
set -euo pipefail
dist=$1 out=$2 build64=$3 build32=$4 arch=$5
rm -rf "$out" && mkdir -p "$out"
"$dist" --out "$out" "$build64" "$build32"
mkdir "$out/unpacked-$arch"
unzip -q "$out"/smsdesk-*-"$arch".zip -d "$out/unpacked-$arch"
