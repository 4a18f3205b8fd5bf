#!/usr/bin/env bash
# Wake-ups of the process while the recording HUD is hidden, beside those while it animates,
# in a headless session of its own.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
session=$(mktemp -d)
trap 'tools/desktop-session.sh stop "$session"; rm -rf "$session"' EXIT
tools/desktop-session.sh start "$session"
tools/desktop-session.sh exec "$session" "$build/bench/parlo-bench-hud-wakeups"
