#!/usr/bin/env bash
# The real Parlo in a headless GNOME session (desktop-session.sh start DIR gnome TOOLS), end to
# end, as a GNOME user meets it: GNOME gives an application neither global shortcuts nor a way
# to type into other windows, so the user binds `parlo --toggle` as a custom shortcut in the
# keyboard settings (set here with gsettings, run by GNOME's media-keys daemon), and Parlo
# tells the window in front and its focused field through the accessibility bus.
# - The shortcut pressed twice around espeak-ng speech: the text goes straight into a native
#   Wayland GTK field, the clipboard untouched; the HUD shows without taking the focus.
# - A text area in a web page (WebKitGTK): on the accessibility bus, but it takes no text from
#   there, and GNOME lets no application type into another: the text is left on the clipboard
#   (XWayland's, which mutter hands to Wayland clients), GNOME Shell shows a notification
#   saying to paste it, and Ctrl+V in the page brings it.
# - A field without accessibility: Parlo cannot see which application is in front, so rather
#   than refuse the text as gone elsewhere, it leaves it on the clipboard with a notification
#   saying so; Ctrl+V in the field brings it.
# - Another window comes in front while the user dictates: the text goes nowhere but the
#   clipboard, and a notification (GNOME has no tray to show it) says why.
#
#   gnome-dictation-check.sh BUILD_DIR
#
# Exits non-zero when a step does not behave.
set -euo pipefail

build=$(cd "${1:?usage: gnome-dictation-check.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
parlo=$build/src/parlo
[ "${XDG_CURRENT_DESKTOP:-}" = GNOME ] || { echo "gnome-dictation-check: run it inside a GNOME session (desktop-session.sh)" >&2; exit 2; }

. "$here/desktop-lib.sh"
. "$here/wayland-check-lib.sh"

atspi=$here/../tests/desktop/atspi.py
# The window the keyboard goes to, as the accessibility bus tells (GNOME Shell tells no
# other client).
field_in_front() { [ "$("$atspi" active)" = "$field_pid" ]; }
# The field has no window on XWayland's display.
native_field() { ! xdotool search --pid "$field_pid" >/dev/null 2>&1; }
# mutter has no layer shell: Parlo draws its HUD in a window of its own on XWayland, which
# mutter places where Parlo asks: the bottom centre of the 1280 × 800 monitor.
hud_id() { xdotool search --onlyvisible --class parlo 2>/dev/null | head -1; }
hud_window() { [ -n "$(hud_id)" ]; }
hud_gone() { ! hud_window; }
hud_drawn() {
  xwininfo -id "$(hud_id)" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF }
    END { exit !(w > 100 && (x + w / 2 - 640) ^ 2 < 4 && y + h > 700 && y + h <= 800) }'
}
# The desktop's clipboard as an X11 client reads it (mutter hands it across from Wayland).
clipboard() { timeout 5 xclip -o -selection clipboard -t "${1:-UTF8_STRING}" 2>/dev/null; }
clipboard_is_previous() { [ "$(clipboard)" = "previous text" ] && [ "$(clipboard text/html)" = "<b>previous</b>" ]; }

# What Parlo asks GNOME Shell to notify.
notifications=$PARLO_SESSION_DIR/notifications.log
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"$notifications" 2>&1 &
pids+=($!)

prepare_user

step "The user binds \`parlo --toggle\` to Ctrl+Alt+Space in GNOME's keyboard settings."
binding=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/parlo/
custom=org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$binding
gsettings set org.gnome.settings-daemon.plugins.media-keys custom-keybindings "['$binding']"
gsettings set "$custom" name "Parlo dictation"
gsettings set "$custom" command "$parlo --toggle"
gsettings set "$custom" binding "<Control><Alt>space"

step "A native Wayland GTK application copies text in two types."
"$here/gnome/clipboard-owner.py" "previous text" "<b>previous</b>" >"$PARLO_SESSION_DIR/owner.out" 2>&1 &
pids+=($!)
wait_until 10 clipboard_is_previous || fail "the clipboard did not take the two types"
start_parlo

step "Ctrl+Alt+Space pressed twice around the speech: the text straight into a native Wayland GTK field."
shortcut="keys down Control_L Alt_L space; keys up space Alt_L Control_L"
dictate "$shortcut" "$shortcut"
clipboard_is_previous || {
  fail "the clipboard changed although the text went straight into the field; Parlo's delivery:"
  grep -E "parlo\.(delivery|atspi)" "$PARLO_SESSION_DIR/parlo.out" >&2 || true
}

