#!/usr/bin/env bash
# End-to-end latency of the real Parlo in the headless desktop, with a generated base-size
# model that always hears "Hello world." (RUNS dictations, default 5; medians reported), the first
# dictation after start (the model loads while the user speaks) against the later ones:
#   release → text in the zenity field, split into stop+resample (release → transcribing),
#   transcription (→ inserting) and delivery (→ idle, after the inserter read the text back);
#   press → recording; Parlo's start → its tray icon; idle memory with no model loaded; and
#   wake-ups per second while idle (nothing shown).
# Phases come from Parlo's opt-in timing file (PARLO_TIMING_FILE), never from its output.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}

if [ -z "${PARLO_SESSION_DIR:-}" ]; then
  # A session of its own, stopped again however the benchmark ends (Ctrl+C included).
  exec "$here/tools/desktop-session.sh" run "$build/bench-session" "$0" "$@"
fi
. "$here/tools/desktop-lib.sh"

work=$PARLO_SESSION_DIR/bench
mkdir -p "$work" "$XDG_DATA_HOME/Parlo/Models"
"$build/tools/parlo-test-model" "$XDG_DATA_HOME/Parlo/Models/ggml-base.en.bin" --preset base --english --phrase "Hello world." >/dev/null
espeak-ng -v en -s 150 -w "$work/speech.wav" "Hello world, this is a dictation test."
trace=$work/timing
: >"$trace"
monotonic_ms() { awk '{ printf "%d", $1 * 1000 }' /proc/uptime; }
last() { grep "^$1 " "$trace" | tail -1 | awk '{print $2}'; }
median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

launched=$(monotonic_ms)
PARLO_TIMING_FILE=$trace "$build/src/parlo" >"$work/parlo.out" 2>&1 &
parlo=$!
trap 'kill $parlo 2>/dev/null || true; wait $parlo 2>/dev/null || true' EXIT
wait_until 20 grep -q '^tray-icon ' "$trace"
wait_until 20 tray_icon_shown
echo "start → tray icon: $(( $(last tray-icon) - launched )) ms (±10 ms: the launch is read from /proc/uptime)"

sleep 2
echo "idle memory (no model loaded): $(awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' /proc/$parlo/status)"
switches() { cat /proc/$parlo/task/*/status | awk '/voluntary_ctxt_switches/ { s += $2 } END { print s }'; }
before=$(switches); sleep 10; after=$(switches)
echo "idle wake-ups: $(awk -v d=$((after - before)) 'BEGIN { printf "%.1f", d / 10 }') per second (all threads, 10 s, nothing shown)"

for i in $(seq "$runs"); do
  open_field "Bench $i" "$work/field.out"
  xdotool keydown ctrl+alt+space
  paplay -d vmic_sink "$work/speech.wav"
  xdotool keyup space keyup alt keyup ctrl
  wait_until 120 sh -c "tail -1 '$trace' | grep -q -E '^(idle|error) '"
  close_field
  press=$(last press) release=$(last release) recording=$(last recording)
  transcribing=$(last transcribing) inserting=$(last inserting) idle=$(last idle)
  [ "$(cat "$work/field.out")" = "Hello world." ] || { echo "run $i: the text did not arrive" >&2; exit 1; }
  echo "$((recording - press)) $((transcribing - release)) $((inserting - transcribing)) $((idle - inserting)) $((idle - release))" >>"$work/runs"
  echo "run $i: press→recording $((recording - press)) ms, stop+resample $((transcribing - release)) ms, transcription $((inserting - transcribing)) ms, delivery $((idle - inserting)) ms, release→text $((idle - release)) ms"
done
for column in 1 2 3 4 5; do
  values[$column]=$(awk -v c=$column '{ print $c }' "$work/runs" | median)
done
# The first dictation after start loads the model while the user speaks.
first=$(head -1 "$work/runs" | awk '{ print $5 }')
later=$(tail -n +2 "$work/runs" | awk '{ print $5 }' | median)
[ -n "$later" ] && echo "first dictation release→text $first ms over later ones $later ms: $(awk -v a="$first" -v b="$later" 'BEGIN { printf "%.2f", a / b }') (target ≤ 1.1)"
echo "medians of $runs: press→recording ${values[1]} ms; release→text ${values[5]} ms = stop+resample ${values[2]} + transcription ${values[3]} + delivery ${values[4]} ms"
