#!/usr/bin/env bash
# The catalogue models at full size, and Parakeet v2 beside v3 (generated for the run, never committed), quiet and
# with every processor kept busy by other processes: load time, peak memory, release → text
# for 5 s of speech in the first dictation (the load started with the recording) and later
# ones, automatic over fixed language. Takes the build dir; MODELS="base small" to choose,
# LOADED=0 to leave out the loaded rows, RUNS=n later dictations of each language (default 3).
set -euo pipefail
build=${1:-build}
bin=$build/bench/parlo-bench-transcriber
busy=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "load average before: $(uptime | sed 's/.*load average: //')"
echo "| model | machine | file | load | peak memory | first release→text | later release→text | first/later | automatic/fixed |"
echo "|---|---|---|---|---|---|---|---|---|"
for id in ${MODELS:-base.en base small.en small large-v3-turbo-q5_0 parakeet-tdt-0.6b-v3-q8_0 parakeet-tdt-0.6b-v2-q8_0}; do
  loads=(0)
  [ "${LOADED:-1}" = 0 ] || loads+=("$busy")
  for load in "${loads[@]}"; do
    # One process per row: its peak memory is that model's.
    if ! "$bin" catalogue "$id" "$load" "${RUNS:-3}" 2>"$log"; then
      tail -n 20 "$log" >&2
      exit 1
    fi
  done
done
echo "load average after: $(uptime | sed 's/.*load average: //')"
