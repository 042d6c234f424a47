#!/usr/bin/env bash
# Runs a command with a private, fast and quiet Wine prefix and a virtual X display of its own.
#   scripts/with-wine.sh [--i686] [--keep-display] COMMAND...
# --keep-display uses the caller's display when there is one (make run); otherwise, and always
# for tests, a fresh Xvfb is started on a free display number and stopped afterwards; its
# screen is XVFB_SCREEN (1024x768x24).
# --i686 is for the win32 build: 32-bit Wine (scripts/wine32.sh) with a prefix of its own
# (build/wine32) and the i686 keepalive. This machine's kernel does not run 32-bit Linux
# programs, so for the command's duration a binfmt_misc rule sends them to the qemu-i386 that
# scripts/setup-i686.sh built; the rule is removed afterwards. When that cannot be done, the
# command runs all the same with SMSDESK_I686_UNAVAILABLE saying why, and wine32.sh skips.
# Nested inside another --i686 run of the same runner, it uses that run's rule.
#
# The prefix is the project's own: SMSDESK_WINEPREFIX (default build/wine) for x86_64,
# SMSDESK_WINEPREFIX_I686 (default build/wine32) for i686; the command gets it as WINEPREFIX.
# A WINEPREFIX of the caller's (a developer's own ~/.wine) is never used nor touched. A prefix
# that is not ready (no .smsdesk-ready in it) is made afresh; an unfinished one is deleted
# first only when it lies under build/; anywhere else it must be empty or missing.
set -euo pipefail
# A test that opts out of the i686 build (smsdesk_skip_on_i686) ends here.
if [ -n "${SMSDESK_SKIP_ON_I686:-}" ]; then
    echo "skipped on i686: $SMSDESK_SKIP_ON_I686"
    exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
source "$here/wine-paths.sh"
i686=0
keep_display=0
while :; do
    case "${1:-}" in
    --i686) i686=1 ;;
    --keep-display) keep_display=1 ;;
    *) break ;;
    esac
    shift
done

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ $i686 = 1 ]; then
    prefix=${SMSDESK_WINEPREFIX_I686:-$root/build/wine32}
    export SMSDESK_I686_RUNNER=${SMSDESK_I686_RUNNER:-$root/build/i686-runner}
    wine=$here/wine32.sh
    : "${WINE_KEEPALIVE:=$root/build/win32/tests/wine_keepalive.exe}"
else
    prefix=${SMSDESK_WINEPREFIX:-$root/build/wine}
    wine=$here/wine.sh
    : "${WINE_KEEPALIVE:=$root/build/win64/tests/wine_keepalive.exe}"
fi
WINEPREFIX=$(realpath -m "$prefix")
export WINEPREFIX

# Whether the prefix may be deleted: only a folder inside build/.
under_build() {
    local build
    build=$(realpath -m "$root/build")
    [[ $WINEPREFIX == "$build"/?* ]]
}
# Checked before anything runs, so that a foreign folder is not touched at all (not even its
# wine server stopped).
if [ ! -f "$WINEPREFIX/.smsdesk-ready" ] && ! under_build && [ -e "$WINEPREFIX" ] &&
    [ -n "$(ls -A "$WINEPREFIX" 2>/dev/null || echo unreadable)" ]; then
    echo "with-wine: $WINEPREFIX is not a test prefix of ours and not empty: left as it is;" \
        "name an empty or new folder (or one under build/) in" \
        "$([ $i686 = 1 ] && echo SMSDESK_WINEPREFIX_I686 || echo SMSDESK_WINEPREFIX)" >&2
    exit 1
fi

