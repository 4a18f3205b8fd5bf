#!/usr/bin/env bash
# The GUI event loop's longest stall while the onboarding window downloads Large v3 Turbo
# (a generated model of its size, 574 MB, from a loopback server) with the Speech Models pane
# open: five runs, each from the click to the model installed and active (target: under 20 ms).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-5}
work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/parlo-test-model" "$work/model" --preset base --english --f32 --text-layers 23 >/dev/null
# The store installs only a file with the catalogue's digest: the generated one brings its own.
echo "$(sha256sum <"$work/model" | cut -d' ' -f1)  ggml-large-v3-turbo-q5_0.bin" >"$work/sha256"
export PARLO_MODEL_CHECKSUMS=$work/sha256
"$build/bench/parlo-bench-model-download" serve "$work/model" >"$work/url" &
server=$!
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.05; done
url=$(head -1 "$work/url")
[ -n "$url" ] || { echo "the loopback server did not start" >&2; exit 1; }
echo "model: $(stat -c %s "$work/model") bytes"
for _ in $(seq "$runs"); do
  "$build/bench/parlo-bench-download-stalls" "$url" 2>/dev/null
done | tee "$work/runs"
# The median and worst over the runs of the figure after `word` ("stall", "arrive", "install").
summary() {
  awk -v word="$1" '{ for (i = 1; i <= NF; ++i) if ($i == word) print $(i + 1) }' "$work/runs" | sort -n \
    | awk -v what="$2" '{ s[NR] = $1 } END { printf "%s over %d runs: median %d ms, worst %d ms (target: under 20 ms)\n", what, NR, s[int((NR + 1) / 2)], s[NR] }'
}
summary arrive "longest stall while bytes arrive"
summary install "longest stall at install"
summary stall "longest stall"
