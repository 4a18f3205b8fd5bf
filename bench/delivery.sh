#!/usr/bin/env bash
# Text delivery latency, direct insertion against paste, in a headless desktop of its own.
# Usage: bench/delivery.sh BUILD_DIR   (PAIRS=n for more runs; default 15)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")/.."
session=$(mktemp -d)
trap 'tools/desktop-session.sh stop "$session"; rm -rf "$session"' EXIT
tools/desktop-session.sh start "$session"
tools/desktop-session.sh exec "$session" "$build/bench/parlo-bench-delivery"
