#!/usr/bin/env bash
# Checks the release zips that pack.sh made, as files: each holds exactly what we ship; every
# program and the library carry version information and the manifest (read back from the
# files' resources); the win32 ones are 32-bit and need only what Windows ships, the win64 ones
# 64-bit; the texts are for Windows users. PROGRAMS_FILE names the programs we ship, one a line
# (the build's programs.txt).
#   check_zips.sh OUT_DIR VERSION CHECK_I686_SCRIPT PROGRAMS_FILE
set -uo pipefail
out=$1 version=$2 check_i686=$3 programs_file=$4
failures=0
ok() { echo "ok    $*"; }
fail() {
    echo "FAIL  $*"
    failures=$((failures + 1))
}
programs=$(awk '{ print $1 ".exe" }' "$programs_file")
[ -n "$programs" ] || { echo "FAIL  no programs listed in $programs_file"; exit 1; }
shipped=$(printf '%s\n' $programs TELVORA.dll TELVORA.ini.example README.txt | sort)
supported_os='35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38
              1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'

# The quoted value of VALUE "NAME" in a decompiled VERSIONINFO.
value() { sed -n "s/^ *VALUE \"$2\", \"\(.*\)\"\$/\1/p" <<<"$1"; }

# check_resources FILE WINDRES: version information, manifest and (programs) icon.
check_resources() {
    local file=$1 windres=$2 name rc problems=()
    name=$(basename "$file")
    rc=$($windres -i "$file" -O rc 2>&1) || { fail "$arch/$name: windres cannot read it: $rc"; return; }
    local commas=${version//./, }
    grep -q "^ *FILEVERSION $commas, 0\$" <<<"$rc" || problems+=("FILEVERSION")
    grep -q "^ *PRODUCTVERSION $commas, 0\$" <<<"$rc" || problems+=("PRODUCTVERSION")
    [ "$(value "$rc" ProductName)" = smsdesk ] || problems+=("ProductName")
    [ "$(value "$rc" ProductVersion)" = "$version" ] || problems+=("ProductVersion")
    [ "$(value "$rc" FileVersion)" = "$version" ] || problems+=("FileVersion")
    [ -n "$(value "$rc" FileDescription)" ] || problems+=("FileDescription")
    [ "$(value "$rc" OriginalFilename)" = "$name" ] || problems+=("OriginalFilename")
    # A program's manifest is resource 1, a library's 2.
    local id=1
    [[ $name == *.dll ]] && id=2
    local manifest
    manifest=$(awk -v id="$id" '$0 == id " 24 /* RT_MANIFEST */" { on = 1; next }
                                on && /^END/ { exit } on' <<<"$rc")
    if [ -z "$manifest" ]; then
        problems+=("manifest $id")
    else
        grep -q 'requestedExecutionLevel level=""asInvoker""' <<<"$manifest" ||
            problems+=("asInvoker")
        for os in $supported_os; do
            grep -q "supportedOS Id=\"\"{$os}\"\"" <<<"$manifest" || problems+=("supportedOS $os")
        done
        # Every language crosses the library's 8-bit boundary: a program's code page is UTF-8.
        if [[ $name == *.exe ]]; then
            grep -q '<activeCodePage xmlns=""http://schemas.microsoft.com/SMI/2019/WindowsSettings"">UTF-8</activeCodePage>' \
                <<<"$manifest" || problems+=("activeCodePage UTF-8")
        fi
    fi
    if [[ $name == *.exe ]]; then
        grep -q '^1 14 /\* RT_GROUP_ICON \*/' <<<"$rc" || problems+=("icon 1")
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        ok "$arch/$name: version $version ($(value "$rc" FileDescription)), manifest, ${name##*.}"
    else
        fail "$arch/$name: missing or wrong: ${problems[*]}"
    fi
}

for arch in win32 win64; do
    zip=$out/smsdesk-$version-$arch.zip
    if [ ! -f "$zip" ]; then
        fail "no $zip"
        continue
    fi
    listed=$(unzip -Z1 "$zip" | sort)
    if [ "$listed" = "$shipped" ]; then
        ok "$arch zip holds exactly: $(tr '\n' ' ' <<<"$shipped")"
    else
        fail "$arch zip holds [$(tr '\n' ' ' <<<"$listed")], not [$(tr '\n' ' ' <<<"$shipped")]"
    fi
    dir=$out/check-$arch
    rm -rf "$dir" && mkdir -p "$dir" && unzip -q "$zip" -d "$dir"

    case $arch in
    win32) prefix=i686-w64-mingw32 format=pei-i386 ;;
    win64) prefix=x86_64-w64-mingw32 format=pei-x86-64 ;;
    esac
    for name in $programs TELVORA.dll; do
        file=$dir/$name
        [ -f "$file" ] || continue
        check_resources "$file" $prefix-windres
        if $prefix-objdump -f "$file" | grep -q "file format $format\$"; then
            ok "$arch/$name is $format"
        else
            fail "$arch/$name is not $format: $($prefix-objdump -f "$file" | grep 'file format')"
        fi
    done

    for text in README.txt TELVORA.ini.example; do
        [ -f "$dir/$text" ] || continue
        if grep -qv $'\r$' "$dir/$text"; then
            fail "$arch/$text has lines without CRLF"
        fi
    done
    readme=$(tr -d '\r' <"$dir/README.txt" 2>/dev/null)
    for needed in "smsdesk $version" $programs '%APPDATA%\TELVORA' TELVORA_HOME TELVORA.ini url=; do
        grep -qF -- "$needed" <<<"$readme" || fail "$arch/README.txt does not mention $needed"
    done
    # The example says where the setting goes, and changes nothing until it is edited.
    ini=$(tr -d '\r' <"$dir/TELVORA.ini.example" 2>/dev/null)
    if grep -qx '\[gateway\]' <<<"$ini" && grep -qx ';url=https\?://.*' <<<"$ini" &&
        ! grep -q '^url=' <<<"$ini"; then
        ok "$arch/TELVORA.ini.example: [gateway] with url= commented"
    else
        fail "$arch/TELVORA.ini.example lacks [gateway] or a commented url="
    fi
done

# The i686 programs as Windows loads them: the same checks as the i686 build gets (system DLLs
# only, plus TELVORA.DLL by ordinal for a linked program).
# It reads the library's exports from telvora/TELVORA.dll, as in a build folder: a link there
# (find -type f skips it) has the shipped library checked too.
if [ -d "$out/check-win32" ]; then
    mkdir -p "$out/check-win32/telvora"
    ln -sf ../TELVORA.dll "$out/check-win32/telvora/TELVORA.dll"
    if report=$(bash "$check_i686" "$out/check-win32" "$programs_file"); then
        ok "win32 zip passes check-i686.sh"
    else
        fail "win32 zip fails check-i686.sh:"
    fi
    grep -E '^(ok|FAIL)' <<<"$report" | sed 's/^/      /'
fi

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
