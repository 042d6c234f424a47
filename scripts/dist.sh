#!/usr/bin/env bash
# Packs the release zips and installer packages from finished builds:
#   scripts/dist.sh [--out DIR] [BUILD64_DIR [BUILD32_DIR]]
# writes DIR/smsdesk-VERSION-win64.zip and .msi from the x86_64 build and
# DIR/smsdesk-VERSION-win32.zip and .msi from the i686 one (defaults: dist/, build/win64,
# build/win32). Each zip holds, with no folder around them, the three programs, TELVORA.dll,
# TELVORA.ini.example and README.txt; each .msi installs the same files but README.txt
# (scripts/msi.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=$root/dist
if [ "${1:-}" = --out ]; then
    out=${2:?--out needs a folder}
    shift 2
fi
build64=${1:-$root/build/win64}
build32=${2:-$root/build/win32}

version=$(sed -n 's/^project(smsdesk VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "dist: no version in CMakeLists.txt" >&2; exit 1; }
binaries=(sender/smsdesk.exe sender/smsdesk-linked.exe compact/smsdesk-compact.exe
          telvora/TELVORA.dll)

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

pack() { # BUILD_DIR win32|win64
    local build=$1 zip=$out/smsdesk-$version-$2.zip
    rm -rf "${stage:?}/$2" && mkdir -p "$stage/$2"
    for file in "${binaries[@]}"; do
        if [ ! -f "$build/$file" ]; then
            echo "dist: $build/$file is missing; build first (make build)" >&2
            exit 1
        fi
        cp "$build/$file" "$stage/$2/"
    done
    # Texts for Windows users: CRLF line ends, so that every editor shows the lines.
    sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/resources/dist/README.txt" \
        >"$stage/$2/README.txt"
    sed -e 's/$/\r/' "$root/resources/dist/TELVORA.ini.example" >"$stage/$2/TELVORA.ini.example"
    rm -f "$zip"
    (cd "$stage/$2" && zip -q -X "$zip" ./*)
    echo "$zip"
    "$here/msi.sh" "$version" "$2" "$stage/$2" "$out/smsdesk-$version-$2.msi"
}
pack "$build32" win32
pack "$build64" win64
