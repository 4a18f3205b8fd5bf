#!/usr/bin/env bash
# Delay from a key event sent to the X server to the hotkey service's onPress, in a headless
# session of its own, beside the server's round trip for a key event (see README.md).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
session=$build/bench-hotkey-session
# Stopped also when the start fails half-way.
trap '"$here/tools/desktop-session.sh" stop "$session"' EXIT
"$here/tools/desktop-session.sh" start "$session"
"$here/tools/desktop-session.sh" exec "$session" "$build/bench/parlo-bench-hotkey-latency"
