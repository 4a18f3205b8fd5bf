#!/usr/bin/env bash
# Quitting Parlo right after a paste keeps the user's clipboard: Parlo serves the content it
# gave back, and on quit hands it to the desktop's clipboard manager (Xfce's xfsettingsd).
# A real dictation is pasted into a Qt window that is off the accessibility bus (so Parlo has
# to paste through the clipboard), Parlo is quit from its tray menu, and every format the user
# had copied, a 1 MiB binary one included, is still on the clipboard byte for byte.
#
#   clipboard-manager.sh BUILD_DIR
#
# Runs in a headless session of its own (tools/desktop-session.sh), so the manager's other
# settings helpers never reach the session the other desktop tests share.
set -euo pipefail
build=$(cd "${1:?usage: clipboard-manager.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
if [ -z "${PARLO_SESSION_DIR:-}" ]; then
  exec "$tools/desktop-session.sh" run "$build/clipboard-manager-session" "$0" "$@"
fi
. "$tools/desktop-lib.sh"

parlo=$build/src/parlo
field_app=$build/tests/delivery/parlo_test_field
work=$PARLO_SESSION_DIR/clipboard-manager
rm -rf "$work"; mkdir -p "$work"
step() { printf '• %s\n' "$*"; }
failures=0
fail() { printf '✗ %s\n' "$*" >&2; failures=$((failures + 1)); }
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

clip() { xclip -o -selection clipboard -t "$1" 2>/dev/null; }
clipboard_is() { [ "$(clip text/plain)" = "$1" ]; } # clipboard_is TEXT
# same_formats: every format the user copied is on the clipboard, byte for byte.
same_formats() {
  local name
  for name in text/plain text/html application/x-parlo-test; do
    cmp -s <(clip "$name") "$work/${name//\//_}" || { echo "$name differs" >&2; return 1; }
  done
}

step "Starting the clipboard manager (xfsettingsd)."
xfsettingsd --disable-wm-check </dev/null >"$work/xfsettingsd.log" 2>&1 &
pids+=($!)
# A Qt application that quits while owning the clipboard hands it over: once a probe's text
# outlives the probe, the manager is there.
probe() {
  printf 'copy text/plain %s\nquit\n' "$(printf probe | base64 -w0)" | "$field_app" >/dev/null 2>&1
  clipboard_is probe
}
wait_until 20 probe || { fail "the clipboard manager does not keep what a quitting application hands over"; exit 1; }

step "Without the hand-over the manager keeps nothing: a killed owner's clipboard is gone."
printf 'not handed over' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
owner=$!; pids+=("$owner")
wait_until 5 clipboard_is "not handed over" || fail "xclip did not take the clipboard"
kill -9 "$owner"; wait "$owner" 2>/dev/null || true
wait_until 5 sh -c '! xclip -o -selection clipboard' || fail "the manager kept a clipboard nobody handed over"

step "The user copies text, rich text and a 1 MiB format of an application's own."
printf 'copied before' >"$work/text_plain"
printf '<i>copied</i> before' >"$work/text_html"
head -c 1048576 /dev/urandom >"$work/application_x-parlo-test"
mkfifo "$work/field.in"
"$field_app" --no-accessibility <"$work/field.in" >"$work/field.out" 2>&1 &
field_pid=$!; pids+=("$field_pid")
exec 5>"$work/field.in"
wait_until 10 grep -q '^ready ' "$work/field.out" || { fail "the target window did not appear"; exit 1; }
field=$(awk '/^ready / {print $2; exit}' "$work/field.out")
printf 'copy text/plain %s text/html %s application/x-parlo-test %s\n' "$(base64 -w0 "$work/text_plain")" \
  "$(base64 -w0 "$work/text_html")" "$(base64 -w0 "$work/application_x-parlo-test")" >&5
wait_until 10 grep -q '^copied' "$work/field.out" || fail "the target window did not copy"
wait_until 10 same_formats || fail "the copied formats are not on the clipboard"

install_phrase_model "$build"
espeak-ng -v en -s 150 -w "$work/speech.wav" "Hello world, this is a dictation test."
echo '{"onboardingCompleted": true}' >"$work/settings.json"
mkdir -p "$XDG_CONFIG_HOME/Parlo"; cp "$work/settings.json" "$XDG_CONFIG_HOME/Parlo/settings.json"

step "Starting Parlo and dictating into the window."
"$parlo" >"$work/parlo.out" 2>&1 &
parlo_pid=$!; pids+=("$parlo_pid")
wait_until 20 tray_icon_shown || { fail "Parlo's tray icon did not appear"; cat "$work/parlo.out" >&2; exit 1; }
xdotool windowactivate --sync "$field"
xdotool keydown ctrl+alt+space
wait_until 5 tray_icon_hidden || fail "the shortcut did not start a recording"
paplay -d vmic_sink "$work/speech.wav"
xdotool keyup space keyup alt keyup ctrl
arrived() { [[ $(awk '/^text / {t = $2} END {print t}' "$work/field.out" | base64 -d) == *"Hello world."* ]]; }
wait_until 120 arrived || fail "the dictation did not arrive in the window"
wait_until 5 same_formats || fail "the user's clipboard was not given back after the paste"

step "The user's application goes away (killed: it can hand nothing over), then Parlo is quit."
kill -9 "$field_pid"; wait "$field_pid" 2>/dev/null || true
exec 5>&-
open_tray_menu || fail "the tray menu did not open"
xdotool key Up Return # "Quit Parlo", the menu's last entry
exited() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; } # a zombie has exited
if wait_until 15 exited "$parlo_pid"; then
  status=0; wait "$parlo_pid" || status=$?
  [ "$status" = 0 ] || { fail "Parlo did not quit cleanly (exit status $status)"; tail -n 30 "$work/parlo.out" >&2; }
else
  fail "Parlo did not quit from its tray menu"
fi

step "The clipboard still holds what the user had copied."
same_formats || fail "the user's clipboard did not outlive Parlo"
[ "$(clip TARGETS | sort | uniq -d)" = "" ] || fail "the clipboard lists a target twice"
[ "$failures" = 0 ] || cat "$work/xfsettingsd.log" >&2
exit $((failures > 0))
