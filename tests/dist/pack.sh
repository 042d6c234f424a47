#!/usr/bin/env bash
# Packs the zips into a fresh folder and unpacks the x86_64 one beside them, for the tests.
#   pack.sh DIST_SCRIPT OUT_DIR BUILD64_DIR BUILD32_DIR
set -euo pipefail
dist=$1 out=$2 build64=$3 build32=$4
rm -rf "$out" && mkdir -p "$out"
"$dist" --out "$out" "$build64" "$build32"
mkdir "$out/unpacked-win64"
unzip -q "$out"/smsdesk-*-win64.zip -d "$out/unpacked-win64"
