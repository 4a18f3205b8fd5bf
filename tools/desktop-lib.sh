# Shell helpers for scripts that drive Parlo in the headless desktop (sourced, not run).
# The callers run with pipefail: never end a pipe in `grep -q`, whose early exit would make
# the writer die of SIGPIPE and the whole check fail now and then. Match on captured text.

# SECONDS is what the wait takes on a quiet machine; the outer bound is several times that
# (PARLO_WAIT_SCALE, default 6), so a small or busy machine fails only on a real fault.
wait_until() { # wait_until SECONDS COMMAND…: poll until COMMAND succeeds
  local deadline=$((SECONDS + $1 * ${PARLO_WAIT_SCALE:-6})); shift
  until "$@" >/dev/null 2>&1; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.05; done
}
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }
# Parlo's tray icon is the 24 × 24 window it embeds in the tray.
tray_icon_shown() { [[ $(xwininfo -root -tree) == *'"Parlo": ("parlo" "Parlo")  22x24'* ]]; }
tray_icon_hidden() { ! tray_icon_shown; }
active_pid() { xprop -id "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')" _NET_WM_PID 2>/dev/null | awk '{print $NF}'; }
hud_window() { # the viewable Parlo window that is not the tray icon
  local w
  for w in $(xdotool search --onlyvisible --class parlo 2>/dev/null); do
    [[ $(xwininfo -id "$w") == *'Width: 22'$'\n'* ]] || { echo "$w"; return 0; }
  done
  return 1
}
hud_gone() { ! hud_window; }
tray_menu_open() { # a pop-up (override-redirect) Parlo window other than the docked icon
  local w info
  for w in $(xdotool search --onlyvisible --class parlo 2>/dev/null); do
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    [[ $info == *'Override Redirect State: yes'* && $info != *'Width: 22'$'\n'* ]] && return 0
  done
  return 1
}
# open_tray_menu: a click on the tray icon (trayer's first place), then the menu on screen,
# ready for keys; a key pressed before it is there would go to another window.
open_tray_menu() { xdotool mousemove 1112 12 click 1; wait_until 5 tray_menu_open; }
# open_field TITLE OUTPUT: a zenity text field in front; sets field_pid and field (its window).
open_field() {
  zenity --entry --title "$1" --text "Dictate here:" >"$2" 2>/dev/null &
  field_pid=$!
  wait_until 15 xdotool search --onlyvisible --name "$1" || return 1
  field=$(xdotool search --onlyvisible --name "$1" | head -1)
  xdotool windowactivate --sync "$field"
}
# close_field: presses Return in the field; zenity then prints what it holds.
close_field() {
  xdotool windowactivate --sync "$field"
  xdotool key Return
  wait "$field_pid" || true
}
# install_phrase_model BUILD_DIR: the user's active model when one is installed, otherwise a
# generated one that always hears "Hello world."; says which.
install_phrase_model() {
  local models=$XDG_DATA_HOME/Parlo/Models
  mkdir -p "$models"
  if ls "$models"/ggml-*.bin >/dev/null 2>&1; then
    step "Using the speech model installed in $models."
  else
    step "No speech model is installed here: generating one that always hears \"Hello world.\" (base size)."
    "$1/tools/parlo-test-model" "$models/ggml-base.en.bin" --preset base --english --phrase "Hello world." >/dev/null
  fi
}
