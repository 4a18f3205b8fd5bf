#!/usr/bin/env bash
# The settings panes' longest event-loop stall with a sound server that never answers.
set -euo pipefail
build=${1:-build}
"$build/bench/parlo-bench-settings-panes" 2>/dev/null # Qt's font and offscreen notices
