#!/usr/bin/env bash
# A headless desktop for the desktop-tier tests and the headless run: a session bus, the
# accessibility bus (enabled), a PulseAudio server whose default source is a virtual microphone
# "vmic" fed through the sink "vmic_sink" (paplay -d vmic_sink speech.wav), and either
# - x11 (the default): Xvfb, openbox and an XEmbed system tray (trayer, as on
#   desktops with only such a tray), or
# - sway: headless sway with XWayland, a virtual keyboard that lines written to DIR/keys
#   drive (see tools/wayland/keys.cpp) and a StatusNotifierItem host for the tray; sway's
#   debug log (DIR/sway.log) tells which layer surfaces come and go, or
# - kwin: KWin (Plasma's compositor) on a virtual output with XWayland, its global shortcuts
#   service, the desktop portal with KDE's back-end (GlobalShortcuts), a fake-input keyboard
#   driven through DIR/keys as on sway, and the same tray host, or
# - gnome: GNOME Shell (mutter) on a virtual monitor with XWayland, GNOME's media-keys daemon
#   (it runs the custom shortcuts of the keyboard settings), a keyboard driven through DIR/keys
#   over mutter's remote-desktop service, and the same tray host. It has a system bus of its
#   own: the shell looks for logind there whenever systemd's seat folder exists.
# The session bus starts no service on demand beyond the few listed below, so the system's
# desktop portal never answers in a session that did not start it.
#
#   desktop-session.sh start DIR [x11 | sway TOOLS | kwin TOOLS | gnome TOOLS]  start everything; DIR/env holds the variables
#                                      to use it; TOOLS is the build's tools folder
#   desktop-session.sh exec DIR CMD…  run CMD inside the session started in DIR
#   desktop-session.sh run DIR CMD…   start a session, run CMD in it, and stop the session
#                                     however CMD ends (at its end, on Ctrl+C, on SIGTERM)
#   desktop-session.sh stop DIR       stop everything started in DIR (by process id)
#
# Everything (runtime, config, cache, home) lives inside DIR, nothing in the user's home.
set -euo pipefail

cmd=${1:?usage: desktop-session.sh start|exec|run|stop DIR [CMD…]}
dir=${2:?usage: desktop-session.sh start|exec|run|stop DIR [CMD…]}
shift 2

# SECONDS is what the wait takes on a quiet machine; the outer bound is several times that
# (PARLO_WAIT_SCALE, default 6), so a small or busy machine fails only on a real fault.
wait_for() { # wait_for SECONDS COMMAND…: poll until COMMAND succeeds
  local deadline=$((SECONDS + $1 * ${PARLO_WAIT_SCALE:-6})); shift
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then echo "desktop-session: timed out waiting for: $*" >&2; return 1; fi
    sleep 0.05
  done
}

alive() { # a process that has exited but was not reaped yet (a zombie) counts as gone
  [ -r "/proc/$1/stat" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]
}

stop_session() {
  [ -d "$dir/pids" ] || return 0
  # Reverse start order: sound, tray, keyboard, window manager, accessibility, bus, display.
  for name in pulseaudio tray sniwatcher keys mediakeys portal kdeportal permissionstore openbox atspi kwin \
      gnomeshell dbus systembus xvfb sway; do
    local f="$dir/pids/$name"
    [ -f "$f" ] || continue
    local pid; pid=$(cat "$f")
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 100); do alive "$pid" || break; sleep 0.05; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$f"
  done
}

# A session bus that starts on demand only the services listed in $activatable_services,
# never the system's desktop portal (which would answer for a desktop the session is not);
# otherwise as the system's session bus, with its limits. With "system": the session's own
# system bus (nothing answers on it).
start_bus() {
  local type=${1:-session} address=$dir/bus pidfile=$dir/pids/dbus
  local services=$dir/dbus-services name
  [ "$type" = session ] || { address=$dir/system_bus; pidfile=$dir/pids/systembus; services=$dir/system-services; }
  mkdir -p "$services"
  for name in $activatable_services; do
    [ "$type" = session ] || break
    [ ! -f "/usr/share/dbus-1/services/$name.service" ] || cp "/usr/share/dbus-1/services/$name.service" "$services/"
  done
  cat >"$dir/$type-dbus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <keep_umask/>
  <listen>unix:path=$address</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
$(grep '<limit ' /usr/share/dbus-1/session.conf 2>/dev/null || true)
</busconfig>
CONF
  dbus-daemon --config-file="$dir/$type-dbus.conf" --fork --print-pid=3 3>"$pidfile" \
    </dev/null >"$dir/$type-dbus.log" 2>&1
  if [ "$type" = session ]; then
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$address
    bus_started=1
  else
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$address
  fi
}

