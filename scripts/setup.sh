#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
#   scripts/setup.sh        what `make run` needs
#   scripts/setup.sh test   also what the tests and make dist need (a real gateway and proxy for
#                           loopback tests; wixl for the installer packages, msiinfo to read them;
#                           the tools that build the 32-bit runner: scripts/setup-i686.sh)
set -euo pipefail
pkgs=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
      googletest wine64 fonts-wine xvfb xauth imagemagick zip unzip)
if [ "${1:-}" = test ]; then
    pkgs+=(kannel kannel-extras tinyproxy curl wixl msitools
           dpkg-dev xz-utils patch gcc python3 ninja-build meson libglib2.0-dev pkg-config)
fi
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# The packaged services start themselves; the tests start their own copies on free ports.
for s in kannel tinyproxy; do
    command -v systemctl >/dev/null && $sudo systemctl disable --now "$s" >/dev/null 2>&1 || true
    [ -x /etc/init.d/$s ] && $sudo /etc/init.d/$s stop >/dev/null 2>&1 || true
done
