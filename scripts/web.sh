#!/usr/bin/env bash
# Haul in a browser: the same game built to WebAssembly with Emscripten (Debian's package), drawn
# with WebGL 2, its libraries built from Debian's own source packages.
# Usage: scripts/web.sh [build|serve|test|bench] [ARGS]
#   build         install what is missing, build the libraries once (build/web-deps/), then the
#                 site (build/web/: index.html, haul.js, haul.wasm, the assets, tests/scenarios/)
#   serve [PORT]  build, then serve the site on 127.0.0.1 and print its address (the default)
#   test          build, then run the browser tests in headless Chromium (tests/web/)
#   bench         build, then print the browser's speed figures beside the native window's
#   sdl-checks    configure SDL in full and write what its checks found to
#                 scripts/web-sdl2-checks.cmake (a fresh machine's configure then skips them)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/web-deps
site=$root/build/web

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

# Emscripten finds its JavaScript tools (acorn and the rest) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

install_packages() {
    # The compiler, the native tools that make SQLite's single source file, the browser that
    # the tests drive, and a web server for `serve`.
    local want=(emscripten node-acorn nodejs dpkg-dev cmake ninja-build make gcc tcl python3
                pkg-config chromium fonts-dejavu-core)
    local missing=()
    for p in "${want[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        "${sudo_cmd[@]}" apt-get update -q
        "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# `apt-get source` reads deb-src lines; a system with only deb lines gets the same archives'
# sources for the same suites.
ensure_deb_src() {
    if apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; then
        return
    fi
    local list=/etc/apt/sources.list.d/haul-deb-src.sources
    local tmp
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] || continue
        # Each stanza that has deb and not deb-src, from Debian's archives, enabled.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             $0 ~ /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && $0 !~ /deb-src/ &&
             $0 ~ /URIs:[^\n]*debian/ && $0 !~ /Enabled:[ \t]*no/ {
                 s = $0; sub(/Types:[^\n]*/, "Types: deb-src", s); print s }' "$f" >>"$tmp"
    done
    local lists=()
    [[ -f /etc/apt/sources.list ]] && lists+=(/etc/apt/sources.list)
    for f in /etc/apt/sources.list.d/*.list; do
        [[ -f "$f" ]] && lists+=("$f")
    done
    local oneline
    oneline=$(mktemp)
    for f in "${lists[@]}"; do
        awk '$1 == "deb" && /debian/ { sub(/^deb/, "deb-src"); print }' "$f" >>"$oneline"
    done
    if [[ ! -s "$tmp" && ! -s "$oneline" ]]; then
        echo "web: no Debian deb lines found to add deb-src lines for" >&2
        exit 1
    fi
    echo "Adding deb-src lines for the system's Debian archives"
    [[ -s "$tmp" ]] && "${sudo_cmd[@]}" cp "$tmp" "$list"
    [[ -s "$oneline" ]] && "${sudo_cmd[@]}" cp "$oneline" /etc/apt/sources.list.d/haul-deb-src.list
    rm -f "$tmp" "$oneline"
    "${sudo_cmd[@]}" apt-get update -q
}

# Unpacks Debian's source of PKG under build/web-deps/src and prints its folder. The newest
# version first; a mirror that lacks it (security updates are sometimes missing their sources)
# gets the next one.
fetch_source() {
    local pkg=$1
    local dir=$deps/src/$pkg
    if [[ -f "$dir/.unpacked" ]]; then
        cat "$dir/.unpacked"
        return
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    local v
    for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ { print $2 }'); do
        if (cd "$dir" && apt-get source -q "$pkg=$v" >"$dir/.log" 2>&1); then
            local unpacked
            unpacked=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
            echo "$unpacked" >"$dir/.unpacked"
            echo "$unpacked"
            return
        fi
        rm -rf "${dir:?}"/*
    done
    echo "web: cannot get the source of $pkg (apt-get source; see $dir/.log)" >&2
    exit 1
}

prefix=$deps/prefix

# One CMake project of a Debian source, built with Emscripten into the prefix once.
build_cmake_dep() {
    local name=$1 src=$2
    shift 2
    local stamp=$prefix/.built-$name
    # Built again when its source or its options change.
    local want="$src $*"
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" ]]; then
        return
    fi
    echo "=== web: building $name with Emscripten"
    local b=$deps/build/$name
    rm -rf "$b"
    mkdir -p "$deps/build"
    emcmake cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$b.log" 2>&1 ||
        { tail -n 30 "$b.log"; exit 1; }
    cmake --build "$b" -j "$(nproc)" >>"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
    cmake --install "$b" >>"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
    echo "$want" >"$stamp"
}

# SQLite's source tree makes its single-file form with native tools (a C compiler and tclsh);
# that file is compiled with Emscripten.
build_sqlite() {
    local src=$1
    local stamp=$prefix/.built-sqlite
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$src" ]]; then
        return
    fi
    echo "=== web: building sqlite with Emscripten"
    local b=$deps/build/sqlite
    rm -rf "$b"
    mkdir -p "$b" "$prefix/include" "$prefix/lib"
    (cd "$b" && "$src/configure" --disable-tcl >"$b.log" 2>&1 && make sqlite3.c >>"$b.log" 2>&1) ||
        { tail -n 30 "$b.log"; exit 1; }
    # No threads in the page, no extensions to load; the rest as Debian builds it.
    emcc -O2 -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 \
        -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_ENABLE_DBSTAT_VTAB >>"$b.log" 2>&1 ||
        { tail -n 30 "$b.log"; exit 1; }
    emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
    cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"
    echo "$src" >"$stamp"
}

# zlib's few files by hand: Debian's source lacks what its CMake project expects of Windows.
build_zlib() {
    local src=$1
    local stamp=$prefix/.built-zlib
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$src" ]]; then
        return
    fi
    echo "=== web: building zlib with Emscripten"
    local b=$deps/build/zlib
    rm -rf "$b"
    mkdir -p "$b" "$prefix/include" "$prefix/lib"
    cp "$src/zconf.h.in" "$b/zconf.h"
    local objs=()
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
        inftrees trees uncompr zutil; do
        emcc -O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H -I"$b" -c "$src/$f.c" -o "$b/$f.o" || exit 1
        objs+=("$b/$f.o")
    done
    emar rcs "$prefix/lib/libz.a" "${objs[@]}"
    cp "$src/zlib.h" "$b/zconf.h" "$prefix/include/"
    mkdir -p "$prefix/lib/pkgconfig"
    printf 'prefix=%s\nName: zlib\nDescription: zlib\nVersion: 1.2.13\nLibs: -L${prefix}/lib -lz\nCflags: -I${prefix}/include\n' \
        "$prefix" >"$prefix/lib/pkgconfig/zlib.pc"
    echo "$src" >"$stamp"
}

# SDL's options for the page: what it uses of SDL is video, events, audio, timers, the motion
# sensor (tilt to steer) and opening links; its 2D renderer, joysticks and the like are left
# out.
sdl_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
    -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_POWER=OFF
    -DSDL2_DISABLE_SDL2MAIN=ON)
sdl_checks=$root/scripts/web-sdl2-checks.cmake

emscripten_version() {
    emcc --version | head -n 1 | sed -E 's/.* ([0-9]+\.[0-9]+\.[0-9]+) .*/\1/'
}