case "$cmd" in
start)
  [ -f "$dir/env" ] && stop_session
  rm -rf "$dir"; mkdir -p "$dir"/{xdg,config,cache,data,home,pids}; chmod 700 "$dir/xdg" "$dir/home"
  dir=$(cd "$dir" && pwd)
  export XDG_RUNTIME_DIR=$dir/xdg XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache \
         XDG_DATA_HOME=$dir/data HOME=$dir/home
  trap 'stop_session' ERR

  kind=${1:-x11}
  # GTK's settings store, and Xfce's for its settings daemon.
  activatable_services="ca.desrt.dconf org.xfce.Xfconf"
  bus_started=
  # Every daemon gets its own log and no inherited output: CTest waits until the
  # output of a test is closed, so a daemon holding it would hang the run.
  extra_env=""
  if [ "$kind" = sway ]; then
    tools=$(cd "${2:?usage: desktop-session.sh start DIR sway TOOLS}" && pwd)
    # sway refuses to run as root: as root, it runs as an unprivileged user with a runtime
    # folder of its own, and root's clients reach it through absolute socket paths.
    sway_run=$dir/sway-run; mkdir -p "$sway_run"; chmod 700 "$sway_run"
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
      uid=$(id -u nobody 2>/dev/null || echo 65534)
      chown "$uid:$uid" "$sway_run"
      as_user=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)
    fi
    # XWayland accepts only sway's user; it lets local clients in, then tells its display.
    cat >"$dir/sway.conf" <<CONF
output HEADLESS-1 resolution 1280x800
xwayland force
focus_on_window_activation none
exec xhost +local: >/dev/null && echo \$DISPLAY >$sway_run/x-display
# A user's own bindings, which Parlo leaves alone (TestSwayShortcutsDesktop).
set \$mod Mod4
bindsym \$mod+Control+Shift+f nop user-binding
mode "resize" {
    bindsym Ctrl+Mod1+space mode default
}
CONF
    env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$sway_run" HOME="$sway_run" \
      WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
      "${as_user[@]}" sway -d -c "$dir/sway.conf" </dev/null >"$dir/sway.log" 2>&1 &
    echo $! >"$dir/pids/sway"
    wait_for 20 sh -c "ls $sway_run/sway-ipc.*.sock && ls $sway_run/wayland-? && test -s $sway_run/x-display"
    export WAYLAND_DISPLAY SWAYSOCK DISPLAY
    WAYLAND_DISPLAY=$(ls "$sway_run"/wayland-? | head -1)
    SWAYSOCK=$(ls "$sway_run"/sway-ipc.*.sock | head -1)
    DISPLAY=$(cat "$sway_run/x-display")
    wait_for 20 xprop -root -display "$DISPLAY" _NET_SUPPORTING_WM_CHECK

    # The seat has a keyboard only while a keyboard device exists: keep one for the whole session.
    mkfifo "$dir/keys"
    "$tools/parlo-wayland-keys" "$dir/keys" </dev/null >"$dir/keys.log" 2>&1 &
    echo $! >"$dir/pids/keys"
    wait_for 10 sh -c "swaymsg -t get_inputs | grep -q '\"type\": \"keyboard\"'"
    extra_env="export WAYLAND_DISPLAY=$WAYLAND_DISPLAY SWAYSOCK=$SWAYSOCK XDG_SESSION_TYPE=wayland
export PARLO_KEYS=$dir/keys GDK_BACKEND=wayland"
  elif [ "$kind" = kwin ]; then
    tools=$(cd "${2:?usage: desktop-session.sh start DIR kwin TOOLS}" && pwd)
    start_bus
    export XDG_CURRENT_DESKTOP=KDE
    # The packaged binary carries a file capability (cap_sys_resource) that a container's
    # bounding set may lack, and then cannot be run at all; a plain copy runs without it.
    cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
    # KWin runs the program given once XWayland is up: it tells the display and lets local
    # clients in, as on sway.
    cat >"$dir/kwin-ready.sh" <<READY
