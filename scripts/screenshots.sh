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
# A script drawn on another screen shape than 16:9 says so in a line "# Picture: WIDTHxHEIGHT".
for script in docs/screenshots/*.haul; do
    out=${script%.haul}.png
    size=$(sed -n 's/^# Picture: \([0-9]*x[0-9]*\).*/\1/p' "$script" | head -n 1)
    "$haul" shot "$script" "$out" ${size:+--size "$size"} >/dev/null
    echo "$out"
done
