#!/usr/bin/env bash
# The Dictation pane of the real Parlo in the headless desktop, driven as a user would: the
# real X keyboard (XTest) under the US, French and German layouts, read back through the
# accessibility bus. A microphone is plugged in and out of the sound server; shortcuts are
# recorded from a table of cases (one held by another X client); then a dictation runs with
# the shortcut recorded last. Usage: dictation-pane.sh BUILD_DIR (inside the desktop session).
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/desktop-lib.sh"

work=$PARLO_SESSION_DIR/dictation-pane
rm -rf "$work"; mkdir -p "$work/config/Parlo"
export XDG_CONFIG_HOME=$work/config
settings=$XDG_CONFIG_HOME/Parlo/settings.json
# A headset chosen in an earlier session, not plugged in now.
echo '{"onboardingCompleted": true, "inputDeviceUID": "headset"}' >"$settings"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
keys() { /usr/bin/python3 "$here/xkeys.py" "$@"; }
step() { echo "$*"; }
atspi() { /usr/bin/python3 "$here/atspi.py" "$1" "$parlo_pid" "Parlo Settings" "${@:2}"; }
shown() { atspi text "Keyboard shortcut"; }
showing() { [[ $(atspi tree) == *"$1"* ]]; } # an element "role|name|" is on screen
microphone() { atspi choices; }               # "chosen|choice|choice…"
stored_shortcut() { # "keyCode modifiers" as settings.json holds them
  /usr/bin/python3 -c 'import base64,json,sys
s = json.load(open(sys.argv[1])).get("shortcut")
k = json.loads(base64.b64decode(s["data"])) if s else {"keyCode": 49, "modifiers": 6144}
print(k["keyCode"], k["modifiers"])' "$settings"
}
stored_device() { /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("inputDeviceUID"))' "$settings"; }
headset_module=
plug_headset() {
  headset_module=$(pactl load-module module-null-source source_name=headset rate=48000 description=Headset)
}
unplug_headset() { [ -z "$headset_module" ] || pactl unload-module "$headset_module"; headset_module=; }

holder=
cleanup() {
  for p in "${parlo_pid:-}" "$holder" "${field_pid:-}"; do [ -z "$p" ] || kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  unplug_headset || true
  setxkbmap us || true
}
trap cleanup EXIT

install_phrase_model "$build"
espeak-ng -v en -s 150 -w "$work/speech.wav" "Hello world, this is a dictation test."
setxkbmap us

"$build/src/parlo" >"$work/parlo.out" 2>&1 &
parlo_pid=$!
wait_until 20 tray_icon_shown || { fail "the tray icon did not appear"; exit 1; }
"$build/src/parlo" >"$work/parlo-second.out" 2>&1 || fail "the second launch failed"
wait_until 10 xdotool search --onlyvisible --name '^Parlo Settings$' || { fail "the settings window did not open"; exit 1; }
wait_until 10 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' selected $parlo_pid 'Parlo Settings')\" = General ]" \
  || { fail "the window is not on the accessibility bus at General"; exit 1; }
sleep 2 # the raise attempts are over
xdotool key Down
wait_until 5 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' selected $parlo_pid 'Parlo Settings')\" = Dictation ]" \
  || { fail "Down did not select Dictation"; exit 1; }
window=$(xdotool search --onlyvisible --name '^Parlo Settings$' | head -1)

step "Microphones: a stored device that is absent, then plugged in and out, with \"Refresh Devices\"."
warning="label|The selected microphone isn't connected. Parlo will use the System Default until it returns.|"
wait_until 10 showing "$warning" || fail "the absent headset is not called disconnected"
[[ $(microphone) == "Disconnected device|System Default|"* ]] || fail "the picker shows \"$(microphone)\", not \"Disconnected device\""
plug_headset
atspi press "Refresh Devices"
wait_until 10 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' choices $parlo_pid 'Parlo Settings' | cut -d'|' -f1)\" = Headset ]" \
  || fail "after plugging in, the picker shows \"$(microphone)\", not the headset"
