#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing, then
# builds libcurl for both architectures from Debian's source package (once: build/curl).
#   scripts/setup.sh        what `make run` needs
#   scripts/setup.sh check  also clang-format, for the quick loop (make check)
#   scripts/setup.sh test   also what the tests and make dist need (a real gateway, TLS front
#                           and proxy for loopback tests; wixl for the installer packages,
#                           msiinfo to read them; the tools that build the 32-bit runner:
#                           scripts/setup-i686.sh), clang-format, clang 14 with its
#                           sanitizers and libFuzzer (the SMPP codec's native tests and
#                           fuzzing: scripts/native-test.sh, scripts/fuzz.sh), and Node.js
#                           with the test SMSC's npm package in build/smsc-node
#                           (tests/gateway_chain/smsc)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# dpkg-dev and xz-utils unpack the curl source package (scripts/build-curl.sh).
pkgs=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
      googletest wine64 fonts-wine xvfb xauth imagemagick zip unzip dpkg-dev xz-utils)
if [ "${1:-}" = check ] || [ "${1:-}" = test ]; then
    pkgs+=(clang-format)
fi
if [ "${1:-}" = test ]; then
    pkgs+=(kannel kannel-extras tinyproxy curl stunnel4 openssl wixl msitools
           patch gcc python3 ninja-build meson libglib2.0-dev pkg-config
           clang-14 libclang-rt-14-dev)
    # By command: a Node.js of another packaging that brings its own npm serves as well.
    command -v node >/dev/null || pkgs+=(nodejs)
    command -v npm >/dev/null || pkgs+=(npm)
fi
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
build_curl() { "$here/build-curl.sh" i686 x86_64; }
# The test SMSC's package, as its lockfile pins it, once per lockfile: a copy of the lockfile
# beside node_modules says which one was installed whole.
install_smsc() {
    [ "${1:-}" = test ] || return 0
    local source=$root/tests/gateway_chain/smsc target=$root/build/smsc-node
    cmp -s "$source/package-lock.json" "$target/installed-lock.json" && return 0
    rm -rf "$target" && mkdir -p "$target"
    cp "$source/package.json" "$source/package-lock.json" "$source/.npmrc" "$target/"
    npm ci --prefix "$target" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
    cp "$source/package-lock.json" "$target/installed-lock.json"
}
[ ${#missing[@]} -eq 0 ] && { build_curl; install_smsc "${1:-}"; exit 0; }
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
build_curl
install_smsc "${1:-}"
