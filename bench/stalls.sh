#!/usr/bin/env bash
# The GUI thread's longest stall while other programs are slow or stopped, in a headless
# desktop of its own. Usage: bench/stalls.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")/.."
session=$(mktemp -d)
trap 'tools/desktop-session.sh stop "$session"; rm -rf "$session"' EXIT
tools/desktop-session.sh start "$session"
tools/desktop-session.sh exec "$session" "$build/bench/parlo-bench-stalls"
