#!/usr/bin/env bash
# Checks the i686 release build without running it (32-bit programs cannot run here):
#   scripts/check-i686.sh BUILD32_DIR [PROGRAMS_FILE]
# PROGRAMS_FILE lists the programs we ship, one a line "NAME BINDING ..." (the build writes it:
# BUILD32_DIR/programs.txt, the default). Every program of it and TELVORA.dll must be there:
# a build that failed does not pass.
# - a program bound "linked" imports TELVORA.DLL by the entry points' ordinals and by no name;
# - a program bound "loaded" (it loads the library itself) does not import TELVORA.DLL;
# - no .exe or .dll of the build imports a DLL that Windows does not ship (or the gateway);
# - TELVORA.dll exports the undecorated names at their ordinals, and each entry point removes
#   its own arguments (stdcall: ret $N with N the bytes of its arguments, its own or, after a
#   tail jump, that of the function it jumps to).
# The entry points, their ordinals and bytes of arguments are read from their list,
# api/entry_point_list.h.
set -uo pipefail
dir=${1:?usage: check-i686.sh BUILD32_DIR [PROGRAMS_FILE]}
programs=${2:-$dir/programs.txt}
objdump=i686-w64-mingw32-objdump
failures=0
ok() { echo "ok    $*"; }
fail() {
    echo "FAIL  $*"
    failures=$((failures + 1))
}

if [ ! -d "$dir" ]; then
    echo "FAIL  no i686 build in $dir (cmake --preset win32 && cmake --build --preset win32)"
    exit 1
fi
command -v $objdump >/dev/null || { echo "FAIL  $objdump is missing (binutils-mingw-w64-i686)"; exit 1; }
if [ ! -s "$programs" ]; then
    echo "FAIL  no list of programs in $programs (configure the build first)"
    exit 1
fi

# "ORDINAL NAME BYTES" per entry point, in the order of their ordinals.
list=$(dirname "${BASH_SOURCE[0]}")/../api/entry_point_list.h
entry_points=$(sed -nE 's/^TELVORA_ENTRY_POINT\(([A-Za-z0-9_]+), *[A-Za-z0-9_]+, *([0-9]+), *([0-9]+),.*/\2 \1 \3/p' \
    "$list" | sort -n)
if [ -z "$entry_points" ]; then
    echo "FAIL  no entry points read from $list"
    exit 1
fi
all_ordinals=$(awk '{ print $1 }' <<<"$entry_points" | tr '\n' ' ')

# One line per imported function: "DLL ORDINAL NAME" (NAME is <none> for an ordinal import).
imports() {
    $objdump -p "$1" | awk '
        /^The / || /^PE File/ { dll = "" }
        /DLL Name:/ { dll = toupper($3); next }
        dll != "" && /^\t[0-9a-f]+\t *[0-9]+ +/ { print dll, $2, $3 }'
}
imported_dlls() { $objdump -p "$1" | awk '/DLL Name:/ { print $3 }' | sort -u; }

# Not looked at: CMake's own files, and the right and faulty builds that the test of these
# checks makes (tests/i686/fixtures) when the i686 build holds its tests.
skip=(-path '*/CMakeFiles' -prune -o -path "$dir/tests/i686/fixtures" -prune -o)
find_one() { find "$dir" "${skip[@]}" -name "$1" -type f -print | head -n 1; }

# Each program binds as the list says: by the entry points' ordinals and no name, or not at all (it
# loads the library itself).
while read -r program binding _ <&3; do
    path=$(find_one "$program.exe")
    if [ -z "$path" ]; then
        fail "$program.exe is missing from $dir"
        continue
    fi
    case $binding in
    linked)
        telvora=$(imports "$path" | awk '$1 == "TELVORA.DLL"')
        ordinals=$(awk '$3 == "<none>" { print $2 }' <<<"$telvora" | sort -n | tr '\n' ' ')
        named=$(awk '$3 != "<none>" { print $3 }' <<<"$telvora" | tr '\n' ' ')
        if [ "$ordinals" = "$all_ordinals" ] && [ -z "$named" ]; then
            ok "$program.exe imports TELVORA.DLL by ordinals ${all_ordinals% } only"
        else
            fail "$program.exe imports TELVORA.DLL ordinals [${ordinals% }] names [${named% }]"
        fi
        ;;
    loaded)
        if imported_dlls "$path" | grep -qix telvora.dll; then
            fail "$program.exe imports TELVORA.DLL"
        else
            ok "$program.exe does not import TELVORA.DLL"
        fi
        ;;
    *) fail "$program has no binding that the checks know: '$binding' ($programs)" ;;
    esac
done 3<"$programs"

