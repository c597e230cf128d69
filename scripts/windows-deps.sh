#!/usr/bin/env bash
# Cross-builds the Windows (x86_64-w64-mingw32) dependencies from Debian's own source packages into one
# static prefix outside the repository, and prints that prefix as the last line of stdout.
#
#   prefix=$(scripts/windows-deps.sh | tail -n1)
#   cmake -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake -DKELVO_WINDOWS_DEPS="$prefix"
#
# The prefix is keyed by the Debian versions of every input plus the hashes of this script and of the
# toolchain file, so a cached prefix is reused only while nothing that went into it has changed.
# Progress goes to stderr; each build's own output goes to a log shown only when that build fails.
# Environment: KELVO_CACHE_DIR (default /var/cache/kelvo), the prefixes go in its windows-deps folder.
set -euo pipefail

readonly triplet=x86_64-w64-mingw32
readonly cache_dir=${KELVO_CACHE_DIR:-/var/cache/kelvo}/windows-deps
script_path=$(readlink -f "${BASH_SOURCE[0]}")
readonly script_path
readonly source_packages=(libsodium curl libzip)
readonly deb_src_file=/etc/apt/sources.list.d/kelvo-deb-src.sources
readonly packages=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev mingw-w64-tools libz-mingw-w64-dev
    googletest nlohmann-json3-dev
    dpkg-dev make cmake ninja-build pkg-config xz-utils autoconf automake libtool lld-16
)
# Installed packages whose versions decide what the prefix holds, besides the three source packages.
readonly keyed_packages=(
    googletest nlohmann-json3-dev libz-mingw-w64-dev
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
)

# What the shipped libraries are compiled with: for size, every function and object in a section of its own
# so that a linker collecting sections can drop what the program never reaches. The test framework keeps
# the default speed-minded flags. Both are key inputs: a prefix built with other flags is another prefix.
readonly size_flags="-Os -ffunction-sections -fdata-sections"
readonly test_flags="-O2"

log() { printf 'windows-deps: [%4ds] %s\n' "$SECONDS" "$*" >&2; }
die() { log "error: $*"; exit 1; }

need_root() { [[ $(id -u) -eq 0 ]] || die "must run as root to $1"; }

missing_packages() {
    local p status
    for p in "${packages[@]}"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
        [[ $status == installed ]] || printf '%s\n' "$p"
    done
}

# deb-src stanzas (deb822) mirroring the machine's own Debian `deb` sources. Hosts are read from the
# machine's configuration, never written here, so whatever mirror it is set up with is used.
derived_deb_src() {
    if [[ -r /etc/apt/sources.list.d/debian.sources ]]; then
        awk '
            function flush(   i) {
                if (nf > 0 && types ~ /(^| )deb( |$)/ && types !~ /deb-src/ && tolower(enabled) != "no") {
                    print "Types: deb-src"
                    for (i = 1; i <= nf; i++) print field[i]
                    print ""
                }
                nf = 0; types = ""; enabled = ""; skip = 0
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            /^[ \t]/ { if (!skip && nf > 0) field[nf] = field[nf] "\n" $0; next }
            {
                name = tolower($0); sub(/:.*/, "", name); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                skip = 0
                if (name == "types") { types = value; skip = 1; next }
                if (name == "architectures") { skip = 1; next }
                if (name == "enabled") enabled = value
                field[++nf] = $0
            }
            END { flush() }
        ' /etc/apt/sources.list.d/debian.sources
    fi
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
                comps = ""
                for (j = i + 2; j <= NF && $j !~ /^#/; j++) comps = comps (comps == "" ? "" : " ") $j
                printf "Types: deb-src\nURIs: %s\nSuites: %s\n", $i, $(i + 1)
                if (comps != "") printf "Components: %s\n", comps
                if (signed != "") printf "Signed-By: %s\n", signed
                print ""
            }
        ' /etc/apt/sources.list
    fi
}

# Succeeds when it wrote (or rewrote) the deb-src file.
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
}

# "package version" for each source package: the versions `apt-get source` would fetch, read from the
# names of the .dsc files it would download (one apt call: each costs seconds).
source_versions() {
    apt-get source --print-uris -qq "${source_packages[@]}" 2>/dev/null |
        awk '$2 ~ /\.dsc$/ { name = $2; sub(/\.dsc$/, "", name); split(name, part, "_"); print part[1], part[2] }' ||
        true
}

have_all_sources() {
    local p
    for p in "${source_packages[@]}"; do
        grep -q "^$p " <<<"$src_versions" || return 1
    done
}

