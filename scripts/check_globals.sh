#!/usr/bin/env bash
# Lists the writable data (globals, statics, function-local statics) that the game's own object
# files define, and fails when one is not in scripts/globals_allowed.txt. The state of a run
# belongs to its World (engine/world.h); what may live outside one is named in that list with
# the reason. Tests and benchmarks are not looked at.
# Usage: scripts/check_globals.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_globals.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
allowed="$here/globals_allowed.txt"

mapfile -t objects < <(find "$build/CMakeFiles" -path '*/haul*.dir/*' -name '*.o' | sort)
if ((${#objects[@]} == 0)); then
    echo "check_globals: no object files under $build/CMakeFiles" >&2
    exit 2
fi

# objdump -t: "ADDRESS FLAGS SECTION SIZE NAME"; objects (O) in sections written at run time.
found=$(objdump -t -C "${objects[@]}" 2>/dev/null |
    awk '/ O / {
        line = $0
        sub(/^[0-9a-f]+ [^O]*O /, "", line)
        tab = index(line, "\t"); section = substr(line, 1, tab - 1); rest = substr(line, tab + 1)
        if (section !~ /^\.(bss|tbss|tdata|data)/ || section ~ /^\.data\.rel\.ro/) next
        sub(/^[0-9a-f]+ +/, "", rest); sub(/^\.hidden /, "", rest)
        if (rest ~ /^guard variable for /) next
        print rest
    }' | sort -u)

patterns=$(grep -v '^\s*#' "$allowed" | grep -v '^\s*$' || true)
unexpected=$(printf '%s\n' "$found" | grep -v -x -E -f <(printf '%s\n' "$patterns") || true)
if [[ -n "$unexpected" ]]; then
    echo "Mutable globals or statics outside a World (give them to the World, or list them with"
    echo "the reason in scripts/globals_allowed.txt):"
    printf '  %s\n' "$unexpected"
    exit 1
fi
echo "check_globals: $(printf '%s\n' "$found" | grep -c . || true) writable symbols, all allowed"
