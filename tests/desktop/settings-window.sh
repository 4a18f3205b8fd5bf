#!/usr/bin/env bash
# The settings window of the real Parlo in the headless desktop, used by keyboard and read
# through the accessibility bus as a screen reader would: opened from the tray menu and by a
# second launch, sections switched, Back, a switch written to settings.json at once, and
# "Reset Settings" confirmed. Usage: settings-window.sh BUILD_DIR (inside the desktop session).
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/desktop-lib.sh"

work=$PARLO_SESSION_DIR/settings-window
rm -rf "$work"; mkdir -p "$work/config/Parlo"
export XDG_CONFIG_HOME=$work/config
settings=$XDG_CONFIG_HOME/Parlo/settings.json
echo '{"onboardingCompleted": true, "languageMode": "automaticSelected"}' >"$settings"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
atspi() { /usr/bin/python3 "$here/atspi.py" "$1" "$parlo_pid" "Parlo Settings" "${@:2}"; }
window() { xdotool search --onlyvisible --name '^Parlo Settings$' | head -1; }
json() { /usr/bin/python3 -c "import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2]))" "$settings" "$1"; }

"$build/src/parlo" >"$work/parlo.out" 2>&1 &
parlo_pid=$!
trap 'kill $parlo_pid 2>/dev/null || true; wait 2>/dev/null || true' EXIT
wait_until 20 tray_icon_shown || { fail "the tray icon did not appear"; exit 1; }

echo "The tray menu's \"All Settings…\" opens the window in front."
open_tray_menu || fail "the tray menu did not open"
xdotool key Up Up Up Return
wait_until 10 window || { fail "the settings window did not open"; exit 1; }
wait_until 5 sh -c "[ \"\$(xprop -id \$(xprop -root _NET_ACTIVE_WINDOW | awk '{print \$NF}') _NET_WM_PID | awk '{print \$NF}')\" = $parlo_pid ]" \
  || fail "the settings window is not the active window"
[ "$(xdotool search --name '^Parlo Settings$' | wc -l)" = 1 ] || fail "more than one settings window"

echo "A screen reader finds the sections and named controls."
wait_until 10 atspi tree || { fail "the window is not on the accessibility bus"; exit 1; }
tree=$(atspi tree)
for entry in "list item|General" "list item|Dictation" "list item|Language & Text" "list item|Speech Models" \
  "list item|Privacy & Permissions" "list item|About" "check box|Launch at Login" "check box|Sound Feedback" \
  "check box|Automatically check for updates" "push button|Check for Updates…" "push button|Back"; do
  [[ $tree == *"$entry|"* ]] || fail "the screen reader does not find \"$entry\""
done
[ "$(atspi selected)" = General ] || fail "General is not the selected section"

echo "The keyboard moves between sections; Back returns."
sleep 2 # the raise attempts are over
xdotool key Down Down
wait_until 3 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' selected $parlo_pid 'Parlo Settings')\" = 'Language & Text' ]" \
  || fail "Down Down did not select Language & Text"
xdotool key alt+Left
wait_until 3 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' selected $parlo_pid 'Parlo Settings')\" = Dictation ]" \
  || fail "Back did not return to Dictation"

echo "The recording mode reads as radio buttons, and a screen reader's choice is the setting."
wait_until 3 sh -c "/usr/bin/python3 '$here/atspi.py' tree $parlo_pid 'Parlo Settings' | grep -q '^radio button|Toggle|'" \
  || fail "the recording modes are not radio buttons"
for mode in Toggle:toggle Push-to-talk:pushToTalk; do
  atspi press "${mode%%:*}"
  wait_until 3 sh -c "[ \"\$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(\"recordingMode\"))' '$settings')\" = ${mode#*:} ]" \
    || fail "choosing ${mode%%:*} did not store recordingMode ${mode#*:}"
done

echo "\"Show All 98 Languages\" gives a screen reader the whole list as the button changes."
xdotool key Down
wait_until 3 sh -c "/usr/bin/python3 '$here/atspi.py' tree $parlo_pid 'Parlo Settings' | grep -q '^push button|Show All 98 Languages|'" \
  || fail "Language & Text shows no \"Show All 98 Languages\""
languages() { atspi reachable | grep '^check box|' | grep -vc '^check box|Clipboard Fallback|'; }
[ "$(languages)" = 26 ] || fail "the collapsed list has $(languages) languages, not the 26 common ones"
atspi press "Show All 98 Languages"
wait_until 3 sh -c "/usr/bin/python3 '$here/atspi.py' tree $parlo_pid 'Parlo Settings' | grep -q '^push button|Show Fewer Languages|'" \
  || fail "the button did not become \"Show Fewer Languages\""
[ "$(languages)" = 98 ] || fail "with \"Show Fewer Languages\" on show, the list has $(languages) languages, not 98"
atspi press "Show Fewer Languages"
wait_until 3 sh -c "/usr/bin/python3 '$here/atspi.py' tree $parlo_pid 'Parlo Settings' | grep -q '^push button|Show All 98 Languages|'" \
  || fail "the button did not become \"Show All 98 Languages\" again"
[ "$(languages)" = 26 ] || fail "collapsed again, the list has $(languages) languages, not 26"
xdotool key Up Up

echo "A switch writes settings.json at once."
wait_until 3 sh -c "/usr/bin/python3 '$here/atspi.py' tree $parlo_pid 'Parlo Settings' | grep -q '^check box|Sound Feedback|'"
atspi press "Sound Feedback"
wait_until 3 sh -c "[ \"\$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(\"soundFeedback\"))' '$settings')\" = True ]" \
  || fail "soundFeedback is not true in settings.json"

echo "\"Reset Settings\" asks first, then restores the defaults."
for _ in 1 2 3 4; do xdotool key Down; done
wait_until 3 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' selected $parlo_pid 'Parlo Settings')\" = 'Privacy & Permissions' ]" \
  || fail "the Privacy & Permissions section is not shown"
atspi press "Reset Settings…"
wait_until 5 xdotool search --onlyvisible --name '^Reset Settings$' || fail "no confirmation titled \"Reset Settings\" appeared"
[ "$(json soundFeedback)" = True ] || fail "the reset ran before it was confirmed"
dialog_pid=$parlo_pid
/usr/bin/python3 "$here/atspi.py" press "$dialog_pid" "Reset Settings" "Reset Settings" || fail "the confirmation has no \"Reset Settings\""
wait_until 3 sh -c "[ \"\$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(\"soundFeedback\"))' '$settings')\" = False ]" \
  || fail "soundFeedback was not reset in settings.json"
[ "$(json onboardingCompleted)" = True ] || fail "the reset cleared the finished onboarding"

echo "Closed, then a second launch opens the window again, at General."
xdotool windowactivate --sync "$(window)" key ctrl+w
wait_until 5 sh -c '! xdotool search --onlyvisible --name "^Parlo Settings$" >/dev/null' || fail "Ctrl+W did not close the window"
"$build/src/parlo" >"$work/parlo-second.out" 2>&1 || fail "the second launch failed"
wait_until 10 window || fail "the second launch did not open the settings window"
wait_until 10 sh -c "[ \"\$(/usr/bin/python3 '$here/atspi.py' selected $parlo_pid 'Parlo Settings')\" = General ]" \
  || fail "the window did not reopen at General"
kill -0 "$parlo_pid" || fail "Parlo is no longer running"
exit $((failures > 0))
