#!/usr/bin/env bash
# Installs the Debian packages Haul needs to build, test and play, when they are missing.
# Usage: scripts/deps.sh [build|play]   (both the same: compiler, libraries, test tools, display)
set -euo pipefail

# The window and pictures: SDL2, OpenGL ES 3 and EGL with Mesa's drivers (its software
# rasteriser draws where there is no GPU), FreeType for text, libpng for pictures.
want=(g++ cmake ninja-build pkg-config libsqlite3-dev libgtest-dev libgmock-dev googletest
      libbenchmark-dev clang-format libsdl2-dev fonts-dejavu-core libpng-dev libfreetype-dev
      libgles-dev libegl-dev libgl1-mesa-dri libegl1 libegl-mesa0 libgles2 libbullet-dev)
# The fuzz targets: clang and its libFuzzer runtime.
want+=(clang libclang-rt-dev)
# A virtual display: `xvfb-run` plays where there is no screen, and the test suite's play check
# opens the window in one (xauth is only recommended by xvfb, but xvfb-run cannot start without).
want+=(xvfb xauth git)

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
