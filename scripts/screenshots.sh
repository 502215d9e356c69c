#!/usr/bin/env bash
# Redraws every picture of docs/screenshots/ from its script: each NAME.haul is played by
# `haul shot` and its last frame written to NAME.png. Run it after changing how a screen looks;
# the test suite fails while a committed picture no longer matches its script.
# Usage: scripts/screenshots.sh [PATH/TO/haul]   (default: build/dev/haul, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
haul=${1:-build/dev/haul}
if [[ ! -x "$haul" ]]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$(nproc)" --target haul haul-window
fi
for script in docs/screenshots/*.haul; do
    out=${script%.haul}.png
    "$haul" shot "$script" "$out" >/dev/null
    echo "$out"
done
