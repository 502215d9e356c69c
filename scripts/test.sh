#!/usr/bin/env bash
# Builds Haul and runs the whole test suite: the warnings-as-errors debug build, then the
# address+undefined and thread sanitizer builds, then each fuzz target for a short while
# (HAUL_FUZZ_SECONDS, default 20), then the README's play command on a fresh clone in a virtual
# display, then the browser build in headless Chromium. Installs what it needs first.
# Usage: scripts/test.sh [preset ...]   (default: dev asan tsan fuzz play web; fuzz runs
# scripts/fuzz.sh, play runs scripts/play_check.sh, web runs scripts/web.sh test)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build

presets=("$@")
if ((${#presets[@]} == 0)); then
    presets=(dev asan tsan fuzz play web)
fi
jobs=$(nproc)
failed=0
for preset in "${presets[@]}"; do
    if [[ "$preset" == fuzz ]]; then
        echo "=== fuzz: build and run each target"
        if ! scripts/fuzz.sh "${HAUL_FUZZ_SECONDS:-20}"; then
            failed=1
        fi
        continue
    fi
    if [[ "$preset" == play ]]; then
        echo "=== play: the first command on a fresh clone opens the window"
        if ! scripts/play_check.sh; then
            failed=1
        fi
        continue
    fi
    if [[ "$preset" == web ]]; then
        echo "=== web: build the site and test it in headless Chromium"
        if ! scripts/web.sh test; then
            failed=1
        fi
        continue
    fi
    echo "=== ${preset}: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "=== ${preset}: test"
    if ! ctest --preset "$preset" -j "$jobs"; then
        failed=1
    fi
done
if ((failed)); then
    echo "Some tests failed."
    exit 1
fi
echo "All test builds passed: ${presets[*]}"
