#!/usr/bin/env bash
# make screenshots: each program's main window and proxy window, and smsdesk's box when
# TELVORA.dll is missing, drawn by Wine in a virtual desktop (with Wine's own window frames);
# then each main window again at 144 pixels per inch (150 %; NAME-144.png). Saved as PNG files:
#   scripts/screenshots.sh [BUILD64_DIR [OUT_DIR]]     (build/win64, docs/screenshots)
# Needs no display: it runs on a virtual one of its own (scripts/with-wine.sh), with a Wine
# prefix of its own in BUILD64_DIR/screenshots-wine. SHOTS="NAME ..." makes only those.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
out=${2:-$root/docs/screenshots}

if [ -z "${SMSDESK_SHOTS_INSIDE:-}" ]; then
    export SMSDESK_SHOTS_INSIDE=1 SMSDESK_WINEPREFIX=$build/screenshots-wine
    # Room for a 1024 x 768 desktop at 144 pixels per inch.
    export XVFB_SCREEN=1536x1152x24
    export WINE_KEEPALIVE=$build/tests/wine_keepalive.exe
    mkdir -p "$out"
    exec "$here/with-wine.sh" "$0" "$build" "$(cd "$out" && pwd)"
fi

source "$here/wine-paths.sh"
wine=$wine64
helper=$build/tests/window_shot.exe
[ -f "$helper" ] || { echo "screenshots: $helper is missing (build with tests)" >&2; exit 1; }
desktop=smsdesk-shots desktop_size=1024x768
# A caret that does not blink, so that every run draws the same pictures.
"$wine" reg add 'HKCU\Control Panel\Desktop' /v CursorBlinkRate /d -1 /f >/dev/null 2>&1
work=$build/screenshots
rm -rf "$work" && mkdir -p "$work"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# Waits up to $2 seconds for a file.
wait_for() {
    local deadline=$((SECONDS + $2))
    until [ -s "$1" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
pixels() { convert "$1" rgba:- | md5sum; }

# shot NAME PROGRAM_PATH LIBRARY(yes|no) [HELPER_OPTIONS...]
shot() {
    local name=$1 program=$2 library=$3
    shift 3
    if [ -n "${SHOTS:-}" ] && ! [[ " $SHOTS " == *" $name "* ]]; then
        return 0
    fi
    if [ ! -f "$program" ]; then
        echo "skip  $name: $program is not built"
        return 0
    fi
    local stage=$work/$name rect=$work/$name/rect.txt
    mkdir -p "$stage"
    cp "$program" "$stage/"
    [ "$library" = yes ] && cp "$build/telvora/TELVORA.dll" "$stage/"
    TELVORA_HOME=$(windows_path "$stage/history") "$wine" explorer "/desktop=$desktop,$desktop_size" \
        "$(windows_path "$helper")" "$(windows_path "$rect")" \
        "$(windows_path "$stage/$(basename "$program")")" "$@" </dev/null >/dev/null 2>&1 &
    wait_for "$rect" 60 || { echo "screenshots: $name: the window did not come up" >&2; exit 1; }
    read -r x y w h <"$rect" || true
    if [ "$x" = error: ]; then
        echo "screenshots: $name: $(cat "$rect")" >&2
        exit 1
    fi

    # Wine draws to the display shortly after painting: take pictures until two agree.
    import -window "$desktop - Wine desktop" "$stage/a.png"
    for _ in $(seq 25); do
        sleep 0.2
        import -window "$desktop - Wine desktop" "$stage/b.png"
        [ "$(pixels "$stage/a.png")" = "$(pixels "$stage/b.png")" ] && break
        mv "$stage/b.png" "$stage/a.png"
    done
    touch "$rect.done"

    # The program's windows (in the desktop's coordinates) and a margin of desktop around them.
    local margin=8
    x=$((x - margin)) y=$((y - margin)) w=$((w + 2 * margin)) h=$((h + 2 * margin))
    [ $x -ge 0 ] || { w=$((w + x)); x=0; }
    [ $y -ge 0 ] || { h=$((h + y)); y=0; }
    convert "$stage/a.png" -crop "${w}x${h}+${x}+${y}" +repage -strip "$out/$name.png"
    echo "$out/$name.png"
    wait_for "$rect.ended" 30 || echo "screenshots: $name: the program did not end" >&2
}

sender=$build/sender
compact=$build/compact
shot smsdesk-main "$sender/smsdesk.exe" yes
shot smsdesk-proxy "$sender/smsdesk.exe" yes --press "Proxy Settings"
shot smsdesk-no-library "$sender/smsdesk.exe" no --box
shot smsdesk-linked-main "$sender/smsdesk-linked.exe" yes
shot smsdesk-linked-proxy "$sender/smsdesk-linked.exe" yes --press "Proxy Settings"
shot smsdesk-compact-main "$compact/smsdesk-compact.exe" yes
shot smsdesk-compact-proxy "$compact/smsdesk-compact.exe" yes --press "Proxy Settings"

# At 144 pixels per inch: a copy of the prefix whose LogPixels is 144, with a wine server of
# its own, and a desktop the size a monitor of that DPI has.
wanted_at_144=
for name in smsdesk-main-144 smsdesk-linked-main-144 smsdesk-compact-main-144; do
    if [ -z "${SHOTS:-}" ] || [[ " $SHOTS " == *" $name "* ]]; then
        wanted_at_144=yes
    fi
done
[ -n "$wanted_at_144" ] || exit 0
prefix144=$build/screenshots-wine-144
end_144() {
    WINEPREFIX=$prefix144 "$wineserver" -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix144 "$wineserver" -w >/dev/null 2>&1 || true
    rm -rf "$prefix144"
}
trap end_144 EXIT
rm -rf "$prefix144" && mkdir -p "$prefix144"
cp -a "$WINEPREFIX/." "$prefix144/"
export WINEPREFIX=$prefix144
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
desktop=smsdesk-shots-144 desktop_size=1536x1152
shot smsdesk-main-144 "$sender/smsdesk.exe" yes
shot smsdesk-linked-main-144 "$sender/smsdesk-linked.exe" yes
shot smsdesk-compact-main-144 "$compact/smsdesk-compact.exe" yes
