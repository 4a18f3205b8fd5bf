#!/usr/bin/env bash
# One scripted dictation with the real Parlo in a headless desktop, step by step:
# a GTK text field (zenity) in front, Parlo in the tray, the shortcut held with XTest while
# espeak-ng speech plays into the virtual microphone, then the text that arrived.
#
#   dictation-demo.sh BUILD_DIR [--check]
#
# Runs inside a session of tools/desktop-session.sh (it starts its own when none is given
# through PARLO_SESSION_DIR). Uses the active model the user installed when there is one,
# otherwise, as a first start, downloads a generated model that always hears the phrase
# "Hello world." from the onboarding window, served on 127.0.0.1.
# Screenshots of the onboarding window, the HUD and the open tray menu land in BUILD_DIR/screenshots.
# With --check it exits non-zero when a step does not behave (the desktop test uses this).
set -euo pipefail

build=$(cd "${1:?usage: dictation-demo.sh BUILD_DIR [--check]}" && pwd)
check=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
parlo=$build/src/parlo
shots=$build/screenshots
mkdir -p "$shots"

if [ -z "${PARLO_SESSION_DIR:-}" ]; then
  # A session of our own, stopped again however the demo ends (Ctrl+C included).
  exec "$here/desktop-session.sh" run "${PARLO_DEMO_SESSION:-$build/demo-session}" "$0" "$@"
fi

step() { printf '• %s\n' "$*"; }
fail() { printf '✗ %s\n' "$*" >&2; failures=$((failures + 1)); }
failures=0
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

. "$here/desktop-lib.sh"

# The model: the user's active one, or, on a first start, one the user downloads from the
# onboarding window. A server on 127.0.0.1 stands in for the model repository and serves a
# generated model of Large v3 Turbo's size that always hears the phrase "Hello world.".
models=$XDG_DATA_HOME/Parlo/Models
mkdir -p "$models"
first_run=
if ls "$models"/ggml-*.bin >/dev/null 2>&1; then
  step "Using the speech model installed in $models."
else
  first_run=1
  offered=ggml-large-v3-turbo-q5_0.bin
  step "No speech model is installed here: serving a generated one on 127.0.0.1 as Large v3 Turbo."
  mkdir -p "$PARLO_SESSION_DIR/repository"
  "$build/tools/parlo-test-model" "$PARLO_SESSION_DIR/repository/$offered" \
    --preset base --english --f32 --text-layers 23 --phrase "Hello world." >/dev/null
  "$build/bench/model_download" serve "$PARLO_SESSION_DIR/repository/$offered" >"$PARLO_SESSION_DIR/repository.url" &
  pids+=("$!")
  wait_until 10 test -s "$PARLO_SESSION_DIR/repository.url" || { fail "the model server did not start"; exit 1; }
  export PARLO_MODEL_REPOSITORY_URL=$(cat "$PARLO_SESSION_DIR/repository.url")
fi

step "Making the speech: \"Hello world, this is a dictation test.\""
espeak-ng -v en -s 150 -w "$PARLO_SESSION_DIR/speech.wav" "Hello world, this is a dictation test."

step "Opening a text field (zenity) in front."
open_field "Dictation target" "$PARLO_SESSION_DIR/zenity.out" || { fail "the text field did not appear"; exit 1; }
zenity_pid=$field_pid; pids+=("$zenity_pid")

step "Starting Parlo."
start=$EPOCHREALTIME
"$parlo" >"$PARLO_SESSION_DIR/parlo.out" 2>&1 &
parlo_pid=$!; pids+=("$parlo_pid")
wait_until 20 tray_icon_shown || {
  fail "Parlo's tray icon did not appear (waited $(since "$start") s)"
  if [ "$check" = --check ]; then # what a failed check needs to be understood
    kill -0 "$parlo_pid" 2>/dev/null && echo "  Parlo is running (state $(awk '{print $3}' /proc/$parlo_pid/stat))" >&2
    xwininfo -root -tree | grep -E '"(parlo|stalonetray)"' >&2 || true
    gdb -p "$parlo_pid" -batch -ex 'thread apply all bt 8' 2>/dev/null | grep -E '^#|^Thread' | head -60 >&2 || true
    cat "$PARLO_SESSION_DIR/parlo.out" >&2
  fi
  exit 1
}
echo "  tray icon after $(since "$start") s"

