#!/usr/bin/env bash
# The recorder's tap step on 48 kHz stereo float buffers of 4096 frames: throughput as a
# multiple of real time on one core and the memory held by ten minutes (five runs, median);
# then live capture from a virtual microphone: its share of one core against the same process
# waiting without capture. Takes the build dir.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bench/parlo-bench-audio-tap
cd "$(dirname "$0")/.."
[ -x "$bin" ] || { echo "build first: $bin is missing" >&2; exit 1; }

runs=$(for _ in 1 2 3 4 5; do "$bin" tap 10; done)
echo "$runs"
echo "$runs" | sed -n 's/.* \([0-9]*\)× real time.*/\1/p' | sort -n \
  | awk '{ r[NR] = $1 } END { printf "tap throughput, median of %d runs: %d× real time\n", NR, r[int((NR + 1) / 2)] }'

session=$(mktemp -d)
trap 'tools/desktop-session.sh stop "$session"; rm -rf "$session"' EXIT
tools/desktop-session.sh start "$session"
seconds=${SECONDS_LIVE:-20}
tools/desktop-session.sh exec "$session" "$bin" idle "$seconds"
tools/desktop-session.sh exec "$session" "$bin" live "$seconds"
tools/desktop-session.sh exec "$session" "$bin" first 15