# The kept check results, when they were found for this SDL source and this Emscripten: its
# configure runs about 160 compiler checks, four minutes on two cores.
sdl_check_args() {
    local src=$1
    [[ -f "$sdl_checks" ]] || return 0
    grep -qxF "# sdl: $(basename "$src")" "$sdl_checks" || return 0
    grep -qxF "# emscripten: $(emscripten_version)" "$sdl_checks" || return 0
    echo "-C$sdl_checks"
}

write_sdl_checks() {
    ensure_deb_src
    local src b
    src=$(fetch_source libsdl2)
    b=$(mktemp -d "${TMPDIR:-/tmp}/haul-sdl-checks.XXXXXX")
    emcmake cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        "${sdl_options[@]}" >"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
    {
        echo "# What SDL's configure finds under Emscripten, so a fresh machine need not run its ~160"
        echo "# checks again (four minutes on two cores). scripts/web.sh uses it only for the SDL source"
        echo "# and the Emscripten named below; 'scripts/web.sh sdl-checks' writes it anew."
        echo "# sdl: $(basename "$src")"
        echo "# emscripten: $(emscripten_version)"
        grep -E '^(HAVE_[A-Za-z0-9_]*|STDC_HEADERS|LIBC_IS_GLIBC):INTERNAL=' "$b/CMakeCache.txt" |
            sed -E 's/^([A-Za-z0-9_]+):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/'
    } >"$sdl_checks"
    rm -rf "$b" "$b.log"
    echo "web: wrote $sdl_checks"
}

build_deps() {
    ensure_deb_src
    local sdl bullet sqlite freetype zlib png
    sdl=$(fetch_source libsdl2)
    bullet=$(fetch_source bullet)
    sqlite=$(fetch_source sqlite3)
    freetype=$(fetch_source freetype)
    zlib=$(fetch_source zlib)
    png=$(fetch_source libpng1.6)
    local checks
    checks=$(sdl_check_args "$sdl")
    build_cmake_dep sdl2 "$sdl" "${sdl_options[@]}" ${checks:+"$checks"}
    build_cmake_dep bullet "$bullet" -DBUILD_BULLET3=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
        -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
        -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF \
        -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DUSE_DOUBLE_PRECISION=OFF
    build_sqlite "$sqlite"
    build_zlib "$zlib"
    build_cmake_dep png "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$prefix/include"
    build_cmake_dep freetype "$freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
        -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_site() {
    install_packages
    build_deps
    echo "=== web: building the site"
    cmake --preset web >/dev/null
    cmake --build --preset web -j "$(nproc)"
    echo "web: the site is in build/web/"
}

cmd=${1:-serve}
case "$cmd" in
    build) build_site ;;
    serve)
        build_site
        port=${2:-8080}
        exec node --input-type=module -e "
            import { serve } from '$root/tests/web/browser.mjs';
            const s = await serve('$site', $port);
            console.log('Haul is served at ' + s.url + ' (Ctrl-C stops it)');"
        ;;
    test)
        build_site
        exec node "$root/tests/web/web_test.mjs" "$site" "${@:2}"
        ;;
    bench)
        build_site
        # The native figures beside them, measured in the same run.
        scripts/deps.sh build
        cmake --preset release >/dev/null
        cmake --build --preset release -j "$(nproc)" --target bench_render
        exec node "$root/tests/web/bench.mjs" "$site" "$root/build/release/bench/bench_render"
        ;;
    sdl-checks) write_sdl_checks ;;
    *)
        echo "usage: scripts/web.sh [build|serve|test|bench|sdl-checks]" >&2
        exit 2
        ;;
esac