step "The onboarding window greets the first start in front (screenshot: $shots/onboarding.png)."
if wait_until 15 xdotool search --onlyvisible --name '^Welcome to Parlo$'; then
  onboarding=$(xdotool search --onlyvisible --name '^Welcome to Parlo$' | head -1)
  sleep 2 # raised over the field for a moment, then left to the window manager
  [ "$(active_pid)" = "$parlo_pid" ] || fail "the onboarding window is not in front"
  info=$(xwininfo -id "$onboarding")
  X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info"); Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  "$build/tools/parlo-screenshot" "$shots/onboarding.png" "$X" "$Y" 760 630
  if [ -n "$first_run" ]; then
    step "Pressing Download on the speech model card; the model arrives from 127.0.0.1."
    xdotool mousemove $((X + 663)) $((Y + 409)) click 1
    download_start=$EPOCHREALTIME
    sleep 1
    "$build/tools/parlo-screenshot" "$shots/onboarding-downloading.png" "$X" "$Y" 760 630
    if wait_until 300 test -f "$models/$offered"; then
      echo "  installed after $(since "$download_start") s"
      sleep 0.5
      "$build/tools/parlo-screenshot" "$shots/onboarding-ready.png" "$X" "$Y" 760 630
      settings_text=$(cat "$XDG_CONFIG_HOME/Parlo/settings.json")
      [[ $settings_text == *'"activeModelID": "large-v3-turbo-q5_0"'* ]] || fail "the downloaded model did not become the active one"
    else
      fail "the model did not arrive from the onboarding window"
    fi
  fi
  step "Pressing Return: Done."
  xdotool windowactivate --sync "$onboarding" key Return
  wait_until 10 eval '! xdotool search --onlyvisible --name "^Welcome to Parlo\$"' || fail "Done did not close the onboarding window"
  settings_text=$(cat "$XDG_CONFIG_HOME/Parlo/settings.json")
  [[ $settings_text == *'"onboardingCompleted": true'* ]] || fail "Done did not mark onboarding as completed"
else
  fail "no onboarding window at the first start"
fi
xdotool windowactivate --sync "$field"

step "Opening the tray menu (screenshot: $shots/tray-menu-before.png)."
xdotool mousemove 1112 12 click 1; sleep 0.6
"$build/tools/parlo-screenshot" "$shots/tray-menu-before.png" 760 0 520 520
xdotool key Escape; sleep 0.2
xdotool windowactivate --sync "$field"

step "Holding the shortcut Ctrl+Alt+Space and speaking."
xdotool keydown ctrl+alt+space
wait_until 5 tray_icon_hidden || fail "the tray icon stayed in the tray while recording"
paplay -d vmic_sink "$PARLO_SESSION_DIR/speech.wav" &
player=$!
sleep 1
if hud=$(hud_window); then
  geometry=$(xdotool getwindowgeometry "$hud" | tr '\n' ' ')
  step "The HUD is up: $geometry(screenshot: $shots/hud-recording.png)."
  "$build/tools/parlo-screenshot" "$shots/hud-recording.png" 440 560 400 240
else
  fail "no HUD window while recording"
fi
[ "$(active_pid)" = "$zenity_pid" ] || fail "the text field lost the focus while recording"
wait "$player"
release=$EPOCHREALTIME
xdotool keyup space keyup alt keyup ctrl
step "Released the shortcut; transcribing."
wait_until 5 tray_icon_shown || fail "the tray icon did not come back after recording"
sleep 0.3
hud_window >/dev/null && "$build/tools/parlo-screenshot" "$shots/hud-transcribing.png" 440 560 400 240 || true
wait_until 120 hud_gone || fail "the HUD did not go away"
echo "  done $(since "$release") s after the release"
[ "$(active_pid)" = "$zenity_pid" ] || fail "the text field is no longer in front"

