#!/usr/bin/env bash
# Runs every benchmark in bench/ against the build folder given (default: build).
# Each benchmark prints its own figures; see bench/README.md.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
for b in bench/*.sh; do
  [ "$(basename "$b")" = run.sh ] && continue
  echo "== $(basename "$b" .sh)"
  "$b" "$build"
done
