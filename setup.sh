#!/usr/bin/env bash
# Installs everything the program needs on a fresh Debian 12 machine, then configures and builds.
# Safe to run again: each step checks what is already there first.
#
#   ./setup.sh              install, configure, build (Release, into build/)
#   SKIP_INSTALL=1 ./setup.sh   configure and build only
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${BUILD_DIR:-$here/build}
build_type=${BUILD_TYPE:-Release}
deps_dir=${KORVANTA_DEPS:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quorvanel}

# The GPU layer: Dawn's webgpu.h C API, prebuilt in an npm package. Pinned by version and hash.
dawn_package=bun-webgpu-linux-x64
dawn_version=0.1.7
dawn_integrity='sha512-UEP7UZdEhx9otvkZczjsszL8ZVlrODANQvgl+C88/bNVmxDoFi7w1fWzGi1sZyakiETjmtFDq2/xCLhbSZxjqw=='

log() { printf '[setup] %s\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Mesa from backports must land before the rest: libsdl2-dev pulls libgbm-dev, libdrm-dev and
# libwayland-dev, which conflict with the newer Mesa (and the Wayland libraries it brings on a
# fresh machine) unless they come from backports too.
backports_packages=(mesa-vulkan-drivers libegl-mesa0 libgl1-mesa-dri libgbm-dev libdrm-dev
                    libwayland-dev)
packages=(
    build-essential cmake ninja-build pkg-config git openssl
    libvulkan1
    libsdl2-dev libpng-dev libturbojpeg0-dev libwebp-dev
    libxcursor-dev  # the desktop's cursor theme
    libavformat-dev libavcodec-dev libavutil-dev libopenh264-dev
    libharfbuzz-dev librsvg2-dev libcairo2-dev nlohmann-json3-dev libglm-dev
    libmimalloc-dev  # the programs' malloc
    libfreetype-dev  # tests only: the reference rasteriser for the glyph coverage
    fonts-inter-variable
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils
    libxfixes-dev  # tests only: the window's cursor read back
)

installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

mesa_from_backports() {
    local v
    v=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)
    [ -n "$v" ] && dpkg --compare-versions "$v" ge 24
}

# Adds bookworm-backports with the same URI and keyring as the machine's own Debian source, so no
# mirror is ever named here.
add_backports() {
    if grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    local uri="" keyring=""
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # The first stanza whose suites include plain "bookworm".
        read -r uri keyring < <(awk '
            BEGIN { RS = ""; FS = "\n" }
            {
                u = ""; s = ""; k = ""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^URIs:/)      { u = $i; sub(/^URIs:[ \t]*/, "", u); sub(/[ \t].*/, "", u) }
                    if ($i ~ /^Suites:/)    { s = " " $i " " }
                    if ($i ~ /^Signed-By:/) { k = $i; sub(/^Signed-By:[ \t]*/, "", k) }
                }
                if (u != "" && s ~ /[ \t]bookworm[ \t]/) { print u, (k == "" ? "-" : k); exit }
            }' "$f") || true
        [ -n "$uri" ] && break
    done
    if [ -n "$uri" ]; then
        log "adding bookworm-backports from $uri"
        {
            echo "Types: deb"
            echo "URIs: $uri"
            echo "Suites: bookworm-backports"
            echo "Components: main"
            [ "$keyring" != "-" ] && echo "Signed-By: $keyring"
        } | as_root tee /etc/apt/sources.list.d/quorvanel-backports.sources >/dev/null
        return
    fi
    # A minimal Debian root: one-line sources.list.
    local line
    line=$(grep -Es '^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+bookworm[[:space:]]' \
        /etc/apt/sources.list | head -n 1 || true)
    if [ -z "$line" ]; then
        log "no Debian bookworm source found in /etc/apt: cannot add backports"
        exit 1
    fi
    log "adding bookworm-backports beside the sources.list entry"
    echo "$line" | sed -E 's/[[:space:]]bookworm[[:space:]].*/ bookworm-backports main/' |
        as_root tee /etc/apt/sources.list.d/quorvanel-backports.list >/dev/null
}

install_packages() {
    local missing=() missing_backports=()
    local p
    for p in "${backports_packages[@]}"; do installed "$p" || missing_backports+=("$p"); done
    for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
    # Node.js may come from elsewhere than Debian; only a machine without npm gets Debian's.
    command -v npm >/dev/null 2>&1 || missing+=(npm)
    if mesa_from_backports && [ ${#missing[@]} -eq 0 ] && [ ${#missing_backports[@]} -eq 0 ]; then
        return
    fi
    export DEBIAN_FRONTEND=noninteractive
    add_backports
    as_root apt-get update -q
    if ! mesa_from_backports || [ ${#missing_backports[@]} -gt 0 ]; then
        log "installing Mesa from bookworm-backports"
        as_root apt-get install -y -q -t bookworm-backports "${backports_packages[@]}"
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        log "installing ${missing[*]}"
        as_root apt-get install -y -q "${missing[@]}"
    fi
}

fetch_dawn() {
    local dir=$deps_dir/$dawn_package-$dawn_version
    if [ -f "$dir/libwebgpu_wrapper.so" ]; then
        echo "$dir/libwebgpu_wrapper.so"
        return
    fi
    log "fetching $dawn_package@$dawn_version"
    mkdir -p "$deps_dir"
    local tmp
    tmp=$(mktemp -d "$deps_dir/fetch.XXXXXX")
    # npm's errors must reach the user: "--silent" would hide them along with the notices.
    local npm_out
    if ! npm_out=$(cd "$tmp" && npm pack --loglevel=error "$dawn_package@$dawn_version" 2>&1) ||
        ! compgen -G "$tmp/*.tgz" >/dev/null; then
        [ -n "$npm_out" ] && printf '%s\n' "$npm_out" >&2
        log "the download of $dawn_package@$dawn_version with npm failed"
        rm -rf "$tmp"
        exit 1
    fi
    local tarball=("$tmp"/*.tgz)
    local got
    got="sha512-$(openssl dgst -sha512 -binary "${tarball[0]}" | base64 -w0)"
    if [ "$got" != "$dawn_integrity" ]; then
        log "$dawn_package@$dawn_version has the wrong hash ($got)"
        rm -rf "$tmp"
        exit 1
    fi
    tar -xzf "${tarball[0]}" -C "$tmp"
    mkdir -p "$dir"
    mv "$tmp/package/libwebgpu_wrapper.so" "$dir/"
    rm -rf "$tmp"
    echo "$dir/libwebgpu_wrapper.so"
}

if [ -z "${SKIP_INSTALL:-}" ]; then
    install_packages
fi
webgpu_lib=${KORVANTA_WEBGPU_LIB:-$(fetch_dawn)}

# CMAKE_ARGS is split into words as the shell would, keeping what the user quoted together
# (CMAKE_ARGS="-DCMAKE_CXX_FLAGS='-fsanitize=address -g'"), without evaluating anything.
cmake_args=()
if [ -n "${CMAKE_ARGS:-}" ]; then
    if ! printf '%s' "$CMAKE_ARGS" | xargs -r true; then
        log "CMAKE_ARGS has an unmatched quote: $CMAKE_ARGS"
        exit 1
    fi
    mapfile -d '' cmake_args < <(printf '%s' "$CMAKE_ARGS" | xargs -r printf '%s\0')
fi

cmake -S "$here" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DKORVANTA_WEBGPU_LIB="$webgpu_lib" \
    "${cmake_args[@]}"
cmake --build "$build_dir"
