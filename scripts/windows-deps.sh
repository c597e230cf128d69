#!/usr/bin/env bash
# Cross-builds the Windows (x86_64-w64-mingw32) dependencies from Debian's own source packages into one
# static prefix outside the repository, and prints that prefix as the last line of stdout.
#
#   prefix=$(scripts/windows-deps.sh | tail -n1)
#   cmake -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake -DKELVO_WINDOWS_DEPS="$prefix"
#
# The prefix is keyed by the Debian versions of every input plus this script's own hash, so a cached
# prefix is reused only while nothing that went into it has changed. Progress goes to stderr.
# Environment: KELVO_CACHE_DIR (default /var/cache/kelvo/windows-deps).
set -euo pipefail

readonly triplet=x86_64-w64-mingw32
readonly sysroot=/usr/$triplet
readonly jobs=2
readonly cache_dir=${KELVO_CACHE_DIR:-/var/cache/kelvo/windows-deps}
readonly script_path=$(readlink -f "${BASH_SOURCE[0]}")
readonly source_packages=(libsodium curl libzip)
readonly deb_src_file=/etc/apt/sources.list.d/kelvo-deb-src.sources
readonly packages=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev mingw-w64-tools libz-mingw-w64-dev
    googletest nlohmann-json3-dev
    dpkg-dev make cmake ninja-build pkg-config xz-utils autoconf automake libtool
)
# Installed (binary) packages whose versions decide what the prefix contains besides the sources.
readonly keyed_packages=(
    googletest nlohmann-json3-dev libz-mingw-w64-dev
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
)

log() { printf 'windows-deps: [%4ds] %s\n' "$SECONDS" "$*" >&2; }
die() { log "error: $*"; exit 1; }

# Every tool's own output goes to stderr: stdout carries only the prefix.
run() { "$@" >&2; }

need_root() { [[ $(id -u) -eq 0 ]] || die "must run as root to $1"; }

missing_packages() {
    local p status
    for p in "${packages[@]}"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
        [[ $status == installed ]] || printf '%s\n' "$p"
    done
}

