#!/usr/bin/env bash
# The real Parlo in a headless sway session (desktop-session.sh start DIR sway TOOLS), end to
# end, as a Wayland user meets it: a native Wayland GTK text field (zenity) in front, Parlo's
# icon registered with the tray host, the shortcut held on the virtual keyboard while
# espeak-ng speech plays into the virtual microphone, the text typed straight into the field
# (the clipboard untouched); the same into a field without accessibility, by the clipboard
# and the paste keystroke, with the clipboard's previous types given back; then with
# `parlo --toggle` from a shell, and with Right Super alone as the shortcut. When Parlo
# quits, its key bindings leave sway with it.
#
#   sway-dictation-check.sh BUILD_DIR
#
# Exits non-zero when a step does not behave.
set -euo pipefail

build=$(cd "${1:?usage: sway-dictation-check.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
parlo=$build/src/parlo
[ -n "${SWAYSOCK:-}" ] || { echo "sway-dictation-check: run it inside a sway session (desktop-session.sh)" >&2; exit 2; }

step() { printf '• %s\n' "$*"; }
fail() { printf '✗ %s\n' "$*" >&2; failures=$((failures + 1)); }
failures=0
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

. "$here/desktop-lib.sh"

# The HUD is a surface on sway's overlay layer (layer 3), as sway's debug log tells, and is
# drawn at the bottom centre: a dark capsule over the light field.
hud_surfaces() { grep -c "new layer surface: namespace parlo-hud layer 3 anchor 2 " "$PARLO_SESSION_DIR/sway.log" || true; }
hud_surfaces_gone() { grep -c "Layer surface destroyed (parlo-hud)" "$PARLO_SESSION_DIR/sway.log" || true; }
hud_window() { [ "$(hud_surfaces)" -gt "$(hud_surfaces_gone)" ]; }
hud_gone() { [ "$(hud_surfaces)" -eq "$(hud_surfaces_gone)" ]; }
hud_drawn() {
  grim -t ppm -g "440,620 400x120" - | tail -c $((400 * 120 * 3)) | od -An -v -tu1 -w3 |
    awk '$1 < 40 && $2 < 40 && $3 < 40 { n++ } END { exit !(n > 4000) }'
}

# On Wayland the tray icon is a StatusNotifierItem registered with the session's tray host.
tray_icon_shown() {
  [[ $(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems) == *"'"* ]]
}
tray_icon_hidden() { ! tray_icon_shown; }
focused() { swaymsg -t get_tree | jq -r "first(.. | select(.focused? == true) | .$1 // empty)"; }
field_in_front() { [ "$(focused pid)" = "$field_pid" ]; }
keys() { echo "$*" >"$PARLO_KEYS"; }
# open_field TITLE OUTPUT [VARIABLE=VALUE…]: a native Wayland zenity text field in front.
open_field() {
  local title=$1 out=$2; shift 2
  env GDK_BACKEND=wayland "$@" zenity --entry --title "$title" --text "Dictate here:" >"$out" 2>/dev/null &
  field_pid=$!
  pids+=("$field_pid")
  wait_until 15 field_in_front
}
# close_field: Return in the field; zenity then prints what it holds.
close_field() {
  keys tap Return
  wait "$field_pid" || true
}
start_parlo() {
  QT_LOGGING_RULES="parlo.delivery.info=true" "$parlo" >"$PARLO_SESSION_DIR/parlo.out" 2>&1 &
  parlo_pid=$!
  pids+=("$parlo_pid")
  wait_until 20 tray_icon_shown || { fail "Parlo's tray icon was not registered"; cat "$PARLO_SESSION_DIR/parlo.out" >&2; exit 1; }
}
stop_parlo() {
  kill "$parlo_pid"
  local status=0
  wait "$parlo_pid" || status=$?
  if [ "$status" != 0 ]; then
    fail "Parlo did not quit cleanly on SIGTERM (exit status $status); its output:"
    tail -n 30 "$PARLO_SESSION_DIR/parlo.out" >&2
  fi
}
# offer_clipboard: two types on the clipboard, offered by an owner that leaves once another
# client takes the clipboard (its process id in owner_pid).
offer_clipboard() {
  printf 'previous text' >"$PARLO_SESSION_DIR/previous.txt"
  printf '<b>previous</b>' >"$PARLO_SESSION_DIR/previous.html"
  "$build/tools/parlo-wayland-clipboard" "text/plain;charset=utf-8=$PARLO_SESSION_DIR/previous.txt" \
    "text/html=$PARLO_SESSION_DIR/previous.html" &
  owner_pid=$!
  pids+=("$owner_pid")
  wait_until 5 clipboard_is_previous || fail "the clipboard did not take the two types"
}
clipboard_is_previous() {
  [ "$(wl-paste -n -t text/html)" = "<b>previous</b>" ] && [ "$(wl-paste -n -t 'text/plain;charset=utf-8')" = "previous text" ]
}
# dictate START STOP [VARIABLE=VALUE…]: one dictation into a fresh field (its environment
# extended by the variables), started and finished by the two commands (shell commands run
# with eval), speech playing in between.
dictate() {
  local start=$1 stop=$2; shift 2
  open_field "Dictation target" "$PARLO_SESSION_DIR/zenity.out" "$@" || { fail "the text field did not take the focus"; return; }
  [ "$(focused shell)" = xdg_shell ] || fail "the text field is not a native Wayland window"
  eval "$start"
  wait_until 5 tray_icon_hidden || fail "no recording started (the tray icon stayed)"
  paplay -d vmic_sink "$PARLO_SESSION_DIR/speech.wav" &
  local player=$!
  wait_until 3 hud_window || fail "no HUD on the overlay layer while recording"
  wait_until 3 hud_drawn || fail "the HUD is not drawn at the bottom centre above the field"
  wait "$player"
  field_in_front || fail "the text field lost the focus while recording"
  eval "$stop"
  wait_until 5 tray_icon_shown || fail "the recording did not stop (no tray icon)"
  wait_until 120 hud_gone || fail "the HUD did not go away"
  field_in_front || fail "the text field is no longer in front"
  close_field
  local text; text=$(cat "$PARLO_SESSION_DIR/zenity.out")
  step "Text that arrived in the field: \"$text\""
  [ "$text" = "Hello world." ] || fail "expected \"Hello world.\" in the field"
}

install_phrase_model "$build"
# A user past the first start: the welcome window is the first-run test's subject, not this one's.
settings=$XDG_CONFIG_HOME/Parlo/settings.json
mkdir -p "$(dirname "$settings")"
[ -s "$settings" ] || echo '{}' >"$settings"
jq '.onboardingCompleted = true' "$settings" >"$settings.new" && mv "$settings.new" "$settings"
espeak-ng -v en -s 150 -w "$PARLO_SESSION_DIR/speech.wav" "Hello world, this is a dictation test."

step "Parlo in sway: holding Ctrl+Alt+Space on the virtual keyboard while speaking."
offer_clipboard
start_parlo
dictate "keys down Control_L Alt_L space" "keys up space Alt_L Control_L"
if ! kill -0 "$owner_pid" 2>/dev/null; then
  fail "the clipboard changed although the text went straight into the field; Parlo's delivery:"
  grep parlo.delivery "$PARLO_SESSION_DIR/parlo.out" >&2 || true
fi

step "A field without accessibility (NO_AT_BRIDGE=1): the text goes by the clipboard and Ctrl+V."
dictate "keys down Control_L Alt_L space" "keys up space Alt_L Control_L" NO_AT_BRIDGE=1
kill -0 "$owner_pid" 2>/dev/null && fail "the clipboard was not used for the paste"
types=$(wl-paste --list-types | sort | tr '\n' ' ')
step "Clipboard types afterwards: $types"
[ "$types" = "text/html text/plain;charset=utf-8 " ] || fail "the clipboard's types were not given back as they were"
clipboard_is_previous || fail "the clipboard's previous contents were not given back"

step "parlo --toggle from a shell, twice."
dictate '"$parlo" --toggle || fail "parlo --toggle failed"' '"$parlo" --toggle || fail "parlo --toggle failed"'

step "Parlo quits: its bindings leave sway."
stop_parlo
if swaymsg 'unbindsym Ctrl+Mod1+space' >/dev/null 2>&1; then fail "the shortcut's binding stayed in sway"; fi

step "Right Super alone as the shortcut."
jq '.shortcut.data = "'"$(printf '{"keyCode":54,"modifiers":0}' | base64)"'"' "$settings" >"$settings.new"
mv "$settings.new" "$settings"
start_parlo
dictate "keys down Super_R" "keys up Super_R"
stop_parlo

exit $((failures > 0))
