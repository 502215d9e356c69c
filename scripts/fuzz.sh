#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, address+undefined) and runs each
# for SECONDS (default 30) from its seed corpus in tests/fuzz/corpus/NAME. A finding fails the
# run; its input is copied into the corpus, where the plain test suite replays it from then on
# (commit it with the fix).
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
    echo "usage: scripts/fuzz.sh [SECONDS]" >&2
    exit 2
fi

cmake --preset fuzz >/dev/null
# Only the fuzz targets and what they link: the window and the benchmarks are not fuzzed.
targets=()
for src in tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
done
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

build=build/fuzz
# The store's target writes a data folder per input: in memory its syncs cost nothing and ten
# times as many inputs fit in the time.
if [[ -d /dev/shm && -w /dev/shm ]]; then
    export TMPDIR=/dev/shm
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/haul-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Longest input per target: scripts and stamps are short; a prefs file needs a few pages.
declare -A max_len=([script]=4096 [round_trip]=64 [prefs_open]=65536)

failed=()
for exe in "$build"/tests/fuzz/fuzz_*; do
    [[ -x "$exe" ]] || continue
    name=$(basename "$exe")
    name=${name#fuzz_}
    corpus=tests/fuzz/corpus/$name
    mkdir -p "$work/$name" "$work/$name.found"
    echo "=== fuzz $name: ${seconds}s"
    # New inputs go to the scratch folder; the kept corpus only ever gains findings.
    if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="${max_len[$name]:-4096}" -print_final_stats=1 \
        -artifact_prefix="$work/$name.found/" "$work/$name" "$corpus" \
        >"$work/$name.log" 2>&1; then
        tail -n 40 "$work/$name.log"
        for found in "$work/$name.found"/*; do
            [[ -f "$found" ]] || continue
            cp "$found" "$corpus/"
            echo "fuzz $name: finding kept as $corpus/$(basename "$found")"
        done
        failed+=("$name")
    else
        grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" \
            "$work/$name.log" || true
    fi
done
if ((${#failed[@]})); then
    echo "Fuzzing found problems in: ${failed[*]}"
    exit 1
fi
echo "Fuzzing found nothing in ${seconds}s per target."