#!/bin/sh
xhost +local: >/dev/null && echo "\$DISPLAY" >"$dir/x-display"
READY
    chmod +x "$dir/kwin-ready.sh"
    # KWin lets a program use fake input when a desktop entry for the program's absolute path
    # asks for it (X-KDE-Wayland-Interfaces), as in a Plasma session: the session's keyboard,
    # and this build's Parlo with the entry Parlo installs.
    mkdir -p "$XDG_DATA_HOME/applications"
    printf '[Desktop Entry]\nType=Application\nName=Keyboard\nNoDisplay=true\nExec=%s\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n' \
      "$(realpath "$tools/parlo-wayland-keys")" >"$XDG_DATA_HOME/applications/parlo-wayland-keys.desktop"
    sed "s|@PARLO_EXEC@|$(realpath "$tools/../src/parlo")|" "$(dirname "$0")/../data/parlo.desktop.in" \
      >"$XDG_DATA_HOME/applications/parlo.desktop"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
      "$dir/kwin_wayland" --virtual --no-lockscreen --xwayland --socket wayland-kwin --width 1280 --height 800 \
      "$dir/kwin-ready.sh" </dev/null >"$dir/kwin.log" 2>&1 &
    echo $! >"$dir/pids/kwin"
    wait_for 30 test -s "$dir/x-display"
    export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/wayland-kwin DISPLAY
    DISPLAY=$(cat "$dir/x-display")
    wait_for 20 gdbus introspect --session -d org.kde.kglobalaccel -o /kglobalaccel

    mkfifo "$dir/keys"
    "$tools/parlo-wayland-keys" "$dir/keys" </dev/null >"$dir/keys.log" 2>&1 &
    echo $! >"$dir/pids/keys"

    # The desktop portal with KDE's back-end (a Qt 5 program, drawn on Wayland), started here
    # rather than on demand, with the session's variables.
    /usr/libexec/xdg-permission-store </dev/null >"$dir/permissionstore.log" 2>&1 &
    echo $! >"$dir/pids/permissionstore"
    QT_QPA_PLATFORM=wayland /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde \
      </dev/null >"$dir/kdeportal.log" 2>&1 &
    echo $! >"$dir/pids/kdeportal"
    wait_for 20 gdbus introspect --session -d org.freedesktop.impl.portal.desktop.kde -o /org/freedesktop/portal/desktop
    /usr/libexec/xdg-desktop-portal -r </dev/null >"$dir/portal.log" 2>&1 &
    echo $! >"$dir/pids/portal"
    wait_for 20 gdbus call --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop \
      -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.GlobalShortcuts version
    alive "$(cat "$dir/pids/keys")" || { echo "desktop-session: no keyboard: $(cat "$dir/keys.log")" >&2; false; }
    extra_env="export WAYLAND_DISPLAY=$WAYLAND_DISPLAY XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE
export PARLO_KEYS=$dir/keys GDK_BACKEND=wayland"
  elif [ "$kind" = gnome ]; then
    tools=$(cd "${2:?usage: desktop-session.sh start DIR gnome TOOLS}" && pwd)
    start_bus
    start_bus system
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
      gnome-shell --wayland --headless --virtual-monitor 1280x800 --wayland-display wayland-gnome \
      </dev/null >"$dir/gnome-shell.log" 2>&1 &
    echo $! >"$dir/pids/gnomeshell"
    wait_for 30 gdbus introspect --session -d org.gnome.Mutter.RemoteDesktop -o /org/gnome/Mutter/RemoteDesktop
    export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/wayland-gnome DISPLAY
    # mutter starts XWayland with an authority file of its own: let local clients in, as on sway.
    wait_for 30 sh -c "ps -o args= --ppid $(cat "$dir/pids/gnomeshell") | grep '^/usr/bin/Xwayland :'"
    xwayland=$(ps -o args= --ppid "$(cat "$dir/pids/gnomeshell")" | grep '^/usr/bin/Xwayland :')
    DISPLAY=$(echo "$xwayland" | awk '{print $2}')
    wait_for 20 env XAUTHORITY="$(echo "$xwayland" | sed 's/.* -auth \([^ ]*\).*/\1/')" xhost +local:

    mkfifo "$dir/keys"
    "$(dirname "$0")/gnome/remote-keys.py" "$dir/keys" </dev/null >"$dir/keys.log" 2>&1 &
    echo $! >"$dir/pids/keys"
    wait_for 10 grep -q ready "$dir/keys.log"
    # The shell starts in its overview; a user's first Escape leaves it.
    echo "tap Escape" >"$dir/keys"
    wait_for 10 sh -c "gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
      -m org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive | grep -q false"

    /usr/libexec/gsd-media-keys </dev/null >"$dir/mediakeys.log" 2>&1 &
    echo $! >"$dir/pids/mediakeys"
    wait_for 20 gdbus introspect --session -d org.gnome.SettingsDaemon.MediaKeys -o /org/gnome/SettingsDaemon/MediaKeys
    extra_env="export WAYLAND_DISPLAY=$WAYLAND_DISPLAY XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS
