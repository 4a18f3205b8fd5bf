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
# Screenshots of the onboarding window, the Speech Models pane (empty, downloading, installed), the
# HUD, the tray menu and every settings section land in BUILD_DIR/screenshots, and at the end all
# of them once more in two dark looks: a Plasma colour scheme, and GNOME's dark style through
# Qt's GTK platform theme (QT_QPA_PLATFORMTHEME=gtk3, GTK_THEME=Adwaita:dark).
# With --check it exits non-zero when a step does not behave (the desktop test uses this), and
# ends with a dictation through a generated Parakeet model made the active one; it
# always takes the first-start path, in configuration and data folders of its own.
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
# A second signal (the session wrapper's TERM after a Ctrl+C) must not cut the clean-up short:
# an `exit` from a trap inside it would leave the rest running.
cleanup() {
  trap '' INT TERM
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

. "$here/desktop-lib.sh"

atspi() { /usr/bin/python3 "$here/../tests/desktop/atspi.py" "$@"; }
# window_shot WINDOW FILE: a screenshot of the whole window.
window_shot() {
  local info; info=$(xwininfo -id "$1")
  "$build/tools/parlo-screenshot" "$2" "$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")" \
    "$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")" "$(awk '/^ *Width:/ {print $NF}' <<<"$info")" \
    "$(awk '/^ *Height:/ {print $NF}' <<<"$info")"
}
# click PID TITLE NAME: a real pointer click in the middle of the control a screen reader finds
# under that name in the window.
click() {
  local point; point=$(atspi center "$@") || return 1
  xdotool mousemove ${point% *} ${point#* } click 1
}
# speech_models_shot FILE [PATTERN]: the tray menu's "All Settings…" opens the settings at General;
# Down three times shows Speech Models; the window is screenshot and closed again. With a
# PATTERN, the pane as a screen reader hears it (one "role|name|description" line a control,
# in order) must match it.
speech_models_shot() {
  open_tray_menu || { fail "the tray menu did not open"; return; }
  xdotool key Up Up Up Return
  wait_until 10 xdotool search --onlyvisible --name '^Parlo Settings$' || { fail "no settings window"; return; }
  local window; window=$(xdotool search --onlyvisible --name '^Parlo Settings$' | head -1)
  wait_until 10 eval '[ "$(atspi selected "$parlo_pid" "Parlo Settings")" = General ]' || fail "the settings did not open at General"
  xdotool windowactivate --sync "$window" key Down Down Down
  wait_until 10 eval '[ "$(atspi selected "$parlo_pid" "Parlo Settings")" = "Speech Models" ]' \
    || fail "Down did not reach Speech Models"
  sleep 0.5 # the pane's entrance
  window_shot "$window" "$1"
  if [ -n "${2:-}" ]; then
    atspi tree "$parlo_pid" "Parlo Settings" | tr '\n' '~' | grep -Eq "$2" || fail "the Speech Models pane does not show /$2/"
  fi
  xdotool windowactivate --sync "$window" key ctrl+w
  wait_until 5 eval '! xdotool search --onlyvisible --name "^Parlo Settings\$"' || fail "Ctrl+W did not close the settings"
}

# The model: the user's active one, or, on a first start, one the user downloads from the
# onboarding window. A server on 127.0.0.1 stands in for the model repository and serves a
# generated model of Large v3 Turbo's size that always hears the phrase "Hello world.".
if [ "$check" = --check ]; then
  export XDG_CONFIG_HOME=$PARLO_SESSION_DIR/first-start/config XDG_DATA_HOME=$PARLO_SESSION_DIR/first-start/data
  rm -rf "$PARLO_SESSION_DIR/first-start"
fi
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
  # Parlo installs only a file with the catalogue's digest: this stand-in brings its own.
  (cd "$PARLO_SESSION_DIR/repository" && sha256sum "$offered") >"$PARLO_SESSION_DIR/repository.sha256"
  export PARLO_MODEL_CHECKSUMS=$PARLO_SESSION_DIR/repository.sha256
  # Each transfer halts half-way until the server gets SIGUSR1: time for the screenshots.
  "$build/bench/parlo-bench-model-download" serve "$PARLO_SESSION_DIR/repository/$offered" --hold-at-half \
    >"$PARLO_SESSION_DIR/repository.out" &
  server_pid=$!; pids+=("$server_pid")
  wait_until 10 test -s "$PARLO_SESSION_DIR/repository.out" || { fail "the model server did not start"; exit 1; }
  export PARLO_MODEL_REPOSITORY_URL=$(head -1 "$PARLO_SESSION_DIR/repository.out")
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
    xwininfo -root -tree | grep -E '"(parlo|panel)"' >&2 || true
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
  window_shot "$onboarding" "$shots/onboarding.png"
  if [ -n "$first_run" ]; then
    step "The Speech Models pane before any model (screenshot: $shots/settings-speech-models-empty.png)."
    speech_models_shot "$shots/settings-speech-models-empty.png"
    step "Pressing Download on the speech model card; the model arrives from 127.0.0.1."
    xdotool windowactivate --sync "$onboarding"
    wait_until 10 click "$parlo_pid" "Welcome to Parlo" Download || fail "no Download button on the speech model card"
    download_start=$EPOCHREALTIME
    if wait_until 60 eval '[[ $(cat "$PARLO_SESSION_DIR/repository.out") == *held* ]]'; then
      wait_until 10 eval '[[ $(atspi tree "$parlo_pid" "Welcome to Parlo") == *"label|"[0-9]*"%|"* ]]' \
        || fail "the card does not show the download's percentage"
      window_shot "$onboarding" "$shots/onboarding-downloading.png"
      step "Half-way: the pane shows the download too (screenshot: $shots/settings-speech-models-downloading.png)."
      speech_models_shot "$shots/settings-speech-models-downloading.png"
      kill -USR1 "$server_pid"
    else
      # Nothing to wait for, and nothing to dictate with.
      fail "the download did not start"; exit 1
    fi
    if wait_until 300 test -f "$models/$offered"; then
      echo "  installed after $(since "$download_start") s"
      wait_until 10 eval '[[ $(atspi tree "$parlo_pid" "Welcome to Parlo") == *"label|Ready|"* ]]' \
        || fail "the speech model card does not say Ready"
      window_shot "$onboarding" "$shots/onboarding-ready.png"
      # The settings file is written a moment after the change, by Parlo's settings writer.
      wait_until 5 grep -q '"activeModelID": "large-v3-turbo-q5_0"' "$XDG_CONFIG_HOME/Parlo/settings.json" \
        || fail "the downloaded model did not become the active one"
    else
      fail "the model did not arrive from the onboarding window"
    fi
  fi
  step "Pressing Return: Done."
  xdotool windowactivate --sync "$onboarding" key Return
  wait_until 10 eval '! xdotool search --onlyvisible --name "^Welcome to Parlo\$"' || fail "Done did not close the onboarding window"
  wait_until 5 grep -q '"onboardingCompleted": true' "$XDG_CONFIG_HOME/Parlo/settings.json" \
    || fail "Done did not mark onboarding as completed"
else
  fail "no onboarding window at the first start"
fi
xdotool windowactivate --sync "$field"

step "Opening the tray menu (screenshot: $shots/tray-menu-before.png)."
open_tray_menu || fail "the tray menu did not open"
sleep 0.3 # drawn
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
open_tray_menu || fail "the tray menu did not open"
sleep 0.3 # drawn
"$build/tools/parlo-screenshot" "$shots/tray-menu-after.png" 760 0 520 520
xdotool key Escape; sleep 0.2

step "A second launch hands over to the running Parlo, which opens its settings."
"$parlo" >"$PARLO_SESSION_DIR/parlo-second.out" 2>&1 || fail "the second launch failed"
kill -0 "$parlo_pid" 2>/dev/null || fail "Parlo is no longer running"
if wait_until 10 xdotool search --onlyvisible --name '^Parlo Settings$'; then
  settings_window=$(xdotool search --onlyvisible --name '^Parlo Settings$' | head -1)
  sleep 2 # the window is raised over the field for a moment, then left to the window manager
  [ "$(active_pid)" = "$parlo_pid" ] || fail "the settings window did not come to the front"
  # The sidebar has the keyboard focus: Down walks through the six sections.
  for pane in general dictation language-text speech-models privacy about; do
    window_shot "$settings_window" "$shots/settings-$pane.png"
    xdotool key Down; sleep 0.4
  done
  step "The settings window opened; a screenshot of each section is in $shots/settings-*.png."
else
  fail "the second launch did not open the settings window"
fi

close_field
text=$(cat "$PARLO_SESSION_DIR/zenity.out")
step "Text that arrived in the field: \"$text\""
[ "$check" != --check ] || [ "$text" = "Hello world." ] || fail "expected \"Hello world.\" in the field"
kill "$parlo_pid"; status=0; wait "$parlo_pid" || status=$?
if [ "$status" != 0 ]; then
  fail "Parlo did not quit cleanly on SIGTERM (exit status $status); its output:"
  tail -n 30 "$PARLO_SESSION_DIR/parlo.out" >&2
fi
wait_until 5 tray_icon_hidden || fail "the tray icon stayed after Parlo quit"

step "A first start under a dark colour scheme, a Plasma desktop with Breeze Dark (screenshots: $shots/*-dark.png)."
light=("$XDG_CONFIG_HOME" "$XDG_DATA_HOME")
export XDG_CONFIG_HOME=$PARLO_SESSION_DIR/dark/config XDG_DATA_HOME=$PARLO_SESSION_DIR/dark/data
export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5
rm -rf "$PARLO_SESSION_DIR/dark"; mkdir -p "$XDG_CONFIG_HOME"
cat >"$XDG_CONFIG_HOME/kdeglobals" <<'KDE'
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
KDE
# look_shots SUFFIX: a first start in the look set up by the caller; the onboarding window, the
# Speech Models pane, the tray menu and every settings section, each FILE-SUFFIX.png.
look_shots() {
  "$parlo" >"$PARLO_SESSION_DIR/parlo$1.out" 2>&1 &
  parlo_pid=$!; pids+=("$parlo_pid")
  if wait_until 20 xdotool search --onlyvisible --name '^Welcome to Parlo$'; then
    sleep 2 # raised, then left to the window manager
    window_shot "$(xdotool search --onlyvisible --name '^Welcome to Parlo$' | head -1)" "$shots/onboarding$1.png"
    speech_models_shot "$shots/settings-speech-models-empty$1.png"
  else
    fail "no onboarding window at a first start in the look $1"
  fi
  open_tray_menu || fail "the tray menu did not open in the look $1"
  sleep 0.3 # drawn
  "$build/tools/parlo-screenshot" "$shots/tray-menu$1.png" 760 0 520 520
  xdotool key Escape; sleep 0.2
  # A second launch opens the settings only when no Parlo window is open: the welcome one goes.
  local welcome
  for welcome in $(xdotool search --onlyvisible --name '^Welcome to Parlo$'); do
    xdotool windowactivate --sync "$welcome" key alt+F4
  done
  wait_until 10 eval '! xdotool search --onlyvisible --name "^Welcome to Parlo$"' \
    || fail "the welcome window did not close in the look $1"
  "$parlo" >/dev/null 2>&1 || fail "the second launch failed in the look $1"
  if wait_until 10 xdotool search --onlyvisible --name '^Parlo Settings$'; then
    local window; window=$(xdotool search --onlyvisible --name '^Parlo Settings$' | head -1)
    sleep 2
    xdotool windowactivate --sync "$window"
    for pane in general dictation language-text speech-models privacy about; do
      window_shot "$window" "$shots/settings-$pane$1.png"
      xdotool key Down; sleep 0.4
    done
  else
    fail "the second launch did not open the settings window in the look $1"
  fi
  kill "$parlo_pid"; wait "$parlo_pid" || fail "Parlo did not quit cleanly on SIGTERM"
  wait_until 5 tray_icon_hidden || fail "the tray icon stayed after Parlo quit"
}
look_shots -dark
unset XDG_CURRENT_DESKTOP KDE_SESSION_VERSION

step "The same under GNOME's dark style through Qt's GTK platform theme (screenshots: $shots/*-gtk3-dark.png)."
export XDG_CONFIG_HOME=$PARLO_SESSION_DIR/gtk3-dark/config XDG_DATA_HOME=$PARLO_SESSION_DIR/gtk3-dark/data
rm -rf "$PARLO_SESSION_DIR/gtk3-dark"; mkdir -p "$XDG_CONFIG_HOME"
QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark look_shots -gtk3-dark
export XDG_CONFIG_HOME=${light[0]} XDG_DATA_HOME=${light[1]}
[ "$check" = --check ] || exit 0

step "Toggle mode: Parlo again with recording mode \"toggle\"; two taps of the shortcut."
settings=$XDG_CONFIG_HOME/Parlo/settings.json
sed -i 's/^{/{ "recordingMode": "toggle",/' "$settings"
open_field "Dictation target" "$PARLO_SESSION_DIR/zenity.out" || { fail "the text field did not appear"; exit 1; }
zenity_pid=$field_pid; pids+=("$zenity_pid")
PARLO_TIMING_FILE=$PARLO_SESSION_DIR/restart.trace "$parlo" >"$PARLO_SESSION_DIR/parlo.out" 2>&1 &
parlo_pid=$!; pids+=("$parlo_pid")
wait_until 20 tray_icon_shown || { fail "Parlo's tray icon did not appear"; exit 1; }
# The start-up job decides about the welcome window before it marks the tray icon shown.
wait_until 10 eval '[[ $(cat "$PARLO_SESSION_DIR/restart.trace") == *tray-icon* ]]' || fail "no start-up mark from Parlo"
[[ $(cat "$PARLO_SESSION_DIR/restart.trace") != *onboarding-requested* ]] || fail "the onboarding window came back after Done"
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

step "A Parakeet model: a generated one of Parakeet v3's size that always hears \"Hello from Parakeet.\" made the active model."
kill "$parlo_pid"; wait "$parlo_pid" || fail "Parlo did not quit cleanly on SIGTERM"
wait_until 5 tray_icon_hidden || fail "the tray icon stayed after Parlo quit"
"$build/tools/parlo-test-model" "$models/ggml-parakeet-tdt-0.6b-v3-q8_0.bin" --parakeet --preset v3 \
  --phrase "Hello from Parakeet." >/dev/null || { fail "no Parakeet model could be generated"; exit 1; }
sed -i 's/"activeModelID": "[^"]*"/"activeModelID": "parakeet-tdt-0.6b-v3-q8_0"/' "$settings"
open_field "Dictation target" "$PARLO_SESSION_DIR/zenity.out" || { fail "the text field did not appear"; exit 1; }
zenity_pid=$field_pid; pids+=("$zenity_pid")
"$parlo" >"$PARLO_SESSION_DIR/parlo.out" 2>&1 &
parlo_pid=$!; pids+=("$parlo_pid")
wait_until 20 tray_icon_shown || { fail "Parlo's tray icon did not appear"; exit 1; }
speech_models_shot "$shots/settings-speech-models-parakeet.png"
xdotool windowactivate --sync "$field"
xdotool key ctrl+alt+space
wait_until 5 tray_icon_hidden || fail "the first tap did not start a recording"
paplay -d vmic_sink "$PARLO_SESSION_DIR/speech.wav"
xdotool key ctrl+alt+space
wait_until 5 tray_icon_shown || fail "the second tap did not stop the recording"
wait_until 120 hud_gone || fail "the HUD did not go away"
close_field
text=$(cat "$PARLO_SESSION_DIR/zenity.out")
step "Text that arrived in the field: \"$text\""
[ "$text" = "Hello from Parakeet." ] || fail "expected \"Hello from Parakeet.\" in the field"
step "The wait each model made, learnt from these dictations (screenshot: $shots/settings-speech-models-waits.png)."
wait_until 5 grep -q '"parakeet-tdt-0.6b-v3-q8_0=[0-9]*"' "$settings" || fail "no wait was kept for the Parakeet model"
speech_models_shot "$shots/settings-speech-models-waits.png" '\|Parakeet v3\|.*\|about [0-9.]+ s on this computer\|'
rm -f "$models/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"
exit $((failures > 0))