# deb-src stanzas (deb822) mirroring the machine's own Debian `deb` sources; host names are read, never
# written here, so the script follows whatever mirror the machine is set up with.
derived_deb_src() {
    local f
    for f in /etc/apt/sources.list.d/debian.sources; do
        [[ -r $f ]] || continue
        awk '
            function flush(   i, out) {
                if (nf == 0) return
                if (types ~ /(^| )deb( |$)/ && types !~ /deb-src/ && tolower(enabled) != "no") {
                    out = "Types: deb-src\n"
                    for (i = 1; i <= nf; i++) out = out field[i] "\n"
                    printf "%s\n", out
                }
                nf = 0; types = ""; enabled = ""; skip = 0
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            /^[ \t]/ { if (!skip && nf > 0) field[nf] = field[nf] "\n" $0; next }
            {
                name = $0; sub(/:.*/, "", name); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                skip = 0
                if (tolower(name) == "types") { types = value; skip = 1; next }
                if (tolower(name) == "enabled") { enabled = value }
                if (tolower(name) == "architectures") { skip = 1; next }
                field[++nf] = $0
            }
            END { flush() }
        ' "$f"
    done
    if [[ -r /etc/apt/sources.list ]]; then
        # One-line entries: "deb [options] URI suite components..."
        awk '
            $1 != "deb" { next }
            {
                i = 2; signed = ""
                if ($2 ~ /^\[/) {
                    opts = ""
                    for (; i <= NF; i++) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } }
                    gsub(/[\[\]]/, "", opts)
                    n = split(opts, o, " ")
                    for (k = 1; k <= n; k++) if (o[k] ~ /^signed-by=/) { signed = o[k]; sub(/^signed-by=/, "", signed) }
                }
                uri = $i; suite = $(i + 1); comps = ""
                for (j = i + 2; j <= NF && $j !~ /^#/; j++) comps = comps (comps == "" ? "" : " ") $j
                printf "Types: deb-src\nURIs: %s\nSuites: %s\n", uri, suite
                if (comps != "") printf "Components: %s\n", comps
                if (signed != "") printf "Signed-By: %s\n", signed
                printf "\n"
            }
        ' /etc/apt/sources.list
    fi
}

# Returns 0 when it wrote (or rewrote) the deb-src file.
ensure_deb_src() {
    local wanted
    wanted=$(derived_deb_src)
    [[ -n $wanted ]] || die "no Debian deb source found to derive a deb-src source from"
    wanted="# Written by windows-deps.sh: deb-src twins of the Debian sources, for apt-get source."$'\n'"$wanted"
    if [[ -f $deb_src_file && "$(cat "$deb_src_file")" == "$wanted" ]]; then
        return 1
    fi
    need_root "add the deb-src apt source"
    log "adding $deb_src_file"
    printf '%s\n' "$wanted" >"$deb_src_file"
    return 0
}

# The version `apt-get source` would fetch, read from the .dsc name it prints.
source_version() {
    local dsc
    dsc=$(apt-get source --print-uris -qq "$1" 2>/dev/null | awk '{ print $2 }' | grep '\.dsc$' | head -n1 || true)
    [[ -n $dsc ]] || return 1
    dsc=${dsc%.dsc}
    printf '%s\n' "${dsc#*_}"
}

ensure_system() {
    local added=0 missing
    ensure_deb_src && added=1
    mapfile -t missing < <(missing_packages)
    if ((added)) || ((${#missing[@]})) || ! source_version libsodium >/dev/null; then
        need_root "update apt and install packages"
        log "apt-get update"
        run apt-get update -qq
    fi
    if ((${#missing[@]})); then
        log "installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive run apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

key_inputs() {
    local p v
    for p in "${source_packages[@]}"; do
        v=$(source_version "$p") || die "apt knows no source package $p"
        printf 'source %s %s\n' "$p" "$v"
    done
    for p in "${keyed_packages[@]}"; do
        printf 'binary %s %s\n' "$p" "$(dpkg-query -W -f='${Version}' "$p")"
    done
    printf 'script %s\n' "$(sha256sum "$script_path" | cut -d' ' -f1)"
}

fetch_source() {
    local pkg=$1 dest=$2 dsc
    log "fetching source of $pkg"
    mkdir -p "$dest/dl"
    # apt downloads as its own user when it can reach the folder.
    if id _apt >/dev/null 2>&1; then chown _apt "$dest/dl"; fi
    (cd "$dest/dl" && run apt-get source --download-only -qq "$pkg")
    dsc=$(ls "$dest/dl"/*.dsc)
    run dpkg-source --no-check -x "$dsc" "$dest/src"
}

# Common CMake arguments for a static Release cross-build installed into the final prefix via DESTDIR.
cmake_cross() {
    local src=$1 build=$2
    shift 2
    run cmake -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DKELVO_WINDOWS_DEPS="$stage$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF \
        -Wno-dev --log-level=WARNING \
        "$@"
    run cmake --build "$build" -j "$jobs" -- --quiet
    DESTDIR=$stage run cmake --install "$build"
}

build_libsodium() {
    local src=$work/libsodium/src build=$work/libsodium/build
    log "building libsodium"
    mkdir -p "$build"
    # Debian's tarball is a git snapshot without a generated configure.
    (cd "$src" && run autoreconf -fi)
    # No stack protector: with mingw it would pull in libssp for every consumer.
    (cd "$build" && run "$src/configure" --host="$triplet" --prefix="$prefix" \
        --disable-shared --enable-static --with-pic=no --disable-ssp --disable-dependency-tracking \
        CC="$triplet-gcc-posix" AR="$triplet-ar" RANLIB="$triplet-ranlib" CFLAGS="-O2" --quiet)
    run make -C "$build" -j "$jobs" -s
    run make -C "$build" -s install DESTDIR="$stage"
    # Static on Windows: the header must not declare the functions dllimport.
    sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DSODIUM_STATIC|' "$stage$prefix/lib/pkgconfig/libsodium.pc"
    rm -f "$stage$prefix"/lib/*.la
}

build_curl() {
    log "building curl"
    cmake_cross "$work/curl/src" "$work/curl/build" \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_BEARSSL=OFF \
        -DCURL_USE_WOLFSSL=OFF -DCURL_USE_NSS=OFF \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DHTTP_ONLY=ON \
        -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_FILE=ON \
        -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_TFTP=ON -DCURL_DISABLE_RTSP=ON \
        -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_GOPHER=ON \
        -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_SMB=ON \
        -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF \
        -DUSE_QUICHE=OFF -DUSE_MSH3=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
        -DCURL_USE_GSSAPI=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF
    # The CMake target carries CURL_STATICLIB already; pkg-config users need it too.
    sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DCURL_STATICLIB|' "$stage$prefix/lib/pkgconfig/libcurl.pc"
}

build_libzip() {
    log "building libzip"
    cmake_cross "$work/libzip/src" "$work/libzip/build" \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    # Its exported static target links ZLIB::ZLIB, which the shipped config never looks up.
    local config=$stage$prefix/lib/cmake/libzip/libzip-config.cmake
    grep -q 'find_dependency(ZLIB)' "$config" ||
        sed -i 's|^include("${CMAKE_CURRENT_LIST_DIR}/libzip-targets.cmake")|include(CMakeFindDependencyMacro)\nfind_dependency(ZLIB)\n&|' "$config"
    grep -q 'find_dependency(ZLIB)' "$config" || die "could not add the zlib lookup to $config"
}

build_googletest() {
    log "building googletest"
    cmake_cross /usr/src/googletest "$work/googletest/build" \
        -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_build_tests=OFF -Dgmock_build_tests=OFF \
        -Dgtest_build_samples=OFF
}

# Header-only: copy it in so the cross build never needs the host's /usr/include on its search path.
install_nlohmann_json() {
    local dest=$stage$prefix
    log "copying nlohmann-json"
    mkdir -p "$dest/include" "$dest/share/cmake" "$dest/share/pkgconfig"
    cp -a /usr/include/nlohmann "$dest/include/"
    # Its CMake files locate the headers relative to their own folder, so they work from the prefix.
    local d
    for d in /usr/share/cmake/nlohmann_json /usr/lib/cmake/nlohmann_json; do
        if [[ -d $d ]]; then
            cp -a "$d" "$dest/share/cmake/"
            break
        fi
    done
    if [[ -f /usr/share/pkgconfig/nlohmann_json.pc ]]; then
        sed "s|-I/usr/include|-I$prefix/include|" /usr/share/pkgconfig/nlohmann_json.pc \
            >"$dest/share/pkgconfig/nlohmann_json.pc"
    fi
}

build_all() {
    local p
    for p in "${source_packages[@]}"; do
        fetch_source "$p" "$work/$p"
    done
    build_libsodium
    build_curl
    build_libzip
    build_googletest
    install_nlohmann_json
    local dest=$stage$prefix
    rm -rf "$dest/share/man" "$dest/share/doc" "$dest/bin/curl-config"
    printf '%s\n' "$inputs" >"$dest/kelvo-deps.txt"
    # Written last: a prefix without it is never taken as complete.
    date -u +%Y-%m-%dT%H:%M:%SZ >"$dest/.complete"
}

main() {
    local start=$SECONDS
    ensure_system
    inputs=$(key_inputs)
    local key
    key=$(printf '%s\n' "$inputs" | sha256sum | cut -c1-16)
    prefix=$cache_dir/$key

    if [[ -f $prefix/.complete ]]; then
        log "cached: $prefix"
        printf '%s\n' "$prefix"
        return 0
    fi

    mkdir -p "$cache_dir"
    exec 9>"$cache_dir/.lock"
    flock 9
    # Another run may have finished it while this one waited for the lock.
    if [[ -f $prefix/.complete ]]; then
        printf '%s\n' "$prefix"
        return 0
    fi
    rm -rf "$cache_dir"/.work.* "$prefix"

    work=$(mktemp -d "$cache_dir/.work.XXXXXX")
    chmod 755 "$work"
    trap 'rm -rf "$work"' EXIT
    stage=$work/stage
    toolchain=$(dirname "$script_path")/../cmake/mingw-w64-x86_64.cmake
    toolchain=$(readlink -f "$toolchain")
    [[ -f $toolchain ]] || die "toolchain file not found: $toolchain"

    log "building into $prefix"
    mkdir -p "$stage$prefix"
    build_all
    # Same filesystem, so the finished prefix appears in one rename.
    mv "$stage$prefix" "$prefix"
    log "done in $((SECONDS - start)) s"
    printf '%s\n' "$prefix"
}

main "$@"