# record_in_front: one dictation by the shortcut into whatever is in front, speech playing
# meanwhile; the HUD shows and leaves the field its focus.
record_in_front() {
  eval "$shortcut"
  wait_until 5 tray_icon_hidden || fail "no recording started (the tray icon stayed)"
  paplay -d vmic_sink "$PARLO_SESSION_DIR/speech.wav"
  wait_until 3 hud_window || fail "no HUD while recording"
  field_in_front || fail "the HUD took the focus from the field"
  eval "$shortcut"
  wait_until 5 tray_icon_shown || fail "the recording did not stop (no tray icon)"
}
# paste_left_on_clipboard SENTENCE: after a dictation Parlo could not type, the text is on the
# clipboard, GNOME Shell was asked to show SENTENCE, the tray says "Copied to clipboard", and
# the user's Ctrl+V in the field (still in front) pastes it.
paste_left_on_clipboard() {
  wait_until 120 sh -c '[ "$(xclip -o -selection clipboard)" = "Hello world." ]' || {
    fail "the text is not on the clipboard: \"$(clipboard)\"; Parlo's delivery:"
    grep -E "parlo\.(delivery|atspi)" "$PARLO_SESSION_DIR/parlo.out" >&2 || true
  }
  wait_until 10 grep -qF "$1" "$notifications" || fail "no notification said: $1"
  [[ $(tray_tooltip) == *"Parlo — Copied to clipboard"* ]] || fail "Parlo does not say \"Copied to clipboard\": $(tray_tooltip)"
  field_in_front || fail "the field is no longer in front"
  step "The user presses Ctrl+V in the field."
  keys down Control_L v
  keys up v Control_L
}

step "A text area in a web page: the text is left on the clipboard, and GNOME says so."
rm -f "$PARLO_SESSION_DIR/web.out"
"$here/gnome/web-field.py" "$PARLO_SESSION_DIR/web.out" >"$PARLO_SESSION_DIR/web.log" 2>&1 &
field_pid=$!
pids+=("$field_pid")
wait_until 60 test -e "$PARLO_SESSION_DIR/web.out" && wait_until 10 field_in_front ||
  fail "the web page did not take the focus"
record_in_front
paste_left_on_clipboard "Parlo can't type into this app on this desktop. The text is on the clipboard: press Ctrl+V to paste it."
wait_until 10 sh -c '[ "$(cat "$PARLO_SESSION_DIR/web.out")" = "Hello world." ]' ||
  fail "expected \"Hello world.\" in the web page after pasting: \"$(cat "$PARLO_SESSION_DIR/web.out")\""
kill "$field_pid"

step "A field without accessibility (NO_AT_BRIDGE=1): the text is left on the clipboard, and GNOME says so."
# Not on the accessibility bus, the field tells its keyboard focus in its Wayland log.
WAYLAND_DEBUG=client NO_AT_BRIDGE=1 zenity --entry --title "Dictation target" --text "Dictate here:" \
  >"$PARLO_SESSION_DIR/zenity.out" 2>"$PARLO_SESSION_DIR/zenity.wayland" &
field_pid=$!
pids+=("$field_pid")
field_in_front() {
  [[ $(grep -a -o 'wl_keyboard@[0-9]*\.\(enter\|leave\)' "$PARLO_SESSION_DIR/zenity.wayland" | tail -1) == *enter ]]
}
wait_until 15 field_in_front || fail "the text field did not take the focus"
record_in_front
paste_left_on_clipboard "Parlo can't see which app is in front on this desktop. The text is on the clipboard: press Ctrl+V to paste it."
close_field
text=$(cat "$PARLO_SESSION_DIR/zenity.out")
step "Text in the field after Ctrl+V: \"$text\""
[ "$text" = "Hello world." ] || fail "expected \"Hello world.\" in the field after pasting"

step "Another window comes in front during the dictation: the text is left on the clipboard, and GNOME says why."
field_in_front() { [ "$("$atspi" active)" = "$field_pid" ]; }
zenity --entry --title "Dictation target" --text "Dictate here:" >"$PARLO_SESSION_DIR/first.out" 2>/dev/null &
first_pid=$!
field_pid=$first_pid
pids+=("$first_pid")
wait_until 15 field_in_front || fail "the text field did not take the focus"
# The last step left the same text on the clipboard: something else there first.
printf 'copied before' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
pids+=($!)
wait_until 5 sh -c '[ "$(xclip -o -selection clipboard)" = "copied before" ]' || fail "the clipboard did not take the text"
eval "$shortcut"
wait_until 5 tray_icon_hidden || fail "no recording started (the tray icon stayed)"
paplay -d vmic_sink "$PARLO_SESSION_DIR/speech.wav"
zenity --entry --title "Another window" --text "Not here:" >"$PARLO_SESSION_DIR/zenity.out" 2>/dev/null &
field_pid=$!
pids+=("$field_pid")
wait_until 15 field_in_front || fail "the other window did not take the focus"
eval "$shortcut"
wait_until 5 tray_icon_shown || fail "the recording did not stop (no tray icon)"
wait_until 120 sh -c '[ "$(xclip -o -selection clipboard)" = "Hello world." ]' || {
  fail "the text is not on the clipboard: \"$(clipboard)\"; Parlo's delivery:"
  grep -E "parlo\.(delivery|atspi)" "$PARLO_SESSION_DIR/parlo.out" >&2 || true
}
wait_until 10 grep -qF "The active app changed before the text was ready." "$notifications" ||
  fail "no notification said: The active app changed before the text was ready."
grep -qF '"Copied to clipboard"' "$notifications" || fail "no notification was titled \"Copied to clipboard\""
[[ $(tray_tooltip) == *"Parlo — Copied to clipboard"* ]] || fail "Parlo does not say \"Copied to clipboard\": $(tray_tooltip)"
close_field
[ -z "$(cat "$PARLO_SESSION_DIR/zenity.out")" ] || fail "text was typed into the window that came in front"
kill "$first_pid"

stop_parlo
exit $((failures > 0))