[[ "|$(microphone)|" == *"|VirtualMic|"* ]] || fail "the other microphones are not listed: $(microphone)"
showing "$warning" && fail "the warning stays while the headset is plugged in"
unplug_headset
atspi press "Refresh Devices"
wait_until 10 showing "$warning" || fail "after unplugging, the headset is not called disconnected"
[[ $(microphone) == "Disconnected device|"* ]] || fail "after unplugging, the picker shows \"$(microphone)\""
[[ "|$(microphone)|" == *"|Headset|"* ]] && fail "the unplugged headset is still listed: $(microphone)"
[ "$(stored_device)" = headset ] || fail "the stored microphone changed to $(stored_device)"

step "Shortcuts recorded with the real keyboard."
unavailable="is unavailable — another app or the system is using it. Choose a different shortcut."
# layout | keys as this layout names them | combination another client holds |
# stored "keyCode modifiers" (the physical key) | shown | the orange line
cases=(
  "us|Control_L Alt_L k||40 6144|Ctrl+Alt+K|"
  "us|Super_R||54 0|Right Super|"
  "us|Escape||54 0|Right Super|"
  "us|Control_L Alt_L j|j Control Mod1|54 0|Right Super|Ctrl+Alt+J $unavailable"
  "fr|Control_L Alt_L a||12 6144|Ctrl+Alt+A|"
  "fr|Control_L Alt_L ampersand||18 6144|Ctrl+Alt+1|"
  "de|Control_L Alt_L z||16 6144|Ctrl+Alt+Z|"
  "de|Control_L Alt_L udiaeresis||33 6144|Ctrl+Alt+Ü|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r layout pressed held stored label error <<<"$case"
  echo "  $layout: $pressed${held:+ (held by another client)}"
  setxkbmap "$layout"
  if [ -n "$held" ]; then
    /usr/bin/python3 "$here/xkeys.py" hold $held >"$work/holder.out" &
    holder=$!
    wait_until 5 grep -qx held "$work/holder.out" || fail "the other client could not hold $held"
  fi
  xdotool windowactivate --sync "$window"
  atspi press "Keyboard shortcut"
  wait_until 5 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' text $parlo_pid 'Parlo Settings' 'Keyboard shortcut')\" = 'Press shortcut…' ]" \
    || { fail "$pressed: the recorder did not start listening"; continue; }
  keys press $pressed
  wait_until 5 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' text $parlo_pid 'Parlo Settings' 'Keyboard shortcut')\" != 'Press shortcut…' ]" \
    || fail "$pressed: the recorder is still listening"
  # Written by Parlo's settings writer a moment after the change.
  wait_until 3 eval '[ "$(stored_shortcut)" = "$stored" ]' \
    || fail "$pressed: settings.json holds $(stored_shortcut), not $stored"
  [ "$(shown)" = "$label" ] || fail "$pressed: the recorder shows \"$(shown)\", not \"$label\""
  if [ -n "$error" ]; then
    showing "label|$error|" || fail "$pressed: the orange line does not say \"$error\""
  else
    showing "$unavailable|" && fail "$pressed: an orange line shows"
  fi
  if [ -n "$holder" ]; then kill "$holder"; wait "$holder" 2>/dev/null || true; holder=; fi
done

step "A dictation with the shortcut recorded last, Ctrl+Alt+Ü, under the German layout."
xdotool windowactivate --sync "$window" key ctrl+w # the HUD is then Parlo's only window
wait_until 5 sh -c '! xdotool search --onlyvisible --name "^Parlo Settings$"' || fail "Ctrl+W did not close the window"
open_field "Dictation target" "$work/zenity.out" || { fail "the text field did not appear"; exit 1; }
keys down Control_L Alt_L udiaeresis
wait_until 5 tray_icon_hidden || fail "the new shortcut did not start a recording"
paplay -d vmic_sink "$work/speech.wav"
keys up udiaeresis Alt_L Control_L
wait_until 5 tray_icon_shown || fail "releasing the new shortcut did not stop the recording"
wait_until 120 hud_gone || fail "the HUD did not go away"
close_field
[ "$(cat "$work/zenity.out")" = "Hello world." ] || fail "the field holds \"$(cat "$work/zenity.out")\", not \"Hello world.\""
kill -0 "$parlo_pid" || fail "Parlo is no longer running"
exit $((failures > 0))
