#!/usr/bin/env bash
# Builds the 32-bit runner that the win32 tests use, in a folder of the build:
#   scripts/setup-i686.sh [DIR]        (default build/i686-runner)
# This machine's kernel does not execute 32-bit x86 programs, so Debian's 32-bit Wine is run
# by qemu's user-mode emulator:
#   DIR/root       Debian's i386 wine32 (the same version as the host's wine64) and the
#                  libraries it needs, unpacked with dpkg -x: the machine's dpkg is untouched
#   DIR/qemu-i386  Debian's qemu, built for the i386-linux-user target only, with the fixes in
#                  scripts/qemu-i386-fixes.patch that Wine needs
# Each part is made again only when what it was made from changed (a stamp file holds the
# key). scripts/with-wine.sh --i686 registers DIR/qemu-i386 with binfmt_misc for a test run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
source "$here/wine-paths.sh"
dir=$(realpath -m "${1:-$root/build/i686-runner}")
patch=$here/qemu-i386-fixes.patch
log=$dir/setup.log
mkdir -p "$dir"

say() { echo "setup-i686: $*"; }
die() {
    echo "setup-i686: $*" >&2
    [ -s "$log" ] && { echo "--- last lines of $log:" >&2; tail -n 20 "$log" >&2; }
    exit 1
}

wine_version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null) ||
    die "wine64 is not installed (scripts/setup.sh)"
qemu_flags=(--target-list=i386-linux-user --disable-system --disable-tools --disable-docs
            --disable-werror --disable-capstone --disable-slirp --disable-fdt --disable-plugins
            --disable-debug-info --without-default-features)
root_key="wine32 $wine_version"
qemu_key="$(sha256sum <"$patch" | cut -c1-16) ${qemu_flags[*]}"
[ "$(cat "$dir/root.stamp" 2>/dev/null)" = "$root_key" ] && root_ready=1 || root_ready=0
[ "$(cat "$dir/qemu.stamp" 2>/dev/null)" = "$qemu_key" ] && [ -x "$dir/qemu-i386" ] &&
    qemu_ready=1 || qemu_ready=0
[ $root_ready = 1 ] && [ $qemu_ready = 1 ] && exit 0

# A private apt set-up (lists, cache, an empty dpkg status) for the machine's own Debian
# archive, binary and source.
mirror=$(awk '/^URIs:/ && /debian\/?$/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
apt=$dir/apt
mkdir -p "$apt"/{lists/partial,cache/archives/partial,sources}
: >"$apt/status"
cat >"$apt/sources/debian.sources" <<SOURCES
Types: deb deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
cat >"$apt/apt.conf" <<CONF
APT::Architecture "i386";
APT::Architectures { "i386"; };
APT::Install-Recommends "false";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt/sources";
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt/cache";
Debug::NoLocking "true";
CONF
export APT_CONFIG=$apt/apt.conf
: >"$log"
say "reading the package lists of $mirror (i386 and sources)"
apt-get update -q >>"$log" 2>&1 || die "apt-get update failed"

if [ $root_ready = 0 ]; then
    say "unpacking Debian's wine32 $wine_version (i386) into $dir/root"
    apt-get install -y -q --download-only "wine32=$wine_version" "libwine=$wine_version" \
        wine32-preloader libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 \
        libxrender1 libxxf86vm1 libgnutls30 >>"$log" 2>&1 || die "downloading wine32 failed"
    rm -rf "$dir/root.new"
    mkdir -p "$dir/root.new"
    for deb in "$apt"/cache/archives/*.deb; do dpkg -x "$deb" "$dir/root.new"; done
    # What libwine's install script would do: zlib1.dll (from libz-mingw-w64) marked as one
    # of Wine's built-in DLLs, at the offset where Wine looks for that mark.
    for pair in i686:i386 x86_64:x86_64; do
        in=$dir/root.new/usr/${pair%%:*}-w64-mingw32/lib/zlib1.dll
        out=$dir/root.new/usr/lib/i386-linux-gnu/wine/${pair##*:}-windows/zlib1.dll
        [ -f "$in" ] || continue
        { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$in"; } >"$out"
    done
    [ -x "$dir/root.new/$wine32" ] || die "wine32 unpacked without $wine32"
    rm -rf "$dir/root" && mv "$dir/root.new" "$dir/root"
    rm -f "$apt"/cache/archives/*.deb
    echo "$root_key" >"$dir/root.stamp"
fi

if [ $qemu_ready = 0 ]; then
    say "building qemu-i386 from Debian's qemu source, with scripts/qemu-i386-fixes.patch"
    src=$dir/qemu-src
    rm -rf "$src"
    mkdir -p "$src"
    (cd "$src" && apt-get source -q --download-only qemu) >>"$log" 2>&1 ||
        die "downloading qemu's source failed"
    (cd "$src" && dpkg-source -x qemu_*.dsc qemu) >>"$log" 2>&1 || die "unpacking qemu's source failed"
    patch -d "$src/qemu" -p1 <"$patch" >>"$log" 2>&1 || die "the patch does not apply"
    mkdir -p "$src/qemu/build"
    (cd "$src/qemu/build" && ../configure "${qemu_flags[@]}") >>"$log" 2>&1 || die "configuring qemu failed"
    ninja -C "$src/qemu/build" -j"$(nproc)" qemu-i386 >>"$log" 2>&1 || die "building qemu failed"
    cp "$src/qemu/build/qemu-i386" "$dir/qemu-i386.new" && mv "$dir/qemu-i386.new" "$dir/qemu-i386"
    rm -rf "$src"
    echo "$qemu_key" >"$dir/qemu.stamp"
fi
say "ready in $dir"
