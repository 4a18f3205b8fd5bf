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

# ggml's own CPU kernels against BLAS on the base shape, one process each in turn (the choice is
# made once per process): the median of each process's five transcriptions of 5 s.
echo "CPU kernels, median of 5 transcriptions of 5 s per process, processes in turn:"
for round in 1 2 3; do
  for kernels in ggml blas; do
    if ! PARLO_CPU_KERNELS=$kernels "$build/bench/parlo-bench-transcriber" kernels 2>"$log" | tail -n 1; then
      tail -n 20 "$log" >&2
      exit 1
    fi
  done
done | awk '{ ms = $NF; $NF = ""; sub(/ $/, ""); n[$0]++; t[$0] = t[$0] " " ms; s[$0] += ms }
            END { for (k in n) printf "  %-14s runs (ms):%s  mean %.0f ms\n", k, t[k], s[k] / n[k] }'
