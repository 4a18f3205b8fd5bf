#!/usr/bin/env bash
# The shortcut of the real Parlo pressed on the real X keyboard (XTest), in the ways that
# once went wrong: a single modifier (Right Super) tapped in Parlo's own settings window
# around a `parlo --cancel`, and tapped while another application is in front of an XEmbed
# tray; a quick tap of the key combination right after Parlo started. A tap of the shortcut
# must start a dictation and the next one (toggle) or the release (push-to-talk) end it, and
# Parlo must live through all of it. Usage: shortcut-keys.sh BUILD_DIR (inside the desktop session).
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/desktop-lib.sh"

work=$PARLO_SESSION_DIR/shortcut-keys
rm -rf "$work"; mkdir -p "$work/config/Parlo"
export XDG_CONFIG_HOME=$work/config
settings=$XDG_CONFIG_HOME/Parlo/settings.json
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "$*"; }
keys() { /usr/bin/python3 "$here/xkeys.py" "$@"; }
right_super='{"data": "eyJrZXlDb2RlIjo1NCwibW9kaWZpZXJzIjowfQ=="}' # {"keyCode":54,"modifiers":0}

parlo_pid=
cleanup() {
  for p in "${parlo_pid:-}" "${field_pid:-}"; do [ -z "$p" ] || kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# start_parlo NAME SETTINGS-JSON [ARGS…]: a fresh Parlo on these settings, its tray icon shown;
# its output goes to $work/NAME.out and its timing marks to $work/NAME.trace.
start_parlo() {
  local name=$1; echo "$2" >"$settings"; shift 2
  trace=$work/$name.trace; out=$work/$name.out
  PARLO_TIMING_FILE=$trace "$build/src/parlo" "$@" >"$out" 2>&1 &
  parlo_pid=$!
  wait_until 20 tray_icon_shown || { fail "$name: the tray icon did not appear"; return 1; }
  wait_until 10 eval '[[ $(cat "$trace") == *tray-icon* ]]' || { fail "$name: no start-up mark from Parlo"; return 1; }
}
stop_parlo() {
  kill "$parlo_pid" 2>/dev/null || true
  wait "$parlo_pid" 2>/dev/null || true
  parlo_pid=
}
alive() { kill -0 "$parlo_pid" 2>/dev/null; }
# focus_icon: the XEmbed tray tells Parlo's icon it has the focus, as trayer does now and then;
# the X input focus stays where it is. The icon comes anew after each recording.
focus_icon() {
  local windows icon
  windows=$(xwininfo -root -tree)
  icon=$(awk '/"Parlo": \("parlo" "Parlo"\)  22x24/ { print $1; exit }' <<<"$windows")
  [ -n "$icon" ] && keys embed-focus "$icon"
}
# The dictation state Parlo marked last: recording, idle…
last_state() { grep -E '^(idle|recording|transcribing|inserting|error) ' "$trace" | tail -1 | cut -d' ' -f1; }
marks() { grep -cE "^$1 " "$trace" || true; }
resting() { [[ $(last_state) =~ ^(idle|error)$ ]]; }
# tap_to NAME STATE KEYS…: a tap of the keys, then the dictation in STATE (recording), or with
# STATE "over" no longer recording, and then done with the recording's text (if any).
tap_to() {
  local name=$1 state=$2; shift 2
  local before; before=$(grep -c . "$trace")
  keys press "$@"
  if [ "$state" = over ]; then
    wait_until 10 eval '[ "$(tail -n +$((before + 1)) "$trace" | grep -cE "^(idle|transcribing|error) ")" -gt 0 ]' \
      || { fail "$name: after a tap of $*, Parlo is still $(last_state)"; return 1; }
    wait_until 120 resting \
      || { fail "$name: the dictation did not end after the tap of $*"; return 1; }
  else
    wait_until 10 eval '[ "$(tail -n +$((before + 1)) "$trace" | grep -cE "^$state ")" -gt 0 ]' \
      || { fail "$name: after a tap of $*, Parlo is $(last_state), not $state"; return 1; }
  fi
}

install_phrase_model "$build"
setxkbmap us

step "Right Super in toggle mode, tapped in the settings window around parlo --cancel, the tray giving its icon the focus."
start_parlo settings "{\"onboardingCompleted\": true, \"recordingMode\": \"toggle\", \"shortcut\": $right_super}" \
  -uitest-open-settings || exit 1
wait_until 10 xdotool search --onlyvisible --name '^Parlo Settings$' || { fail "the settings window did not open"; exit 1; }
window=$(xdotool search --onlyvisible --name '^Parlo Settings$' | head -1)
for round in 1 2 3; do
  xdotool windowactivate --sync "$window"
  wait_until 5 eval '[ "$(active_pid)" = "$parlo_pid" ]' || fail "round $round: the settings window is not in front"
  focus_icon || fail "settings, round $round: no tray icon to focus"
  tap_to "settings, round $round" recording Super_R || break
  "$build/src/parlo" --cancel || fail "round $round: parlo --cancel failed"
  wait_until 10 eval '[ "$(last_state)" = idle ] && tray_icon_shown' || fail "round $round: parlo --cancel left Parlo $(last_state)"
  focus_icon || fail "settings, round $round, after the cancel: no tray icon to focus"
  tap_to "settings, round $round, after the cancel" recording Super_R || break
  tap_to "settings, round $round, the stop" over Super_R || break
done
alive || fail "Parlo died in the settings window: $(tail -3 "$out")"
grep -q "event filter" "$out" && fail "Qt warned about event filters: $(grep -m1 "event filter" "$out")"
stop_parlo

step "Right Super in toggle mode, tapped in a zenity window in front of the tray, which gives its icon the focus."
start_parlo field "{\"onboardingCompleted\": true, \"recordingMode\": \"toggle\", \"shortcut\": $right_super}" || exit 1
open_field "Shortcut target" "$work/zenity.out" || { fail "the text field did not appear"; exit 1; }
for round in 1 2 3 4; do
  xdotool windowactivate --sync "$field"
  focus_icon || fail "zenity, round $round: no tray icon to focus"
  tap_to "zenity, round $round, the start" recording Super_R || break
  tray_icon_hidden || fail "zenity, round $round: the tray icon stayed while recording"
  tap_to "zenity, round $round, the stop" over Super_R || break
  wait_until 5 tray_icon_shown || fail "zenity, round $round: the tray icon did not come back"
done
[ "$(active_pid)" = "$field_pid" ] || fail "zenity is no longer in front"
close_field
stop_parlo

step "A quick tap of Ctrl+Alt+Space in push-to-talk mode, right after each of several starts."
for start in 1 2 3 4 5; do
  start_parlo "quick-$start" '{"onboardingCompleted": true, "recordingMode": "pushToTalk"}' || break
  keys down Control_L Alt_L space
  sleep 0.07 # the user's tap: the key is held this long
  keys up space Alt_L Control_L
  wait_until 10 eval '[ "$(marks recording)" -gt 0 ]' || fail "start $start: the tap started no recording"
  wait_until 10 eval '[ "$(last_state)" != recording ] && tray_icon_shown' \
    || fail "start $start: after the release Parlo is still $(last_state)"
  wait_until 120 resting || fail "start $start: the dictation did not end"
  stop_parlo
done

exit $((failures > 0))
