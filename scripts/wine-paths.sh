# Where Wine is: the one place that knows. Sourced by every script that starts Wine.
#   wine64        the host's 64-bit Wine (Debian's wine64), for the x86_64 build
#   wineserver    the host's wine server; it serves the 32-bit runner's programs too
#   wineserver64  the server program itself, for 32-bit Wine to start (as WINESERVER)
#   wine32        32-bit Wine (Debian's wine32) inside the runner's root that
#                 scripts/setup-i686.sh unpacks, relative to that root
# shellcheck shell=bash disable=SC2034
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
wineserver64=/usr/lib/wine/wineserver64
wine32=usr/lib/wine/wine