ensure_system() {
    local added=0 missing
    if ensure_deb_src; then added=1; fi
    mapfile -t missing < <(missing_packages)
    src_versions=$(source_versions)
    # Also when packages are missing (a fresh machine may have stale lists) or the source lists are gone.
    if ((added)) || ((${#missing[@]})) || ! have_all_sources; then
        need_root "update apt and install packages"
        log "apt-get update"
        apt-get update -qq >&2
        src_versions=$(source_versions)
    fi
    if ((${#missing[@]})); then
        log "installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
    fi
    have_all_sources || die "apt offers no source package for one of: ${source_packages[*]}"
}

key_inputs() {
    local p
    for p in "${source_packages[@]}"; do
        grep "^$p " <<<"$src_versions" | head -n1 | sed 's/^/source /'
    done
    for p in "${keyed_packages[@]}"; do
        printf 'binary %s %s\n' "$p" "$(dpkg-query -W -f='${Version}' "$p")"
    done
    printf 'flags shipped %s\n' "$size_flags"
    printf 'flags tests %s\n' "$test_flags"
    printf 'script %s\n' "$(sha256sum "$script_path" | cut -d' ' -f1)"
    # The libraries are compiled with the toolchain file, so its flags are an input too.
    printf 'toolchain %s\n' "$(sha256sum "$toolchain" | cut -d' ' -f1)"
}

# Runs a build step with its output in the current log; on failure shows the log's tail and stops.
step() {
    if ! "$@" >>"$step_log" 2>&1; then
        log "failed: $*"
        tail -n 60 "$step_log" >&2
        exit 1
    fi
}

fetch_source() {
    local pkg=$1 dest=$work/$1
    step_log=$work/logs/fetch-$pkg.log
    log "fetching source of $pkg"
    mkdir -p "$dest/dl"
    # apt downloads as its own unprivileged user when that user can write the folder.
    if id _apt >/dev/null 2>&1; then chown _apt "$dest/dl"; fi
    (cd "$dest/dl" && step apt-get source --download-only -qq "$pkg")
    step dpkg-source --no-check -x "$(ls "$dest/dl"/*.dsc)" "$dest/src"
}

# Static Release cross-build with CMake, compiled with the given flags and installed into the final prefix
# path under the stage folder.
cmake_cross() {
    local src=$1 build=$2 flags=$3
    shift 3
    step cmake -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DKELVO_WINDOWS_DEPS="$stage$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS_RELEASE="$flags -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELEASE="$flags -DNDEBUG" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF \
        "$@"
    step cmake --build "$build" -j "$lane_jobs"
    DESTDIR=$stage step cmake --install "$build"
}

build_libsodium() {
    local src=$work/libsodium/src build=$work/libsodium/build
    step_log=$work/logs/libsodium.log
    log "building libsodium"
    mkdir -p "$build"
    # Debian's tarball is a git snapshot without a generated configure.
    (cd "$src" && step autoreconf -fi)
    # No stack protector: with mingw it would make every consumer link libssp. dash runs configure and
    # libtool about twice as fast as bash.
    (cd "$build" && CONFIG_SHELL=/bin/dash step /bin/dash "$src/configure" --host="$triplet" \
        --prefix="$prefix" --disable-shared --enable-static --with-pic=no --disable-ssp \
        --disable-dependency-tracking CONFIG_SHELL=/bin/dash \
        CC="$triplet-gcc-posix" AR="$triplet-ar" RANLIB="$triplet-ranlib" CFLAGS="$size_flags")
    step make -C "$build" -j "$lane_jobs"
    step make -C "$build" install DESTDIR="$stage"
    # Static on Windows: the header must not declare the functions dllimport.
    sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DSODIUM_STATIC|' "$stage$prefix/lib/pkgconfig/libsodium.pc"
    rm -f "$stage$prefix/lib/libsodium.la"
    log "libsodium done"
}

build_curl() {
    step_log=$work/logs/curl.log
    log "building curl"
    # Unity build: most of curl's compile time is every file re-parsing the Windows headers. Besides the other
    # protocols, what the HTTP client never asks for is left out (cookies, alt-svc, HSTS, DoH, MIME posts,
    # .netrc, NTLM, the option lookup API, the progress meter, DNS shuffling): each is reached through an
    # option the client never sets, and every byte of it would ship.
    cmake_cross "$work/curl/src" "$work/curl/build" "$size_flags" \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=40 \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_BEARSSL=OFF \
        -DCURL_USE_WOLFSSL=OFF -DCURL_USE_NSS=OFF \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DHTTP_ONLY=ON \
        -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_FILE=ON \
        -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_TFTP=ON -DCURL_DISABLE_RTSP=ON \
        -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_GOPHER=ON \
        -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_SMB=ON \
        -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_DOH=ON \
        -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_GETOPTIONS=ON \
        -DCURL_DISABLE_PROGRESS_METER=ON -DCURL_DISABLE_SHUFFLE_DNS=ON \
        -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF \
        -DUSE_QUICHE=OFF -DUSE_MSH3=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
        -DCURL_USE_GSSAPI=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF
    # The CMake target carries CURL_STATICLIB already; pkg-config users need it too.
    sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DCURL_STATICLIB|' "$stage$prefix/lib/pkgconfig/libcurl.pc"
    rm -f "$stage$prefix/bin/curl-config"
    log "curl done"
}

build_libzip() {
    step_log=$work/logs/libzip.log
    log "building libzip"
    cmake_cross "$work/libzip/src" "$work/libzip/build" "$size_flags" \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    # Its exported static target links ZLIB::ZLIB, which the shipped config never looks up.
    local config=$stage$prefix/lib/cmake/libzip/libzip-config.cmake
    # shellcheck disable=SC2016 # the ${...} is CMake's, kept literally
    sed -i 's|^include("${CMAKE_CURRENT_LIST_DIR}/libzip-targets.cmake")|include(CMakeFindDependencyMacro)\nfind_dependency(ZLIB)\n&|' "$config"
    grep -q '^find_dependency(ZLIB)' "$config" || die "could not add the zlib lookup to $config"
    log "libzip done"
}

build_googletest() {
    step_log=$work/logs/googletest.log
    log "building googletest"
    cmake_cross /usr/src/googletest "$work/googletest/build" "$test_flags" \
        -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    log "googletest done"
}

# Header-only: copied in so the cross build never needs the host's /usr/include on its search path.
install_nlohmann_json() {
    local dest=$stage$prefix d
    log "copying nlohmann-json"
    mkdir -p "$dest/include" "$dest/share/cmake" "$dest/share/pkgconfig"
    cp -a /usr/include/nlohmann "$dest/include/"
    # Its CMake files locate the headers relative to their own folder, so they work from the prefix.
    for d in /usr/share/cmake/nlohmann_json /usr/lib/cmake/nlohmann_json; do
        if [[ -d $d ]]; then
            cp -a "$d" "$dest/share/cmake/"
            break
        fi
    done
    [[ -f $dest/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake ]] ||
        die "nlohmann_json CMake package files not found"
    if [[ -f /usr/share/pkgconfig/nlohmann_json.pc ]]; then
        sed "s|-I/usr/include|-I$prefix/include|" /usr/share/pkgconfig/nlohmann_json.pc \
            >"$dest/share/pkgconfig/nlohmann_json.pc"
    fi
}

build_all() {
    local p lane_a lane_b
    mkdir -p "$work/logs" "$stage$prefix"
    for p in "${source_packages[@]}"; do
        fetch_source "$p"
    done
    # Two lanes, each with a quarter of the processors: configure steps run serially, so each lane's
    # configure overlaps the other's compiling, and half the processors stay with whatever runs beside.
    # The lanes close the lock so that compilers orphaned by an interrupted run never hold it.
    lane_jobs=$(($(nproc) / 4))
    ((lane_jobs >= 1)) || lane_jobs=1
    (exec 9>&-; build_libsodium; build_libzip) &
    lane_a=$!
    (exec 9>&-; build_curl; build_googletest) &
    lane_b=$!
    lanes="$lane_a $lane_b"
    wait "$lane_a" || { wait "$lane_b" || true; die "build failed"; }
    wait "$lane_b" || die "build failed"
    install_nlohmann_json
    local dest=$stage$prefix
    rm -rf "$dest/share/man" "$dest/share/doc"
    printf '%s\n' "$inputs" >"$dest/kelvo-deps.txt"
    # Written last: a prefix without it is never taken as complete.
    date -u +%Y-%m-%dT%H:%M:%SZ >"$dest/.complete"
}

main() {
    toolchain=$(readlink -f "$(dirname "$script_path")/../cmake/mingw-w64-x86_64.cmake")
    [[ -f $toolchain ]] || die "toolchain file not found: $toolchain"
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
    # Leftovers of interrupted runs; the lock guarantees none of them is still in use.
    rm -rf "$cache_dir"/.work.* "$prefix"

    work=$(mktemp -d "$cache_dir/.work.XXXXXX")
    lanes=""
    # shellcheck disable=SC2086 # the lane ids are meant to split
    trap 'if [[ -n $lanes ]]; then kill $lanes 2>/dev/null || true; fi; rm -rf "$work"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    chmod 755 "$work"
    stage=$work/stage

    log "building into $prefix"
    build_all
    # Same filesystem, so the finished prefix appears in one rename.
    mv "$stage$prefix" "$prefix"
    log "done: $prefix"
    printf '%s\n' "$prefix"
}

main "$@"
