#!/usr/bin/env bash
# Checks the README's first command as a new player meets it: on a fresh clone of what is
# committed, `scripts/play.sh` under a virtual display builds the game, opens its window, shows
# frames and exits 0. `--frames` ends the session by itself after that many frames.
# Usage: scripts/play_check.sh [FRAMES]   (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-120}
scripts/deps.sh play
work=$(mktemp -d "${TMPDIR:-/tmp}/haul-play-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks . "$work/clone"
# The clone is built from nothing; a shared compiler cache only saves the waiting.
export CCACHE_BASEDIR="$work/clone"
log="$work/play.log"
status=0
(cd "$work/clone" &&
    xvfb-run -a -s "-screen 0 1280x720x24" scripts/play.sh --frames "$frames" \
        --data-dir "$work/data") >"$log" 2>&1 || status=$?
if ((status != 0)); then
    cat "$log"
    echo "play check: scripts/play.sh exited $status"
    exit 1
fi
line=$(grep -E '^haul: [0-9]+ frames run, [0-9]+ shown in the window$' "$log" || true)
shown=$(sed -E 's/.* ([0-9]+) shown.*/\1/' <<<"$line")
if [[ -z "$line" || "$shown" -lt 1 ]]; then
    cat "$log"
    echo "play check: the window showed no frames"
    exit 1
fi
if grep -q "no window yet" "$log"; then
    cat "$log"
    echo "play check: played the headless demo instead of the window"
    exit 1
fi
echo "play check: $line"
