#!/usr/bin/env bash
# `make run` without a display: the demo starts a headless desktop of its own and leaves no
# process of it behind, whether it runs to the end, is interrupted with Ctrl+C or terminated.
#
#   demo-cleanup.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build=$2
work=$(mktemp -d)
failures=0
fail() { printf '✗ %s\n' "$*" >&2; failures=$((failures + 1)); }

# Processes whose environment points into a session folder: everything the session started,
# and everything those started in turn.
leftovers() {
  local p env
  for p in /proc/[0-9]*; do
    env=$(tr "\\0" "\\n" 2>/dev/null <"$p/environ") || continue
    [[ $'\n'$env$'\n' == *$'\n'"XDG_RUNTIME_DIR=$1/xdg"$'\n'* ]] && echo "${p#/proc/} $(cat "$p/comm" 2>/dev/null)"
  done
  return 0
}

# run_demo NAME SIGNAL: the demo in a process group of its own, as a terminal runs it; with a
# signal, sent once the shortcut is held (the moment most is running).
run_demo() {
  local name=$1 signal=$2 session=$work/$1 out=$work/$1.out pid
  set -m
  PARLO_DEMO_SESSION=$session "$source_dir/tools/dictation-demo.sh" "$build" >"$out" 2>&1 </dev/null &
  pid=$!
  set +m
  if [ "$signal" != none ]; then
    local deadline=$((SECONDS + 120))
    until [[ $(cat "$out") == *"Holding the shortcut"* ]]; do
      kill -0 "$pid" 2>/dev/null || { fail "$name: the demo ended before the shortcut was held"; cat "$out" >&2; break; }
      [ $SECONDS -lt $deadline ] || { fail "$name: the demo never held the shortcut"; break; }
      sleep 0.1
    done
    case "$signal" in
    INT) kill -INT -- "-$pid" ;; # Ctrl+C reaches the whole foreground group
    TERM) kill -TERM "$pid" ;;
    esac
  fi
  local status=0
  wait "$pid" || status=$?
  if [ "$signal" = none ] && [ "$status" != 0 ]; then fail "$name: the demo failed ($status)"; cat "$out" >&2; fi
  if [ "$signal" != none ] && [ "$status" = 0 ]; then fail "$name: an interrupted demo reported success"; fi
  local left; left=$(leftovers "$session")
  [ -z "$left" ] || fail "$name: still running after the demo: $(echo $left)"
  # Whatever was left is stopped here, so one failure does not spoil the next case.
  for p in $(echo "$left" | awk '{print $1}'); do kill -9 "$p" 2>/dev/null || true; done
  printf '%s: exit status %s, %s process(es) left\n' "$name" "$status" "$(echo -n "$left" | grep -c . || true)"
}

run_demo to-the-end none
run_demo ctrl-c INT
run_demo terminated TERM
rm -rf "$work"
exit $((failures > 0))
