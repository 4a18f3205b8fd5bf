#!/usr/bin/env bash
# Transcriber overhead against a direct whisper_full call, first-load cost, automatic against
# fixed language, cancel latency, and the worker count quiet and under load, on a model of
# Whisper base size generated for the run (never committed). Takes the build dir.
set -euo pipefail
build=${1:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# whisper.cpp's own diagnostics go to the log; shown only when the benchmark fails.
for mode in "${PAIRS:-11}" threads; do
  if ! "$build/bench/parlo-bench-transcriber" "$mode" 2>"$log"; then
    tail -n 20 "$log" >&2
    exit 1
  fi
done
