#!/usr/bin/env bash
# Model download through ModelStore against curl, side by side, from the same loopback server:
# a generated model of Whisper base.en's shape (148 MB) served as "ggml-base.en.bin"; the store
# checks the whole structure of what it received before installing it.
# Prints the wall-time ratio (store / curl; throughput ratio = its inverse) and the store's
# peak memory growth over the download.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bench/parlo-bench-model-download
runs=${RUNS:-15}
[ -x "$bin" ] || { echo "build first: $bin is missing" >&2; exit 1; }

work=$(mktemp -d)
server=
# Under set -e a failing command here would become the script's exit status.
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/parlo-test-model" "$work/body" --preset base.en
# The store installs only a file with the catalogue's digest: the generated one brings its own.
echo "$(sha256sum <"$work/body" | cut -d' ' -f1)  ggml-base.en.bin" >"$work/sha256"
export PARLO_MODEL_CHECKSUMS=$work/sha256
"$bin" serve "$work/body" > "$work/url" &
server=$!
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.05; done
url=$(cat "$work/url")
[ -n "$url" ] || { echo "the loopback server did not start" >&2; exit 1; }
store=("$bin" fetch "$url")
curl_cmd="curl -sS -o $work/curl.bin ${url}ggml-base.en.bin"

echo "peak memory growth of the store over one download (kB), five runs:"
for _ in 1 2 3 4 5; do "${store[@]}" | awk '{print $4}'; done | sort -n | tr '\n' ' '
echo

if command -v farm-bench > /dev/null; then
  farm-bench -n "$runs" --timeout 600 --vs "sh -c '$curl_cmd && rm $work/curl.bin'" -- "${store[@]}" \
    | tee "$work/timing"
  awk '/^A\/B wall/ { printf "throughput ratio store/curl (inverse of the median A/B wall): %.2f\n", 1 / $4 }' "$work/timing"
else
  # Paired runs, A then B, the median of the per-pair ratios.
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N); "${store[@]}" > /dev/null
    t1=$(date +%s%N); $curl_cmd && rm "$work/curl.bin"
    t2=$(date +%s%N)
    echo "$(( (t2 - t1) * 1000 / (t1 - t0) ))"
  done | sort -n | awk '{ r[NR] = $1 } END { printf "throughput ratio store/curl (median of %d pairs): %.2f\n", NR, r[int((NR + 1) / 2)] / 1000 }'
fi
