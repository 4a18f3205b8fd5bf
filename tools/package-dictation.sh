#!/usr/bin/env bash
# package-dictation.sh DIR: one dictation with the installed Parlo (/usr/bin/parlo), for the
# package check (tools/package-check.sh): the shortcut held over a zenity field while speech
# plays into the virtual microphone; the field must then hold "Hello world.".
# DIR holds the phrase model (ggml-base.en.bin), the speech (speech.wav) and desktop-lib.sh.
# Runs inside a session of desktop-session.sh.
set -euo pipefail
dir=${1:?usage: package-dictation.sh DIR}
. "$dir/desktop-lib.sh"
step() { printf '• %s\n' "$*"; }
mkdir -p "$XDG_DATA_HOME/Parlo/Models" "$XDG_CONFIG_HOME/Parlo"
cp "$dir/ggml-base.en.bin" "$XDG_DATA_HOME/Parlo/Models/"
echo '{"onboardingCompleted": true}' >"$XDG_CONFIG_HOME/Parlo/settings.json"

parlo >"$PARLO_SESSION_DIR/parlo.out" 2>&1 &
parlo_pid=$!
trap 'kill $parlo_pid 2>/dev/null || true' EXIT
wait_until 30 tray_icon_shown || { echo "Parlo's tray icon did not appear"; cat "$PARLO_SESSION_DIR/parlo.out"; exit 1; }
step "Parlo is in the tray."
open_field "Dictation target" "$PARLO_SESSION_DIR/zenity.out" || { echo "the text field did not appear"; exit 1; }
xdotool keydown ctrl+alt+space
wait_until 5 tray_icon_hidden || { echo "the shortcut did not start a recording"; exit 1; }
step "Recording while the shortcut is held."
paplay -d vmic_sink "$dir/speech.wav"
xdotool keyup space keyup alt keyup ctrl
wait_until 5 tray_icon_shown || { echo "releasing the shortcut did not stop the recording"; exit 1; }
wait_until 120 hud_gone || { echo "the dictation did not end"; exit 1; }
close_field
text=$(cat "$PARLO_SESSION_DIR/zenity.out")
step "Text that arrived in the field: \"$text\""
[ "$text" = "Hello world." ]
