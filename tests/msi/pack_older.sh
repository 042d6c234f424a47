#!/usr/bin/env bash
# Builds a package of a lower version from the files of the zip of one architecture, with the
# same script as make dist, for the upgrade and downgrade tests.
#   pack_older.sh MSI_SCRIPT DIST_OUT VERSION OLDER_VERSION ARCH OUT_DIR BUILD_DIR
set -euo pipefail
msi=$1 dist=$2 version=$3 older=$4 arch=$5 out=$6 build=$7
rm -rf "$out" && mkdir -p "$out/files-$arch"
unzip -q "$dist/smsdesk-$version-$arch.zip" -d "$out/files-$arch"
"$msi" "$build" "$older" "$arch" "$out/files-$arch" "$out/smsdesk-$older-$arch.msi"
