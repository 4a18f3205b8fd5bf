# Shell helpers for the end-to-end checks in a headless Wayland session (sway, KWin), sourced
# after desktop-lib.sh by a script that sets parlo (the binary) and build, and defines
#   field_in_front      the field (field_pid) has the keyboard focus
#   native_field        the field in front is a native Wayland window
#   hud_window, hud_gone, hud_drawn   the HUD is on the overlay layer / gone / drawn at the
#                       bottom centre
# The callers run with pipefail and count failures with fail.

# desktop-lib.sh's HUD and field helpers are X11's.
unset -f hud_window hud_gone open_field close_field

step() { printf '• %s\n' "$*"; }
fail() { printf '✗ %s\n' "$*" >&2; failures=$((failures + 1)); }
failures=0
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# On Wayland the tray icon is a StatusNotifierItem registered with the session's tray host.
tray_icon_shown() {
  [[ $(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems) == *"'"* ]]
}
tray_icon_hidden() { ! tray_icon_shown; }
# tray_item_property NAME: a property of Parlo's StatusNotifierItem, as gdbus prints it.
tray_item_property() {
  local item; item=$(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
    grep -o "'[^']*'" | head -1 | tr -d "'")
  local path=/StatusNotifierItem # the protocol's path where the item names only a bus name
  [[ $item != */* ]] || path=/${item#*/}
  gdbus call --session -d "${item%%/*}" -o "$path" -m org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem "$1"
}
# The tooltip of Parlo's StatusNotifierItem (its status line first).
tray_tooltip() { tray_item_property ToolTip; }
keys() { echo "$*" >"$PARLO_KEYS"; }
# open_field TITLE OUTPUT [VARIABLE=VALUE…]: a native Wayland zenity text field in front.
open_field() {
  local title=$1 out=$2; shift 2
  env GDK_BACKEND=wayland "$@" zenity --entry --title "$title" --text "Dictate here:" >"$out" 2>/dev/null &
  field_pid=$!
  pids+=("$field_pid")
  wait_until 15 field_in_front
}
# close_field: Return in the field; zenity then prints what it holds. A field still open
# after that (a terminal whose line never ended) is closed and counts as a failure.
close_field() {
  keys tap Return
  if ! wait_until 10 field_closed; then
    fail "the dictation target did not take the Return that ends its line"
    kill "$field_pid" 2>/dev/null || true
  fi
  wait "$field_pid" || true
}
field_closed() { [[ $(ps -o stat= -p "$field_pid" 2>/dev/null) != [^Z]* ]]; }
# open_terminal OUTPUT: a native Wayland terminal in front (foot, or sakura, a VTE terminal,
# when terminal_program=sakura), its shell waiting for one line to write to OUTPUT;
# close_field ends the line. Both paste the clipboard on Ctrl+Shift+V; on Ctrl+V the shell
# would read a control character. terminal_program=xterm: an xterm on XWayland, which pastes
# the primary selection on Shift+Insert and reads Ctrl+Shift+V as ^V (the next character
# taken literally: the Return that ends the line would not).
open_terminal() {
  local out=$1 script=$PARLO_SESSION_DIR/read-line.sh
  : >"$out"
  printf 'IFS= read -r line; printf "%%s" "$line" >"$1"\n' >"$script"
  case ${terminal_program:-foot} in
    foot) foot --app-id foot sh "$script" "$out" 2>/dev/null & ;;
    sakura) env GDK_BACKEND=wayland sakura -x "sh '$script' '$out'" 2>/dev/null & ;;
    xterm) xterm -u8 -e sh "$script" "$out" 2>/dev/null & ;;
  esac
  field_pid=$!
  pids+=("$field_pid")
  wait_until 15 field_in_front
}
# Parlo finds its tray icons in the build's share/, as an installed one does in /usr/share.
start_parlo() {
  XDG_DATA_DIRS=$build/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share} \
    QT_LOGGING_RULES="parlo.delivery.info=true;parlo.atspi.info=true" "$parlo" >"$PARLO_SESSION_DIR/parlo.out" 2>&1 &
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
# extended by the variables), or into a fresh terminal when target=terminal, started and
# finished by the two commands (shell commands run with eval), speech playing in between.
target=field
dictate() {
  local start=$1 stop=$2; shift 2
  if [ "$target" = terminal ]; then
    open_terminal "$PARLO_SESSION_DIR/zenity.out" || { fail "the terminal did not take the focus"; return; }
  else
    open_field "Dictation target" "$PARLO_SESSION_DIR/zenity.out" "$@" || { fail "the text field did not take the focus"; return; }
  fi
  [ "${terminal_program:-}" = xterm ] || native_field || fail "the text field is not a native Wayland window"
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
# prepare_user: a speech model, a user past the first start (the welcome window is the
# first-run test's subject), and the speech to play.
prepare_user() {
  install_phrase_model "$build"
  settings=$XDG_CONFIG_HOME/Parlo/settings.json
  mkdir -p "$(dirname "$settings")"
  [ -s "$settings" ] || echo '{}' >"$settings"
  jq '.onboardingCompleted = true' "$settings" >"$settings.new" && mv "$settings.new" "$settings"
  espeak-ng -v en -s 150 -w "$PARLO_SESSION_DIR/speech.wav" "Hello world, this is a dictation test."
}
# dictations_by_every_path: with Parlo running and the clipboard offered, Ctrl+Alt+Space held
# on the keyboard: the text straight into the field (the clipboard untouched), then into a
# field without accessibility by the clipboard and Ctrl+V (the clipboard's types given
# back); then parlo --toggle from a shell; then into a terminal by the clipboard and
# Ctrl+Shift+V (a Ctrl+V would reach the shell as a control character).
dictations_by_every_path() {
  dictate "keys down Control_L Alt_L space" "keys up space Alt_L Control_L"
  if ! kill -0 "$owner_pid" 2>/dev/null; then
    fail "the clipboard changed although the text went straight into the field; Parlo's delivery:"
    grep -E "parlo\.(delivery|atspi)" "$PARLO_SESSION_DIR/parlo.out" >&2 || true
  fi

  step "A field without accessibility (NO_AT_BRIDGE=1): the text goes by the clipboard and Ctrl+V."
  dictate "keys down Control_L Alt_L space" "keys up space Alt_L Control_L" NO_AT_BRIDGE=1
  kill -0 "$owner_pid" 2>/dev/null && fail "the clipboard was not used for the paste"
  local types; types=$(wl-paste --list-types | sort | tr '\n' ' ')
  step "Clipboard types afterwards: $types"
  [ "$types" = "text/html text/plain;charset=utf-8 " ] || fail "the clipboard's types were not given back as they were"
  clipboard_is_previous || fail "the clipboard's previous contents were not given back"

  step "parlo --toggle from a shell, twice."
  dictate '"$parlo" --toggle || fail "parlo --toggle failed"' '"$parlo" --toggle || fail "parlo --toggle failed"'

  step "A terminal (${terminal_program:-foot}): the text goes by the clipboard and Ctrl+Shift+V."
  offer_clipboard
  target=terminal dictate "keys down Control_L Alt_L space" "keys up space Alt_L Control_L"
  kill -0 "$owner_pid" 2>/dev/null && fail "the clipboard was not used for the terminal's paste"
  clipboard_is_previous || fail "the clipboard's previous contents were not given back after the terminal's paste"

  step "An xterm on XWayland: the text goes by the primary selection and Shift+Insert."
  offer_clipboard
  printf 'selected before' | xclip -quiet -selection primary >/dev/null 2>&1 &
  pids+=($!)
  wait_until 5 sh -c '[ "$(xclip -o -selection primary)" = "selected before" ]' || fail "the primary selection was not taken"
  terminal_program=xterm target=terminal dictate "keys down Control_L Alt_L space" "keys up space Alt_L Control_L"
  [ "$(xclip -o -selection primary)" = "selected before" ] || fail "the primary selection was not given back after the xterm's paste"
  clipboard_is_previous || fail "the clipboard's previous contents were not given back after the xterm's paste"
  grep -q "Inserted" <<<"$(tray_tooltip)" || fail "Parlo does not say \"Inserted\": $(tray_tooltip)"
}
