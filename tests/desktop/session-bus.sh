#!/usr/bin/env bash
# The test sessions' buses start none of the system's desktop portals on demand: a portal
# started there would answer Parlo and the toolkits for a desktop the session is not. (The
# KWin session starts KDE's portal itself.)
#
#   session-bus.sh TOOLS_DIR SESSION_DIR…
set -euo pipefail

session_tool=${1:?usage: session-bus.sh TOOLS_DIR SESSION_DIR…}/desktop-session.sh
shift
failures=0
for dir in "$@"; do
  names=$("$session_tool" exec "$dir" gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.ListActivatableNames)
  printf '• %s: activatable %s\n' "$(basename "$dir")" "$names"
  if [[ $names == *portal* ]]; then
    printf '✗ the bus of %s can start a portal\n' "$dir" >&2
    failures=$((failures + 1))
  fi
  owned=$("$session_tool" exec "$dir" gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.NameHasOwner org.freedesktop.portal.Desktop)
  [ "$owned" = "(false,)" ] || continue
  reply=$("$session_tool" exec "$dir" gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.StartServiceByName org.freedesktop.portal.Desktop 0 2>&1) || true
  if [[ $reply != *ServiceUnknown* ]]; then
    printf '✗ starting the portal in %s did not fail as unknown: %s\n' "$dir" "$reply" >&2
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
