#!/usr/bin/env bash
# Builds libcurl (static, Schannel for TLS, http and https only) for Windows with the mingw-w64
# compilers, from Debian's `curl` source package, once per architecture and source version:
#   scripts/build-curl.sh [i686|x86_64]...     (default: both)
# Result: build/curl/ARCH/{include,lib/libcurl.a}, with build/curl/ARCH/VERSION naming the
# source package version it came from. A second run with the same version does nothing.
#
# The source comes from the archive that the machine's apt already uses, through a private
# deb-src list and private apt state in build/curl/apt: the machine's own apt configuration is
# never touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
top=$root/build/curl
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)

# The version the machine's archive offers (the binary package `curl` has its source's version).
version=$(apt-cache policy curl 2>/dev/null | awk '/Candidate:/{print $2}')
[ -n "$version" ] && [ "$version" != "(none)" ] || { echo "build-curl: apt knows no curl" >&2; exit 1; }

# http and https only: every other protocol and feature is left out.
options=(--disable-shared --enable-static --with-schannel --without-ca-bundle --without-ca-path
    --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict
    --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp
    --disable-gopher --disable-mqtt --disable-manual --disable-libcurl-option --disable-cookies
    --disable-alt-svc --disable-hsts --disable-doh --disable-mime --disable-netrc
    --disable-dateparse --disable-unix-sockets --disable-ntlm-wb --disable-crypto-auth
    --disable-tls-srp --disable-progress-meter --disable-headers-api
    --without-zlib --without-brotli --without-zstd --without-libpsl --without-libidn2
    --without-nghttp2 --without-nghttp3 --without-ngtcp2 --without-librtmp --without-libssh2
    --without-libssh --without-libgsasl)
# A build is reused while the source version and these options stay the same.
stamp="$version $(echo "${options[*]}" | md5sum | cut -c1-8)"

todo=()
for arch in "${arches[@]}"; do
    [ -f "$top/$arch/lib/libcurl.a" ] && [ "$(cat "$top/$arch/VERSION" 2>/dev/null)" = "$stamp" ] ||
        todo+=("$arch")
done
[ ${#todo[@]} -eq 0 ] && exit 0

# The source package, once per version.
src=$top/src/$version
if [ ! -f "$src/.unpacked" ]; then
    echo "build-curl: fetching Debian's curl $version source"
    apt=$top/apt
    rm -rf "$apt" "$src"
    mkdir -p "$apt"/{lists/partial,cache/archives/partial,parts} "$src"
    # deb-src twins of the machine's deb entries (deb822 .sources files and sources.list lines).
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >"$apt/parts/$(basename "$f")"
    done
    opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts"
          -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=true)
    # apt checks the files against the archive's signed index; dpkg-source then has no
    # keyring for the uploader's own signature and says so, which is expected.
    apt-get "${opts[@]}" update -qq >/dev/null
    (cd "$src" && apt-get "${opts[@]}" source -qq --download-only "curl=$version" 2>&1 |
        grep -v 'unsandboxed' >&2 || true)
    (cd "$src" && dpkg-source -x curl_*.dsc tree >/dev/null 2>&1) ||
        { echo "build-curl: the source package did not unpack" >&2; exit 1; }
    touch "$src/.unpacked"
fi

for arch in "${todo[@]}"; do
    echo "build-curl: building libcurl $version for $arch (a few minutes, once)"
    work=$top/work-$arch
    rm -rf "$work" "$top/$arch"
    cp -a "$src/tree" "$work"
    # The configure script comes with the release; keep make from wanting to re-run autotools.
    find "$work" -name configure -o -name '*.in' -o -name aclocal.m4 -o -name Makefile.am |
        xargs touch -r "$work/configure" 2>/dev/null || true
    (cd "$work" &&
        CC=$arch-w64-mingw32-gcc-posix AR=$arch-w64-mingw32-ar RANLIB=$arch-w64-mingw32-ranlib \
        CFLAGS="-O2" CPPFLAGS="-D_WIN32_WINNT=0x0601" \
        ./configure --host=$arch-w64-mingw32 --prefix="$top/$arch" "${options[@]}" \
            >configure.log 2>&1 &&
        make -C lib -j"$(nproc)" >make.log 2>&1 &&
        make -C lib install >>make.log 2>&1 &&
        make -C include install >>make.log 2>&1) ||
        { echo "build-curl: the $arch build failed; see $work/*.log" >&2; exit 1; }
    echo "$stamp" >"$top/$arch/VERSION"
    rm -rf "$work"
done
