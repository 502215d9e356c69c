#!/usr/bin/env bash
# Regenerates the ad reports in docs/reports/: the demo session and the scripted first session,
# each as the report's text (held against docs/ad-rules.txt) and its timeline picture.
# Usage: scripts/reports.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
mkdir -p docs/reports
for session in tests/scenarios/demo.haul docs/first-session.haul; do
    name=$(basename "$session" .haul)
    # Broken rules are what the report is for: exit status 1 is not a failure here.
    "$build/haul" report ads "$session" --rules docs/ad-rules.txt \
        --png "docs/reports/$name.png" > "docs/reports/$name.txt" || [[ $? -eq 1 ]]
    echo "docs/reports/$name.txt, docs/reports/$name.png"
done