step "Opening the tray menu again (screenshot: $shots/tray-menu-after.png)."
xdotool mousemove 1112 12 click 1; sleep 0.6
"$build/tools/parlo-screenshot" "$shots/tray-menu-after.png" 760 0 520 520
xdotool key Escape; sleep 0.2

step "A second launch hands over to the running Parlo, which opens its settings."
"$parlo" >"$PARLO_SESSION_DIR/parlo-second.out" 2>&1 || fail "the second launch failed"
kill -0 "$parlo_pid" 2>/dev/null || fail "Parlo is no longer running"
if wait_until 10 xdotool search --onlyvisible --name '^Parlo Settings$'; then
  settings_window=$(xdotool search --onlyvisible --name '^Parlo Settings$' | head -1)
  sleep 2 # the window is raised over the field for a moment, then left to the window manager
  [ "$(active_pid)" = "$parlo_pid" ] || fail "the settings window did not come to the front"
  info=$(xwininfo -id "$settings_window")
  X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info"); Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  WIDTH=$(awk '/^ *Width:/ {print $NF}' <<<"$info"); HEIGHT=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
  # The sidebar has the keyboard focus: Down walks through the six sections.
  for pane in general dictation language-text speech-models privacy about; do
    "$build/tools/parlo-screenshot" "$shots/settings-$pane.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
    xdotool key Down; sleep 0.4
  done
  step "The settings window opened; a screenshot of each section is in $shots/settings-*.png."
else
  fail "the second launch did not open the settings window"
fi

close_field
text=$(cat "$PARLO_SESSION_DIR/zenity.out")
step "Text that arrived in the field: \"$text\""
[ "$check" = --check ] || exit 0
[ "$text" = "Hello world." ] || fail "expected \"Hello world.\" in the field"

step "Toggle mode: Parlo again with recording mode \"toggle\"; two taps of the shortcut."
kill "$parlo_pid"; status=0; wait "$parlo_pid" || status=$?
if [ "$status" != 0 ]; then
  fail "Parlo did not quit cleanly on SIGTERM (exit status $status); its output:"
  tail -n 30 "$PARLO_SESSION_DIR/parlo.out" >&2
fi
wait_until 5 tray_icon_hidden || fail "the tray icon stayed after Parlo quit"
settings=$XDG_CONFIG_HOME/Parlo/settings.json
sed -i 's/^{/{ "recordingMode": "toggle",/' "$settings"
open_field "Dictation target" "$PARLO_SESSION_DIR/zenity.out" || { fail "the text field did not appear"; exit 1; }
zenity_pid=$field_pid; pids+=("$zenity_pid")
"$parlo" >"$PARLO_SESSION_DIR/parlo.out" 2>&1 &
parlo_pid=$!; pids+=("$parlo_pid")
wait_until 20 tray_icon_shown || { fail "Parlo's tray icon did not appear"; exit 1; }
xdotool windowactivate --sync "$field"
xdotool key ctrl+alt+space
wait_until 5 tray_icon_hidden || fail "the first tap did not start a recording"
paplay -d vmic_sink "$PARLO_SESSION_DIR/speech.wav"
tray_icon_hidden || fail "the recording ended before the second tap"
xdotool key ctrl+alt+space
wait_until 5 tray_icon_shown || fail "the second tap did not stop the recording"
wait_until 120 hud_gone || fail "the HUD did not go away"
close_field
text=$(cat "$PARLO_SESSION_DIR/zenity.out")
step "Text that arrived in the field: \"$text\""
[ "$text" = "Hello world." ] || fail "expected \"Hello world.\" in the field"
exit $((failures > 0))
