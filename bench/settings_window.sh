#!/usr/bin/env bash
# The settings window of the real Parlo in the headless desktop: from a click on "All
# Settings…" in the tray menu to the window's first frame (RUNS times, default 10; the window
# is closed between runs, so each run builds it anew). Target: under 150 ms.
# Times come from Parlo's opt-in timing file (PARLO_TIMING_FILE); the click from /proc/uptime
# (10 ms steps), so request → shown is the precise figure and click → shown the user's.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-10}

if [ -z "${PARLO_SESSION_DIR:-}" ]; then
  session=$build/bench-session
  "$here/tools/desktop-session.sh" start "$session"
  trap '"$here/tools/desktop-session.sh" stop "$session"' EXIT
  "$here/tools/desktop-session.sh" exec "$session" "$0" "$@"
  exit
fi
. "$here/tools/desktop-lib.sh"

work=$PARLO_SESSION_DIR/bench-settings
rm -rf "$work"; mkdir -p "$work/config/Parlo"
export XDG_CONFIG_HOME=$work/config
echo '{"onboardingCompleted": true}' >"$XDG_CONFIG_HOME/Parlo/settings.json"
trace=$work/timing
: >"$trace"
monotonic_ms() { awk '{ printf "%d", $1 * 1000 }' /proc/uptime; }
last() { grep "^$1 " "$trace" | tail -1 | awk '{print $2}'; }
median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
settings_shown() { xdotool search --onlyvisible --name '^Parlo Settings$'; }

PARLO_TIMING_FILE=$trace "$build/src/parlo" >"$work/parlo.out" 2>&1 &
parlo=$!
trap 'kill $parlo 2>/dev/null || true' EXIT
wait_until 20 tray_icon_shown
sleep 1

for i in $(seq "$runs"); do
  shown_before=$(grep -c '^settings-shown ' "$trace" || true)
  xdotool mousemove 1112 12 click 1; sleep 0.5
  # Up from the top of the menu: Quit Parlo, Check for Updates…, All Settings….
  xdotool key Up Up Up
  click=$(monotonic_ms)
  xdotool key Return
  wait_until 10 sh -c "[ \$(grep -c '^settings-shown ' '$trace') -gt $shown_before ]"
  shown=$(last settings-shown) requested=$(last settings-requested)
  echo "$((shown - requested)) $((shown - click))" >>"$work/runs"
  echo "run $i: request → shown $((shown - requested)) ms, click → shown $((shown - click)) ms"
  wait_until 5 settings_shown
  sleep 2.2 # the raise attempts end
  xdotool windowactivate --sync "$(settings_shown | head -1)" key ctrl+w
  wait_until 5 sh -c '! xdotool search --onlyvisible --name "^Parlo Settings$" >/dev/null'
done
echo "medians of $runs: request → shown $(awk '{print $1}' "$work/runs" | median) ms," \
  "click → shown $(awk '{print $2}' "$work/runs" | median) ms (target < 150 ms)"
