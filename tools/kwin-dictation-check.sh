#!/usr/bin/env bash
# The real Parlo in a headless KWin session (desktop-session.sh start DIR kwin TOOLS), end to
# end: the shortcut comes through the desktop portal's GlobalShortcuts (KDE's back-end, bound
# in KWin's global shortcuts service), held on KWin's fake-input keyboard while espeak-ng
# speech plays into the virtual microphone; the text goes straight into a native Wayland GTK
# field (the clipboard untouched), then into a field without accessibility by the clipboard
# (KWin's data control) and Ctrl+V on the fake-input keyboard, with the clipboard's previous
# types given back; then with `parlo --toggle`; then into a terminal (sakura, VTE's) by
# Ctrl+Shift+V on the fake-input keyboard, the clipboard given back. The HUD is a layer-shell surface above all
# windows at the bottom centre and the field keeps the focus, as a KWin script reports. The
# tray's tooltip says the portal delivers the shortcut, that Right Super alone cannot be had
# there, and that a combination KWin holds is unavailable, from the first start on.
#
#   kwin-dictation-check.sh BUILD_DIR
#
# Exits non-zero when a step does not behave.
set -euo pipefail

build=$(cd "${1:?usage: kwin-dictation-check.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
parlo=$build/src/parlo
[ "${XDG_CURRENT_DESKTOP:-}" = KDE ] || { echo "kwin-dictation-check: run it inside a KWin session (desktop-session.sh)" >&2; exit 2; }

. "$here/desktop-lib.sh"
. "$here/wayland-check-lib.sh"

# KWin tells the active window, and the HUD's window coming and going, to a script of the
# check's own, which prints them to KWin's log.
cat >"$PARLO_SESSION_DIR/probe.js" <<'JS'
function report(window) { print("parlo-check active " + (window ? window.pid : 0)); }
function hud(window, change) {
    if (window.resourceClass == "parlo" && window.caption == "")
        print("parlo-check hud " + change + " layer " + window.layer + " at " + window.x + " " + window.y
              + " " + window.width + " " + window.height);
}
workspace.clientActivated.connect(report);
workspace.clientAdded.connect(function (window) { hud(window, "shown"); });
workspace.clientRemoved.connect(function (window) { hud(window, "gone"); });
report(workspace.activeClient);
JS
gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.loadScript \
  "$PARLO_SESSION_DIR/probe.js" parlo-check >/dev/null
gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.start >/dev/null
probed() { grep -a "js: parlo-check $1" "$PARLO_SESSION_DIR/kwin.log" || true; }
active_pid() { probed active | tail -1 | awk '{print $NF}'; }
field_in_front() { [ "$(active_pid)" = "$field_pid" ]; }
# A wlr-layer-shell surface on the overlay layer is in KWin's unmanaged layer (10), above all
# windows; the HUD is centred at the bottom of the 1280 × 800 output.
hud_window() { [ "$(probed "hud shown" | wc -l)" -gt "$(probed "hud gone" | wc -l)" ]; }
hud_gone() { [ "$(probed "hud shown" | wc -l)" -eq "$(probed "hud gone" | wc -l)" ]; }
hud_drawn() {
  probed "hud shown" | tail -1 |
    awk '{ x = $(NF-3); y = $(NF-2); w = $(NF-1); h = $NF
           exit !($6 == 10 && w > 100 && (x + w / 2 - 640) ^ 2 < 4 && y + h > 700 && y + h <= 800) }'
}
# The field has no window on XWayland's display.
native_field() { ! xdotool search --pid "$field_pid" >/dev/null 2>&1; }

prepare_user
# foot 1.13 dies of a division by zero on KWin's virtual output (physical size -1 × -1 mm).
terminal_program=sakura

step "Parlo in KWin: Ctrl+Alt+Space through the GlobalShortcuts portal, held on the fake-input keyboard."
offer_clipboard
start_parlo
tip=$(tray_tooltip)
[[ $tip == *"Your desktop's global shortcuts service delivers the shortcut."* ]] ||
  fail "the tooltip does not say the portal delivers the shortcut: $tip"
wait_until 10 grep -q "session_handle_token\", QVariant(QString, \"parlo" "$PARLO_SESSION_DIR/kdeportal.log" ||
  fail "Parlo asked the portal for no shortcut session"
dictations_by_every_path
stop_parlo

step "Right Super alone: the portal has no such trigger, and the tooltip says so."
jq '.shortcut.data = "'"$(printf '{"keyCode":54,"modifiers":0}' | base64)"'"' "$settings" >"$settings.new"
mv "$settings.new" "$settings"
start_parlo
tip=$(tray_tooltip)
[[ $tip == *"Right Super alone can't reach Parlo on this desktop. Choose a key combination."* ]] ||
  fail "the tooltip does not say Right Super alone cannot be had: $tip"
stop_parlo

step "Ctrl+F1, which KWin holds: refused at the first start and the next, and the tooltip says so."
# Plasma 5.27's portal describes a new shortcut as bound even when KWin holds its keys (KDE's
# global shortcuts service tells the truth); from the next start on it describes it without keys.
jq '.shortcut.data = "'"$(printf '{"keyCode":122,"modifiers":4096}' | base64)"'"' "$settings" >"$settings.new"
mv "$settings.new" "$settings"
refused="Ctrl+F1 is unavailable — another app or the system is using it. Choose a different shortcut."
for start in first next; do
  start_parlo
  wait_until 10 eval '[[ $(tray_tooltip) == *"$refused"* ]]' ||
    fail "$start start: the tooltip does not say Ctrl+F1 is unavailable: $(tray_tooltip)"
  grep -q "The desktop portal did not take the shortcut CTRL+F1" "$PARLO_SESSION_DIR/parlo.out" ||
    fail "$start start: Parlo did not hear the portal's refusal"
  stop_parlo
done
[ "$(jq -r .shortcut.data "$settings" | base64 -d | jq -c .)" = '{"keyCode":122,"modifiers":4096}' ] ||
  fail "the refused shortcut did not stay the stored one"

gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.unloadScript parlo-check >/dev/null
exit $((failures > 0))