binfmt=/proc/sys/fs/binfmt_misc
rule=
mounted_binfmt=0
xvfb_pid=
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    if [ -n "$rule" ] && [ -e "$binfmt/$rule" ]; then
        echo -1 >"$binfmt/$rule" || true
    fi
    # binfmt_misc goes back to unmounted when this run mounted it and no rule is left.
    if [ $mounted_binfmt = 1 ] && [ -z "$(ls "$binfmt" | grep -vx -e register -e status)" ]; then
        umount "$binfmt" || true
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# register_i686: a binfmt_misc rule for 32-bit x86 Linux programs, named after the runner's
# folder (two checkouts can test at once), sending them to the runner's qemu-i386. Flags: P
# keeps the program's own argv[0], O hands qemu the open program, C takes the program's
# credentials, F opens qemu now (the rule keeps working whatever happens to the path).
# When it cannot, it fails with the reason in $unavailable.
unavailable=
register_i686() {
    local qemu=$SMSDESK_I686_RUNNER/qemu-i386
    if [ ! -x "$qemu" ] || [ ! -x "$SMSDESK_I686_RUNNER/root/$wine32" ]; then
        unavailable="the runner in $SMSDESK_I686_RUNNER is not built (scripts/setup-i686.sh)"
        return 1
    fi
    if [ "$(id -u)" -ne 0 ]; then
        unavailable="registering a binfmt_misc rule for 32-bit programs needs root"
        return 1
    fi
    if [ ! -e "$binfmt/register" ]; then
        if ! grep -qw binfmt_misc /proc/filesystems; then
            unavailable="this kernel has no binfmt_misc"
            return 1
        fi
        if ! mount -t binfmt_misc binfmt_misc "$binfmt" >/dev/null 2>&1; then
            unavailable="binfmt_misc cannot be mounted on $binfmt"
            return 1
        fi
        mounted_binfmt=1
    fi
    rule=smsdesk-i386-$(printf '%s' "$SMSDESK_I686_RUNNER" | sha256sum | cut -c1-8)
    # Left over by a run that was killed: replace it.
    if [ -e "$binfmt/$rule" ]; then echo -1 >"$binfmt/$rule"; fi
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    if ! printf '%s' ":$rule:M::$magic:$mask:$qemu:POCF" 2>/dev/null >"$binfmt/register"; then
        rule=
        unavailable="binfmt_misc refused the rule for $qemu"
        return 1
    fi
}

if [ $i686 = 1 ] && [ -n "${SMSDESK_I686_RULE:-}" ] && [ -e "$binfmt/$SMSDESK_I686_RULE" ]; then
    : # the outer run's rule
elif [ $i686 = 1 ]; then
    unset SMSDESK_I686_UNAVAILABLE
    if register_i686; then
        export SMSDESK_I686_RULE=$rule
    else
        export SMSDESK_I686_UNAVAILABLE=$unavailable
        echo "with-wine: the i686 tests are skipped: $unavailable" >&2
    fi
fi

if [ $keep_display -eq 0 ] || [ -z "${DISPLAY:-}" ]; then
    n=${XVFB_DISPLAY:-90}
    while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
    Xvfb :$n -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
    export DISPLAY=:$n
    export VIRTUAL_DISPLAY=1
fi

if [ -z "${SMSDESK_I686_UNAVAILABLE:-}" ]; then
    # A fresh prefix: no Mono/Gecko prompts, unmanaged windows (no 2 s wait on every close),
    # no crash dialog (a crash ends the program instead of hanging the test), real bitmap
    # fonts.
    if [ ! -f "$WINEPREFIX/.smsdesk-ready" ]; then
        if under_build; then rm -rf "$WINEPREFIX"; fi
        mkdir -p "$(dirname "$WINEPREFIX")"
        "$wine" wineboot -i >/dev/null 2>&1
        "$wineserver" -w
        "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
        "$wineserver" -w
        ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
        touch "$WINEPREFIX/.smsdesk-ready"
    fi

    # Keep the wine server and Wine's desktop process up for the whole run, so that each
    # program does not pay for their start again.
    # Without it, Wine's background processes would start inside the first test and inherit
    # ctest's pipes, and ctest would wait on them.
    # Under the 32-bit runner they take seconds to come up: wait until the keepalive says so.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    if [ -f "$WINE_KEEPALIVE" ]; then
        ready=$(mktemp -u "${TMPDIR:-/tmp}/wine-keepalive.XXXXXX")
        "$wine" "$WINE_KEEPALIVE" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
        for _ in $(seq 1200); do [ -e "$ready" ] && break; sleep 0.1; done
        [ -e "$ready" ] || echo "with-wine: Wine's desktop did not come up within 120 s" >&2
        rm -f "$ready"
    fi
fi

set +e
"$@"
status=$?
exit $status
