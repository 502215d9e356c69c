#!/usr/bin/env bash
# Builds Haul and runs the whole test suite: the warnings-as-errors debug build, then the
# address+undefined and thread sanitizer builds. Installs what it needs first.
# Usage: scripts/test.sh [preset ...]   (default: dev asan tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build

presets=("$@")
if ((${#presets[@]} == 0)); then
    presets=(dev asan tsan)
fi
jobs=$(nproc)
failed=0
for preset in "${presets[@]}"; do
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
