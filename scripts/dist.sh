#!/usr/bin/env bash
# Packs the release zips and installer packages from finished builds:
#   scripts/dist.sh [--out DIR] [BUILD64_DIR [BUILD32_DIR]]
# writes DIR/smsdesk-VERSION-win64.zip and .msi from the x86_64 build and
# DIR/smsdesk-VERSION-win32.zip and .msi from the i686 one (defaults: dist/, build/win64,
# build/win32). Each zip is packed by CPack as the build describes it (cmake/release.cmake):
# with no folder around them, the programs we ship (cmake/programs.cmake), TELVORA.dll,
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

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The project's version, as the build's CPack configuration has it from project(VERSION).
version_of() { # BUILD_DIR
    printf 'include("%s")\nexecute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${CPACK_PACKAGE_VERSION}")\n' \
        "$1/CPackConfig.cmake" >"$stage/version.cmake"
    cmake -P "$stage/version.cmake"
}

pack() { # BUILD_DIR win32|win64
    local build=$1 arch=$2 version zip log
    if [ ! -f "$build/CPackConfig.cmake" ]; then
        echo "dist: $build is not configured; build first (make build)" >&2
        exit 1
    fi
    version=$(version_of "$build")
    zip=smsdesk-$version-$arch.zip
    if ! log=$(cpack --config "$build/CPackConfig.cmake" -B "$stage/$arch" 2>&1); then
        echo "$log" >&2
        echo "dist: CPack could not pack $build; build first (make build)" >&2
        exit 1
    fi
    mv "$stage/$arch/$zip" "$out/$zip"
    echo "$out/$zip"
    # The installer package installs what the zip holds.
    mkdir "$stage/$arch/files"
    unzip -q "$out/$zip" -d "$stage/$arch/files"
    "$here/msi.sh" "$build" "$version" "$arch" "$stage/$arch/files" "$out/smsdesk-$version-$arch.msi"
}
pack "$build32" win32
pack "$build64" win64
