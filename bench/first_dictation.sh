#!/usr/bin/env bash
# The first dictation after start against later ones, with the warm-up after the model's load on
# and off: processes in turn (on, off, off, on, …), each one first dictation released RELEASE_MS
# after the recording started (the load starts with it) and RUNS later ones, 5 s of speech each.
# Takes the build dir; MODELS="base small" to choose, PAIRS=n pairs of processes (default 5).
set -euo pipefail
build=${1:-build}
bin=$build/bench/parlo-bench-transcriber
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
release=${RELEASE_MS:-2000}
pairs=${PAIRS:-5}
echo "load average before: $(uptime | sed 's/.*load average: //')"
for id in ${MODELS:-base small}; do
  model=$dir/$id.bin
  "$bin" write "$id" "$model" 2>"$dir/log" || { tail -n 20 "$dir/log" >&2; exit 1; }
  echo "$id, released ${release} ms after the start, $pairs pairs (ms: load first later first/later):"
  for ((i = 0; i < pairs; i++)); do
    order="1 0"
    ((i % 2)) && order="0 1"
    for warm in $order; do
      if ! line=$("$bin" first "$model" "$warm" "$release" "${RUNS:-3}" 2>"$dir/log"); then
        tail -n 20 "$dir/log" >&2
        exit 1
      fi
      echo "$warm $line"
    done
  done | awk '{ side = $1 ? "warm-up" : "none"; printf "  %-8s %s\n", side, substr($0, 3); r[side] = r[side] " " $5; n[side]++;
                v[side, n[side]] = $5 }
              END { for (s in n) { m = n[s]; for (i = 1; i <= m; i++) a[i] = v[s, i];
                      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                      med = m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2;
                      printf "  first/later with %s: median %.2f (%s) (target <= 1.1)\n", s, med, r[s] } }'
done
echo "load average after: $(uptime | sed 's/.*load average: //')"