export PARLO_KEYS=$dir/keys GDK_BACKEND=wayland"
  else
    Xvfb -screen 0 1280x800x24 -nolisten tcp -ac -displayfd 9 9>"$dir/displayfd" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/pids/xvfb"
    wait_for 10 test -s "$dir/displayfd"
    export DISPLAY=:$(head -1 "$dir/displayfd")
    wait_for 10 xprop -root _NET_ACTIVE_WINDOW  # the server accepts clients
    extra_env="export QT_QPA_PLATFORM=xcb"
  fi

  [ -n "$bus_started" ] || start_bus

  /usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$dir/atspi.log" 2>&1 &
  echo $! >"$dir/pids/atspi"
  wait_for 10 gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress
  gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Set \
    org.a11y.Status IsEnabled '<true>' >/dev/null

  if [ "$kind" != x11 ]; then
    "$tools/parlo-sni-watcher" </dev/null >"$dir/sniwatcher.log" 2>&1 &
    echo $! >"$dir/pids/sniwatcher"
    wait_for 10 gdbus introspect --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher
  else
    openbox --sm-disable </dev/null >"$dir/openbox.log" 2>&1 &
    echo $! >"$dir/pids/openbox"
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

    # The tray at x = 1100 on the top edge: Parlo's icon is a 22 × 24 window at (1101, 1), where
    # the tests click it (tools/desktop-lib.sh).
    trayer --edge top --align left --margin 1100 --widthtype request --height 26 --SetDockType true \
      </dev/null >"$dir/tray.log" 2>&1 &
    echo $! >"$dir/pids/tray"
    wait_for 10 sh -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"'
  fi

  cat >"$dir/pulse.pa" <<PA
.fail
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-source source_name=silence rate=48000 channels=2 max_latency_msec=20 description=Silence
load-module module-virtual-source source_name=vmic master=silence uplink_sink=vmic_sink source_properties=device.description=VirtualMic
set-default-source vmic
set-default-sink vmic_sink
PA
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
  pulseaudio --daemonize=no --exit-idle-time=-1 -n -F "$dir/pulse.pa" --log-target="file:$dir/pulse.log" \
    </dev/null >>"$dir/pulse.log" 2>&1 &
  echo $! >"$dir/pids/pulseaudio"
  wait_for 10 pactl info

  cat >"$dir/env" <<ENV
export DISPLAY=$DISPLAY
export DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR XDG_CONFIG_HOME=$XDG_CONFIG_HOME XDG_CACHE_HOME=$XDG_CACHE_HOME
export XDG_DATA_HOME=$XDG_DATA_HOME HOME=$HOME
export PULSE_SERVER=$PULSE_SERVER
export PARLO_SESSION_DIR=$dir
export NO_AT_BRIDGE=0
$extra_env
ENV
  trap - ERR
  ;;
exec)
  [ -f "$dir/env" ] || { echo "desktop-session: no session in $dir (start one first)" >&2; exit 2; }
  # shellcheck disable=SC1091
  . "$dir/env"
  exec "$@"
  ;;
run)
  # CMD runs as a child, so this shell is still here to stop the session when it ends.
  child=
  finish() {
    trap '' INT TERM # stopping the session is not to be cut short by a second signal
    if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
    stop_session
  }
  trap finish EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  "$0" start "$dir"
  "$0" exec "$dir" "$@" &
  child=$!
  status=0
  wait "$child" || status=$?
  child=
  exit "$status"
  ;;
stop)
  stop_session
  ;;
*)
  echo "usage: desktop-session.sh start|exec|run|stop DIR [CMD…]" >&2; exit 2
  ;;
esac
