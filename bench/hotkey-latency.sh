#!/usr/bin/env bash
# Delay from a key event sent to the X server to the hotkey service's onPress, in a headless
# session of its own, beside the server's round trip for a key event.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
session=$(mktemp -d)
trap 'tools/desktop-session.sh stop "$session"; rm -rf "$session"' EXIT
tools/desktop-session.sh start "$session"
tools/desktop-session.sh exec "$session" "$build/bench/bench_hotkey_latency"
