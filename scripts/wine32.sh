#!/usr/bin/env bash
# Runs one i686 Windows program under 32-bit Wine, quietly; ctest uses it as the emulator of
# the win32 build. The prefix, the display and the binfmt_misc rule that lets this machine run
# 32-bit Linux programs come from scripts/with-wine.sh --i686; the runner itself (Debian's
# wine32 and qemu-i386) from scripts/setup-i686.sh.
# A test that cannot run here ends with exit code 77, which ctest reports as skipped, and says
# why: when the test opts out of the i686 build (SMSDESK_SKIP_ON_I686, see smsdesk_skip_on_i686)
# or when the runner is not available (SMSDESK_I686_UNAVAILABLE, set by with-wine.sh).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-paths.sh"
if [ -n "${SMSDESK_SKIP_ON_I686:-}" ]; then
    echo "skipped on i686: $SMSDESK_SKIP_ON_I686"
    exit 77
fi
if [ -n "${SMSDESK_I686_UNAVAILABLE:-}" ]; then
    echo "skipped: no 32-bit runner: $SMSDESK_I686_UNAVAILABLE"
    exit 77
fi
if [ -z "${SMSDESK_I686_RUNNER:-}" ]; then
    echo "wine32.sh: run the tests through scripts/with-wine.sh --i686" >&2
    exit 1
fi
export WINEARCH=win32
export WINEPREFIX=${WINEPREFIX:-$here/../build/wine32}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
# The host's 64-bit wine server (the same Wine version) serves the 32-bit processes; the
# 32-bit programs find their libraries under the runner's root, through qemu.
export WINESERVER=$wineserver64
export QEMU_LD_PREFIX=$SMSDESK_I686_RUNNER/root
exec "$SMSDESK_I686_RUNNER/root/$wine32" "$@"
