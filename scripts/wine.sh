#!/usr/bin/env bash
# Runs one Windows program under 64-bit Wine, quietly; ctest uses it as the emulator.
# The prefix and display come from scripts/with-wine.sh (a test may hand it a copy of that
# prefix as WINEPREFIX).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-paths.sh"
export WINEPREFIX=${WINEPREFIX:-$here/../build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
exec "$wine64" "$@"
