#!/usr/bin/env bash
# Builds the Windows Installer package of smsdesk from a folder of release files, with wixl:
#   scripts/msi.sh BUILD_DIR VERSION win32|win64 FILES_DIR OUT.msi
# FILES_DIR holds the programs, TELVORA.dll and TELVORA.ini.example, as the zip does. The
# build names the programs (BUILD_DIR/programs.txt) and wrote the installer's source with
# them filled in (BUILD_DIR/release/smsdesk.wxs, from resources/smsdesk.wxs.in).
# make dist passes the project's version (scripts/dist.sh); the tests also build a lower one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "$1" && pwd) version=$2 arch=$3 files=$4 msi=$5
for made in programs.txt release/smsdesk.wxs; do
    if [ ! -f "$build/$made" ]; then
        echo "msi: $build/$made is missing; configure first (make build)" >&2
        exit 1
    fi
done
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "msi: bad version '$version'" >&2; exit 1; }
case $arch in
win32) wixl_arch=x86 program_files=ProgramFilesFolder win64=no ;;
win64) wixl_arch=x64 program_files=ProgramFiles64Folder win64=yes ;;
*) echo "msi: no architecture '$arch'" >&2; exit 1 ;;
esac

# One product code for each version and architecture: a package built again is the same
# product, so that installing it twice never lists smsdesk twice in Apps and Features.
hash=$(printf 'smsdesk %s %s' "$version" "$arch" | sha1sum | tr a-f A-F)
product_code=${hash:0:8}-${hash:8:4}-5${hash:13:3}-A${hash:17:3}-${hash:20:12}

# wixl finds sources in its working folder only: gather them in one.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for file in $(awk '{ print $1 ".exe" }' "$build/programs.txt") TELVORA.dll TELVORA.ini.example; do
    [ -f "$files/$file" ] || { echo "msi: $files/$file is missing" >&2; exit 1; }
    cp "$files/$file" "$stage/"
done
cp "$root/resources/smsdesk.ico" "$stage/"
mkdir -p "$(dirname "$msi")"
msi=$(cd "$(dirname "$msi")" && pwd)/$(basename "$msi")
rm -f "$msi"
(cd "$stage" && wixl -a "$wixl_arch" -D Version="$version" -D ProductCode="$product_code" \
    -D ProgramFilesFolder="$program_files" -D Win64="$win64" -o "$msi" "$build/release/smsdesk.wxs")
echo "$msi"