# Every program and library needs only what Windows ships (no MinGW runtime DLLs).
system_dll='^(kernel32|user32|gdi32|comctl32|advapi32|shell32|shlwapi|ole32|oleaut32|msvcrt|winhttp|wininet|ws2_32|comdlg32|uxtheme|winmm|version|msi|imm32|crypt32|bcrypt|secur32|ntdll|api-ms-win-.*)\.dll$'
while IFS= read -r file; do
    name=${file#"$dir"/}
    foreign=$(imported_dlls "$file" | grep -viE "$system_dll" | grep -vix telvora.dll | tr '\n' ' ')
    if [ -z "$foreign" ]; then
        ok "$name imports only system DLLs"
    else
        fail "$name imports ${foreign% }"
    fi
done < <(find "$dir" "${skip[@]}" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print | sort)

# The stand-in library: names, ordinals and stack clean-up of the entry points.
library=$dir/telvora/TELVORA.dll

# The returns ("ret" or "$0xN") that end the code at address $1 of the library. With symbols,
# every ret of the function there; in a stripped library, the first ret on the way from it (the
# only one that surely is the function's). Either way an unconditional jump to another function
# (a tail call, which returns with that function's ret) is followed there, a few deep.
returns_from() {
    local start=$1 depth=${2:-0}
    [ "$depth" -gt 4 ] && return
    $objdump -d --start-address="$start" --stop-address=$((start + 0x4000)) "$library" |
        awk -F'\t' '
            /^[0-9a-f]+ <.*>:$/ {
                if (labels++) exit
                named = $0 !~ /<\.text/
                self = $0; sub(/^[0-9a-f]+ </, "", self); sub(/[+>].*$/, "", self)
                sub(/\.cold.*$/, "", self)
                next
            }
            NF < 3 { next }
            {
                split($3, parts, / +/)
                op = parts[1]
            }
            op == "ret" || op == "retl" {
                print (parts[2] == "" ? "ret" : parts[2])
                if (!named) exit
                next
            }
            # A direct jump: "jmp 6ac981c0 <name+0x10>", or "jmp 0x6ac981c0" when stripped.
            op == "jmp" && parts[2] ~ /^(0x)?[0-9a-f]+$/ {
                address = parts[2]; sub(/^0x/, "", address)
                to = $3; sub(/^[^<]*</, "", to); sub(/[+>].*$/, "", to); sub(/\.cold.*$/, "", to)
                if (!named) { print "jump", address; exit }
                if (to != self) print "jump", address
            }' |
        while read -r kind rest; do
            if [ "$kind" = jump ]; then
                returns_from $((0x$rest)) $((depth + 1))
            else
                echo "$kind"
            fi
        done
}
if [ ! -f "$library" ]; then
    fail "telvora/TELVORA.dll is missing from $dir"
else
    exports=$($objdump -p "$library")
    base=$(awk '/^ImageBase/ { print $2 }' <<<"$exports")
    # "[   3] +base[   4] 2910 Export RVA" -> "4 2910"
    rvas=$(awk '/Export RVA/ { gsub(/[][]/, " "); print $3, $4 }' <<<"$exports")
    # "[   3] TELVORA_Send" under the name table -> "4 TELVORA_Send"
    names=$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                 on && /^\t\[/ { gsub(/[][]/, " "); print $1 + 1, $2; next }
                 on { on = 0 }' <<<"$exports")
    if grep -q '@' <<<"$names"; then
        fail "TELVORA.dll exports decorated names: $(grep '@' <<<"$names" | awk '{print $2}' | tr '\n' ' ')"
    fi
    while read -r ordinal name bytes; do
        if ! grep -qx "$ordinal $name" <<<"$names"; then
            fail "TELVORA.dll does not export $name at ordinal $ordinal"
            continue
        fi
        rva=$(awk -v o="$ordinal" '$1 == o { print $2 }' <<<"$rvas")
        if [ -z "$rva" ]; then
            fail "TELVORA.dll has no address for ordinal $ordinal"
            continue
        fi
        start=$((0x$base + 0x$rva))
        rets=$(returns_from "$start" | sort -u)
        if [ "$bytes" = 0 ]; then
            # Nothing to remove: plain ret (or a jump to code that the check cannot follow).
            bad=$(grep -v '^ret$' <<<"$rets" | tr '\n' ' ')
            [ -z "$bad" ] && ok "$name is ordinal $ordinal and removes no arguments" ||
                fail "$name returns with ${bad% } (expected a plain ret)"
        else
            want=\$$(printf '0x%x' "$bytes")
            if [ "$rets" = "$want" ]; then
                ok "$name is ordinal $ordinal and removes its $bytes bytes of arguments"
            else
                fail "$name returns with [$(tr '\n' ' ' <<<"$rets")] (expected ret $want)"
            fi
        fi
    done <<<"$entry_points"
fi

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
