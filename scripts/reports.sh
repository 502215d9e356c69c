#!/usr/bin/env bash
# Regenerates the ad reports in docs/reports/: the demo session and the scripted first session,
# each as the report's text (held against docs/ad-rules.txt) and its timeline picture; and the
# scripted sessions of docs/sessions/ reported together, played by the game's own rules and
# with the store-safe guard, both held against the store-safe set (docs/reports/sessions.md).
# Usage: scripts/reports.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
mkdir -p docs/reports
# Broken rules are what the report is for: exit status 1 is not a failure here.
report() { "$build/haul" report ads "$@" || [[ $? -eq 1 ]]; }
for session in tests/scenarios/demo.haul docs/first-session.haul; do
    name=$(basename "$session" .haul)
    report "$session" --rules docs/ad-rules.txt --png "docs/reports/$name.png" \
        > "docs/reports/$name.txt"
    echo "docs/reports/$name.txt, docs/reports/$name.png"
done
safe=docs/ad-rules-store-safe.txt
report docs/sessions --rules "$safe" --png docs/reports/sessions-own.png \
    > docs/reports/sessions-own.txt
report docs/sessions --rules "$safe" --json > docs/reports/sessions-own.json
report docs/sessions --rules "$safe" --ad-rules "$safe" --png docs/reports/sessions-store-safe.png \
    > docs/reports/sessions-store-safe.txt
report docs/sessions --rules "$safe" --ad-rules "$safe" --json > docs/reports/sessions-store-safe.json
# The first session played both ways, as timelines.
report docs/first-session.haul --rules "$safe" --png docs/reports/first-session-own-rules.png \
    > /dev/null
report docs/first-session.haul --rules "$safe" --ad-rules "$safe" \
    --png docs/reports/first-session-store-safe.png > /dev/null
figure() { grep -m1 "^  $2" "$1" | sed "s/^  $2 *//"; }
{
    echo "# $(ls docs/sessions/*.haul | wc -l) scripted sessions, by the game's own rules and with the store-safe guard"
    echo
    echo "The sessions of \`docs/sessions/\` (menus, won, lost and abandoned levels, free driving from"
    echo "one to five minutes, pauses, free coins, trips away from the app, stretches without primary"
    echo "fill) played twice by \`scripts/reports.sh\`: by the game's own rules, and with"
    echo "\`--ad-rules $safe\`, both reported with \`--rules $safe\`. Every ad is closed only"
    echo "if it came up, so the player does the same in both."
    echo
    echo "| | the game's own rules | with the store-safe guard |"
    echo "|---|---|---|"
    for key in "full-screen ads" "gaps" "unannounced interstitials" "secondary stood in" \
        "top banner on screen" "rewarded views"; do
        echo "| $key | $(figure docs/reports/sessions-own.txt "$key") | $(figure docs/reports/sessions-store-safe.txt "$key") |"
    done
    while read -r line; do
        rule=$(echo "$line" | sed 's/ *broken in.*//')
        own=$(echo "$line" | sed 's/.*broken in //')
        guarded=$(grep -m1 "^  $rule " docs/reports/sessions-store-safe.txt | sed 's/.*broken in //')
        echo "| $rule | broken in $own | broken in $guarded |"
    done < <(sed -n '/^Rules$/,$p' docs/reports/sessions-own.txt | tail -n +2 | sed 's/^  //')
    echo
    echo "| the game's own rules | with the store-safe guard |"
    echo "|---|---|"
    echo "| ![totals, own rules](sessions-own.png) | ![totals, store-safe](sessions-store-safe.png) |"
    echo "| ![first session, own rules](first-session-own-rules.png) | ![first session, store-safe](first-session-store-safe.png) |"
    echo
    echo "The full tables: [sessions-own.txt](sessions-own.txt), [sessions-store-safe.txt](sessions-store-safe.txt);"
    echo "as JSON: [sessions-own.json](sessions-own.json), [sessions-store-safe.json](sessions-store-safe.json)."
} > docs/reports/sessions.md
echo "docs/reports/sessions.md and its pictures"
