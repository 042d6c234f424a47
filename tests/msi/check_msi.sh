#!/usr/bin/env bash
# Reads the installer packages back with msiinfo, as an administrator who deploys them does:
# name, version, publisher and upgrade code; per user by default with no administrator needed;
# the architecture; the files and shortcuts; the downgrade message. The package of the lower
# version that the tests build has the same upgrade code; a package built again is the same
# product. BUILD_DIR is the build that packed them: its programs.txt names the programs we
# ship.
#   check_msi.sh MSI_SCRIPT DIST_OUT VERSION OLDER_DIR OLDER_VERSION BUILD_DIR
set -uo pipefail
export LC_ALL=C
msi_script=$(realpath "$1") out=$(realpath "$2") version=$3 older_dir=$(realpath "$4")
older_version=$5 build=$(realpath "$6")
# msiinfo export writes the streams of a table (the icon) into the working folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
upgrade_code='{7D3B1A52-4C0E-4F6A-9B2D-5E8C1F07A6B3}'
failures=0
ok() { echo "ok    $*"; }
fail() {
    echo "FAIL  $*"
    failures=$((failures + 1))
}
# expect WHAT ACTUAL EXPECTED
expect() {
    if [ "$2" = "$3" ]; then ok "$1: $2"; else fail "$1: [$2], not [$3]"; fi
}
# The rows of a table, without the three lines of column names and types.
rows() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }
property() { rows "$1" Property | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }
suminfo() { msiinfo suminfo "$1" | sed -n "s/^$2: //p"; }

# What the packages hold: each program and its Start menu shortcut (named as the program, to
# its file), the library and the example settings; sorted, as check reads the tables.
programs=$(awk '{ print $1 }' "$build/programs.txt")
[ -n "$programs" ] || { echo "FAIL  no programs listed in $build/programs.txt"; exit 1; }
files=$({ printf '%s.exe\n' $programs; printf '%s\n' TELVORA.dll TELVORA.ini.example; } | sort |
    tr '\n' ' ')
shortcuts=$(for program in $programs; do printf '%s\t[#%s.exe]\n' $program ${program//-/_}; done |
    sort | tr '\t\n' '> ')

declare -A product_codes
check() { # PACKAGE ARCH VERSION
    local msi=$1 arch=$2 version=$3 name
    name=$(basename "$msi")
    [ -f "$msi" ] || { fail "no $msi"; return; }
    expect "$name ProductName" "$(property "$msi" ProductName)" smsdesk
    expect "$name ProductVersion" "$(property "$msi" ProductVersion)" "$version"
    expect "$name Manufacturer" "$(property "$msi" Manufacturer)" "The smsdesk developers"
    expect "$name UpgradeCode" "$(property "$msi" UpgradeCode)" "$upgrade_code"
    product_codes[$name]=$(property "$msi" ProductCode)
    [[ ${product_codes[$name]} =~ ^\{[0-9A-F-]{36}\}$ ]] ||
        fail "$name ProductCode [${product_codes[$name]}] is no GUID"
    expect "$name ARPPRODUCTICON" "$(property "$msi" ARPPRODUCTICON)" smsdesk.ico
    expect "$name Icon table" "$(rows "$msi" Icon | cut -f1)" smsdesk.ico
    # Per user unless told otherwise: no ALLUSERS, and the summary says no elevation is needed.
    expect "$name ALLUSERS" "$(property "$msi" ALLUSERS)" ""
    local source
    source=$(suminfo "$msi" Source | cut -d' ' -f1)
    if (((source & 8) != 0)); then ok "$name needs no administrator"; else
        fail "$name asks for an administrator (word count $source)"; fi
    local template=x64\;1033
    [ "$arch" = win32 ] && template=Intel\;1033
    expect "$name Template" "$(suminfo "$msi" Template)" "$template"
    expect "$name files" "$(rows "$msi" File | cut -f3 | sort | tr '\n' ' ')" "$files"
    expect "$name shortcuts" "$(rows "$msi" Shortcut | cut -f3,5 | sort | tr '\t\n' '> ')" \
        "$shortcuts"
    expect "$name downgrade" "$(rows "$msi" LaunchCondition)" \
        "NOT WIX_DOWNGRADE_DETECTED	A newer version of smsdesk is already installed. To install this older version, first uninstall smsdesk in Apps and Features."
}

check "$out/smsdesk-$version-win32.msi" win32 "$version"
check "$out/smsdesk-$version-win64.msi" win64 "$version"
for msi in "$older_dir"/smsdesk-"$older_version"-*.msi; do
    arch=${msi##*-}
    check "$msi" "${arch%.msi}" "$older_version"
done
if [ "$(printf '%s\n' "${product_codes[@]}" | sort -u | wc -l)" -eq ${#product_codes[@]} ]; then
    ok "every version and architecture is a product of its own"
else
    fail "product codes repeat: ${product_codes[*]}"
fi

# Built again, the same version is the same product.
again=$work/again
mkdir -p "$again/files"
unzip -q "$out/smsdesk-$version-win64.zip" -d "$again/files"
if "$msi_script" "$build" "$version" win64 "$again/files" "$again/again.msi" >/dev/null; then
    expect "win64 package built again: ProductCode" "$(property "$again/again.msi" ProductCode)" \
        "${product_codes[smsdesk-$version-win64.msi]}"
else
    fail "msi.sh cannot build the win64 package again"
fi

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
