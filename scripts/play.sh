#!/usr/bin/env bash
# Builds Haul (release) and plays it in a window. Installs what it needs first.
# Without a display it says so; `scripts/play.sh demo` plays the headless demo instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh play
cmake --preset release >/dev/null
# The window is a program of its own beside `haul`; without it `haul play` could only play the
# headless demo.
cmake --build --preset release -j "$(nproc)" --target haul haul-window
if [[ "${1:-}" == "demo" ]]; then
    exec build/release/haul demo
fi
exec build/release/haul play "$@"
