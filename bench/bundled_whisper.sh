#!/usr/bin/env bash
# The bundled whisper.cpp build against Debian unstable's, side by side: whisper-cli compiled
# against the build's private libraries (build/lib/parlo) and Debian unstable's whisper-cli
# (whisper.cpp-tools) in a minimal unstable root, on the same generated model and speech, with
# the same threads, in turn. Then both again with the CPU variant another processor family gets
# (ggml's haswell variant: AVX2), forced by offering only that one. Runs as root (chroot).
#
#   bench/bundled_whisper.sh BUILD_DIR [ROUNDS] [PRESET]     # defaults: 7 rounds, base
#
# The unstable root is made once with debootstrap from the mirror this system's apt uses and
# kept in PARLO_BENCH_ROOT (default /var/cache/parlo/bench-sid); it never touches this system.
set -euo pipefail
build=$(cd "${1:?usage: bundled_whisper.sh BUILD_DIR [ROUNDS] [PRESET]}" && pwd)
rounds=${2:-7}
preset=${3:-base}
threads=${THREADS:-4}
root=${PARLO_BENCH_ROOT:-/var/cache/parlo/bench-sid}
src=$build/_deps/whisper.cpp
work=$(mktemp -d /var/tmp/parlo-bench.XXXXXX)
mounts=()
cleanup() { for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

[ -d "$src" ] && [ -d "$build/lib/parlo" ] || { echo "needs a build with the bundled whisper.cpp" >&2; exit 1; }
if [ ! -x "$root/usr/bin/whisper-cli" ]; then
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  debootstrap --variant=minbase sid "$root" "$mirror" >/dev/null
  mount --bind /proc "$root/proc"; mounts+=("$root/proc")
  # unstable's Release file can be older than its validity on a snapshot mirror
  chroot "$root" apt-get -o Acquire::Check-Valid-Until=false update -qq
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get -o Acquire::Check-Valid-Until=false \
    install -y -qq --no-install-recommends whisper.cpp-tools >/dev/null
fi
[ -d "$root/proc/self" ] || { mount --bind /proc "$root/proc"; mounts+=("$root/proc"); }
echo "Debian unstable: $(chroot "$root" dpkg-query -W -f='${Package} ${Version}, ' libwhisper1 libggml0)"
echo "bundled: whisper.cpp $(sed -n 's/^whisper_version=//p' "$(dirname "$0")/../third_party/whisper.cpp.pin")"

# whisper-cli on the bundled libraries; ggml looks for its CPU variants beside the program.
mkdir -p "$work/all" "$work/haswell"
g++ -std=c++17 -O3 -DNDEBUG -w -I"$src/include" -I"$src/ggml/include" -I"$src/examples" \
  "$src/examples/cli/cli.cpp" "$src/examples/common.cpp" "$src/examples/common-whisper.cpp" \
  "$src/examples/grammar-parser.cpp" -o "$work/all/whisper-cli" \
  -L"$build/lib/parlo" -lwhisper -lggml -lggml-base -Wl,-rpath,"$build/lib/parlo" -lpthread -ldl
ln -s "$build"/lib/parlo/libggml-cpu-*.so "$work/all/"
cp "$work/all/whisper-cli" "$work/haswell/"
ln -s "$build/lib/parlo/libggml-cpu-haswell.so" "$work/haswell/"

"$build/tools/parlo-test-model" "$work/model.bin" --preset "$preset" --phrase "Hello world." >/dev/null
espeak-ng -v en -s 150 -w "$work/speech.wav" "Hello world, this is a dictation test of five seconds or so."
mkdir -p "$root/bench"
mount --bind "$work" "$root/bench"; mounts+=("$root/bench")
# Debian's plug-in folder with only the haswell variant in it, for the forced runs.
variants=/usr/lib/x86_64-linux-gnu/ggml/backends0
mkdir -p "$work/debian-haswell"
cp "$root$variants/libggml-cpu-haswell.so" "$work/debian-haswell/"

# run NAME CMD…: wall and CPU seconds of one transcription, appended to NAME's list.
run() {
  local name=$1; shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" -m "$model" -f "$wav" -t "$threads" -nt -np >/dev/null 2>&1
  awk -v n="$name" '{printf "%s %s %.2f\n", n, $1, $2 + $3}' "$work/time" >>"$work/results"
}
for variant in best haswell; do
  for ((i = 0; i < rounds; i++)); do
    model=$work/model.bin wav=$work/speech.wav
    if [ "$variant" = best ]; then run "bundled-$variant" "$work/all/whisper-cli"
    else run "bundled-$variant" "$work/haswell/whisper-cli"; fi
    model=/bench/model.bin wav=/bench/speech.wav
    if [ "$variant" = best ]; then run "unstable-$variant" chroot "$root" whisper-cli
    else
      mount --bind "$work/debian-haswell" "$root$variants"
      run "unstable-$variant" chroot "$root" whisper-cli
      umount "$root$variants"
    fi
  done
done
echo "model: generated $preset shape; audio $(soxi -D "$work/speech.wav" 2>/dev/null || echo '?') s; $threads threads; $rounds rounds in turn"
# median NAME COLUMN: the median of one column of NAME's runs.
median() { awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$work/results" | sort -g \
  | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for variant in best haswell; do
  bw=$(median "bundled-$variant" 2); bc=$(median "bundled-$variant" 3)
  uw=$(median "unstable-$variant" 2); uc=$(median "unstable-$variant" 3)
  awk -v v="$variant" -v bw="$bw" -v bc="$bc" -v uw="$uw" -v uc="$uc" 'BEGIN {
    printf "CPU variant %-8s bundled %.2f s wall %.2f s CPU | unstable %.2f s wall %.2f s CPU | ratio wall %.3f, CPU %.3f\n",
      v, bw, bc, uw, uc, bw / uw, bc / uc }'
done
