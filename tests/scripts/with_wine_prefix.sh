#!/usr/bin/env bash
# scripts/with-wine.sh runs in a Wine prefix of the project's own and never touches anyone
# else's: a WINEPREFIX that a developer exported (their own ~/.wine) is not used and survives
# with everything in it, and a folder named as the test prefix that is not one of ours and
# lies outside build/ (also through a link from inside build/) is refused and left as it is.
# Runs a copy of scripts/ in a checkout of its own, whose test prefix is made ready beforehand.
#   with_wine_prefix.sh SCRIPTS_DIR SCRATCH_DIR [--i686]
set -uo pipefail
scripts=$1 scratch=$(realpath -m "$2")
shift 2
flags=("$@")
if [ "${flags[*]}" = --i686 ]; then
    variable=SMSDESK_WINEPREFIX_I686 default_prefix=wine32
else
    variable=SMSDESK_WINEPREFIX default_prefix=wine
fi
failures=0
ok() { echo "ok    $*"; }
fail() {
    echo "FAIL  $*"
    failures=$((failures + 1))
}

rm -rf "$scratch" && mkdir -p "$scratch"
checkout=$scratch/checkout
mkdir -p "$checkout/build/$default_prefix"
cp -r "$scripts" "$checkout/scripts"
touch "$checkout/build/$default_prefix/.smsdesk-ready"
# Another folder that holds something of someone else's: a prefix, or anything.
mine() { # DIR: makes it, with a file in it
    mkdir -p "$1" && echo "someone else's" >"$1/user.reg"
}
intact() { # DIR WHAT
    if [ "$(cat "$1/user.reg" 2>/dev/null)" = "someone else's" ]; then
        ok "$2 is left as it was"
    else
        fail "$2 ($1) lost its file"
    fi
}
# with-wine.sh without the wine keepalive (no Windows program runs here), printing the
# prefix that the command gets.
with_wine() {
    env -u SMSDESK_WINEPREFIX -u SMSDESK_WINEPREFIX_I686 WINE_KEEPALIVE="$scratch/none.exe" "$@" \
        bash "$checkout/scripts/with-wine.sh" "${flags[@]}" bash -c 'echo "prefix: $WINEPREFIX"'
}

# A developer's exported WINEPREFIX: ignored, and kept.
mine "$scratch/home/.wine"
out=$(with_wine WINEPREFIX="$scratch/home/.wine" 2>&1)
if grep -qx "prefix: $checkout/build/$default_prefix" <<<"$out"; then
    ok "with WINEPREFIX exported, the command runs in build/$default_prefix"
else
    fail "with WINEPREFIX exported, the command ran elsewhere: $out"
fi
intact "$scratch/home/.wine" "the exported WINEPREFIX"

# The project's variable naming a folder outside build/ that is not a prefix of ours.
mine "$scratch/elsewhere"
# ...and a link inside build/ that leads there.
ln -s "$scratch/elsewhere" "$checkout/build/link"
for prefix in "$scratch/elsewhere" "$checkout/build/link"; do
    if out=$(with_wine "$variable=$prefix" 2>&1); then
        fail "$variable=$prefix was used: $out"
    elif grep -q "prefix: " <<<"$out"; then
        fail "$variable=$prefix: the command ran all the same: $out"
    elif grep -q "not a test prefix of ours" <<<"$out"; then
        ok "$variable=$prefix is refused: $(grep 'not a test prefix' <<<"$out")"
    else
        fail "$variable=$prefix failed without saying why: $out"
    fi
    intact "$scratch/elsewhere" "the folder that $variable named"
done

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
rm -rf "$scratch"
echo "all checks passed"
