#!/usr/bin/env bash
# The real Parlo in a headless sway session (desktop-session.sh start DIR sway TOOLS), end to
# end, as a Wayland user meets it: a native Wayland GTK text field (zenity) in front, Parlo's
# icon registered with the tray host, the shortcut held on the virtual keyboard while
# espeak-ng speech plays into the virtual microphone, the text typed straight into the field
# (the clipboard untouched); the same into a field without accessibility, by the clipboard
# and the paste keystroke, with the clipboard's previous types given back; then with
# `parlo --toggle` from a shell; into a terminal (foot) by Ctrl+Shift+V with the clipboard
# given back; and with Right Super alone as the shortcut. When Parlo quits, its key bindings
# leave sway with it.
#
#   sway-dictation-check.sh BUILD_DIR
#
# Exits non-zero when a step does not behave.
set -euo pipefail

build=$(cd "${1:?usage: sway-dictation-check.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
parlo=$build/src/parlo
[ -n "${SWAYSOCK:-}" ] || { echo "sway-dictation-check: run it inside a sway session (desktop-session.sh)" >&2; exit 2; }

. "$here/desktop-lib.sh"
. "$here/wayland-check-lib.sh"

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

focused() { swaymsg -t get_tree | jq -r "first(.. | select(.focused? == true) | .$1 // empty)"; }
field_in_front() { [ "$(focused pid)" = "$field_pid" ]; }
native_field() { [ "$(focused shell)" = xdg_shell ]; }

prepare_user

step "Parlo in sway: holding Ctrl+Alt+Space on the virtual keyboard while speaking."
offer_clipboard
start_parlo
tip=$(tray_tooltip)
[[ $tip == *"sway delivers the shortcut through a key binding that Parlo adds while it runs."* ]] ||
  fail "the tooltip does not say sway delivers the shortcut: $tip"
# The tray host draws the icon itself, on a panel Parlo cannot see: a symbolic icon by name,
# which the panel draws in its own foreground colour.
icon=$(tray_item_property IconName)
[[ $icon == *"'parlo-tray-idle-symbolic'"* ]] || fail "the tray icon is not the symbolic one by name: $icon"
dictations_by_every_path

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
