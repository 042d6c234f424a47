#!/usr/bin/env bash
# Builds tiny i686 "release builds" of the programs we ship (PROGRAMS_FILE, as the build
# writes it): one right, one with every fault that check-i686.sh looks for, one that lacks a
# program and the library; checks that it passes the first and names each fault of the others.
#   catches_faults.sh CHECK_SCRIPT PROGRAMS_FILE WORK_DIR
set -euo pipefail
check=$1
programs=$(realpath "$2")
work=$3
cc="i686-w64-mingw32-gcc-posix -O2"
rm -rf "$work"
mkdir -p "$work/src" "$work/good/sender" "$work/good/telvora" "$work/bad/sender" "$work/bad/telvora" \
    "$work/stripped/telvora"
cd "$work/src"

# The library, its entry points stdcall (good) or cdecl (bad: the caller's stack is left
# unbalanced).
for kind in good bad; do
    conv=__stdcall
    [ $kind = bad ] && conv=__cdecl
    cat >$kind.c <<C
static int stat;
__attribute__((noinline, noipa)) void $conv copy_history(char* b) { b[0] = (char)stat; }
/* Ends in a jump to copy_history, which returns for it. */
void $conv TELVORA_GETHistory(char* b) { copy_history(b); }
int $conv TELVORA_GETHistoryLength(void) { return stat; }
int $conv TELVORA_GETSendStat(void) { return stat; }
void $conv TELVORA_Send(const char* a, const char* b, const char* c, const char* d, int k, void* p) { stat = a[0] + b[0] + c[0] + d[0] + k + (p != 0); }
void $conv TELVORA_SetProxy(const char* a, const char* b, const char* c) { stat = a[0] + b[0] + c[0]; }
void $conv TELVORA_About(void) { stat = 0; }
C
done
printf 'LIBRARY TELVORA.dll\nEXPORTS\n%s\n' \
    "TELVORA_GETHistory @1" "TELVORA_GETHistoryLength @2" "TELVORA_GETSendStat @3" \
    "TELVORA_Send @4" "TELVORA_SetProxy @5" "TELVORA_About @6" >telvora.def
$cc -shared -o ../good/telvora/TELVORA.dll good.c telvora.def -Wl,--enable-stdcall-fixup
# The right library once more, stripped like the release (its tail jump has no names to go by).
$cc -shared -s -o ../stripped/telvora/TELVORA.dll good.c telvora.def -Wl,--enable-stdcall-fixup
# ...and in the faulty library, two entry points swapped their ordinals.
sed -e 's/SetProxy @5/SetProxy @6/' -e 's/About @6/About @5/' telvora.def >swapped.def
# The faulty one is stripped like the release, the right one keeps its symbols: the checks
# read both.
$cc -shared -s -o ../bad/telvora/TELVORA.dll bad.c swapped.def

# Import libraries: by ordinal only (good) and by name (bad).
printf 'LIBRARY TELVORA.DLL\nEXPORTS\n%s\n' \
    "TELVORA_GETHistory@4 @1 NONAME" "TELVORA_GETHistoryLength@0 @2 NONAME" \
    "TELVORA_GETSendStat@0 @3 NONAME" "TELVORA_Send@24 @4 NONAME" \
    "TELVORA_SetProxy@12 @5 NONAME" "TELVORA_About@0 @6 NONAME" >ordinals.def
sed 's/ NONAME//' ordinals.def >names.def
i686-w64-mingw32-dlltool -d ordinals.def -D TELVORA.DLL -l libordinals.a
i686-w64-mingw32-dlltool -d names.def -D TELVORA.DLL -l libnames.a

cat >linked.c <<'C'
void __stdcall TELVORA_GETHistory(char*);
int __stdcall TELVORA_GETHistoryLength(void);
int __stdcall TELVORA_GETSendStat(void);
void __stdcall TELVORA_Send(const char*, const char*, const char*, const char*, int, void*);
void __stdcall TELVORA_SetProxy(const char*, const char*, const char*);
void __stdcall TELVORA_About(void);
int main(void) {
    char b[4];
    TELVORA_SetProxy("", "", "");
    TELVORA_Send("", "", "", "", 0, 0);
    TELVORA_GETHistory(b);
    TELVORA_About();
    return TELVORA_GETSendStat() + TELVORA_GETHistoryLength();
}
C
echo 'int main(void) { return 0; }' >plain.c
echo '#include <string>
int main(int argc, char**) { return (int)std::to_string(argc).size(); }' >runtime.cpp

# Each program of the list: right as its binding says, and wrong. A faulty linked program
# imports by name; a faulty loaded one imports the library, by ordinal or (every other one) by
# name. The faults the check must name, program by program.
expected=()
loaded=0
while read -r program binding _; do
    if [ "$binding" = linked ]; then
        $cc -o "../good/sender/$program.exe" linked.c libordinals.a
        $cc -o "../bad/sender/$program.exe" linked.c libnames.a
        expected+=("FAIL  $program.exe imports TELVORA.DLL ordinals [] names [TELVORA_")
    else
        $cc -o "../good/sender/$program.exe" plain.c
        import=libordinals.a
        [ $((loaded++ % 2)) = 1 ] && import=libnames.a
        $cc -o "../bad/sender/$program.exe" linked.c $import
        expected+=("FAIL  $program.exe imports TELVORA.DLL")
    fi
done <"$programs"
i686-w64-mingw32-g++-posix -o ../bad/sender/needs-runtime.exe runtime.cpp

cp -r ../good/sender "$work/stripped/"
# A build that failed half-way: the last program of the list and the library are not there.
cp -r ../good "$work/missing"
last=$(awk 'END { print $1 }' "$programs")
rm "$work/missing/sender/$last.exe" "$work/missing/telvora/TELVORA.dll"
for build in good stripped bad missing; do
    cp "$programs" "$work/$build/programs.txt"
done

failed=0
for right in good stripped; do
    if ! out=$(bash "$check" "$work/$right"); then
        echo "the right build ($right) fails the checks:"
        echo "$out"
        failed=1
    fi
done

out=$(bash "$check" "$work/bad") && { echo "the faulty build passes the checks"; failed=1; }
expected+=(
    "FAIL  sender/needs-runtime.exe imports lib"
    "FAIL  TELVORA_GETHistory returns with [ret ] (expected ret \$0x4)"
    "FAIL  TELVORA_Send returns with [ret ] (expected ret \$0x18)"
    "FAIL  TELVORA.dll does not export TELVORA_SetProxy at ordinal 5"
    "FAIL  TELVORA.dll does not export TELVORA_About at ordinal 6"
)
for line in "${expected[@]}"; do
    grep -qF -- "$line" <<<"$out" || { echo "not reported: $line"; failed=1; }
done
if [ $failed -ne 0 ]; then
    echo "--- output for the faulty build:"
    echo "$out"
    exit 1
fi

out=$(bash "$check" "$work/missing") && { echo "the build without $last.exe and TELVORA.dll passes"; failed=1; }
for line in "FAIL  $last.exe is missing from $work/missing" \
    "FAIL  telvora/TELVORA.dll is missing from $work/missing"; do
    grep -qxF -- "$line" <<<"$out" || { echo "not reported: $line"; failed=1; }
done
if [ $failed -ne 0 ]; then
    echo "--- output for the build without $last.exe and TELVORA.dll:"
    echo "$out"
    exit 1
fi
echo "the checks pass the right build and report each fault of the faulty and the unfinished one"
