#!/usr/bin/env bash
# Installs every system package Parlo and its tests need on Debian 12.
# Idempotent: packages already present are left alone. Runs as root, or through sudo.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive

build_packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 libqt6svg6-dev libgl-dev
  libpulse-dev libicu-dev libsoxr-dev libsndfile1-dev libatspi2.0-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxtst-dev libxi-dev libxres-dev libxfixes-dev libxkbcommon-dev
  libwayland-dev wayland-protocols plasma-wayland-protocols
  fonts-dejavu-core
)
test_packages=(
  xvfb xauth x11-utils openbox dbus dbus-x11 libglib2.0-bin at-spi2-core
  pulseaudio pulseaudio-utils espeak-ng sox zenity xdotool xterm curl sakura xclip
  xcompmgr
  xfce4-settings
  python3-gi gir1.2-atspi-2.0
  sway xwayland x11-xserver-utils grim wl-clipboard jq
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 foot
  gnome-shell gnome-settings-daemon
)

# The packages named that are not installed yet, one a line.
not_installed() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

mapfile -t missing < <(not_installed "${build_packages[@]}" "${test_packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# whisper.cpp is not in Debian 12: take it from the unstable suite, pinned low so nothing
# else is upgraded from there, on the mirror this system already uses.
if ! pkg-config --exists whisper; then
  mirror=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    mirror=$(awk '/^URIs:/ {print $2; exit}' "$f" | grep -v -- '-security' || true)
    [ -n "$mirror" ] && break
  done
  if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1=="deb" && $0 !~ /security/ { for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
  fi
  if [ -z "$mirror" ]; then
    echo "Cannot find a Debian mirror in the apt sources; install whisper.cpp (libwhisper-dev) by hand." >&2
    exit 1
  fi
  cat > /etc/apt/sources.list.d/parlo-unstable.sources <<SRC
Types: deb
URIs: $mirror
Suites: unstable
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  cat > /etc/apt/preferences.d/parlo-unstable <<PIN
Package: *
Pin: release a=unstable
Pin-Priority: 100
PIN
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -t unstable libwhisper-dev
fi

# ggml's GPU and BLAS back-ends are plug-ins beside its CPU ones, and must come from the same
# build as libggml0: the same suite. Mesa's software Vulkan device (lavapipe) lets the tests run
# the Vulkan path without a GPU; OpenBLAS is the BLAS the plug-in is measured with.
mapfile -t missing < <(not_installed libggml0-backend-vulkan libggml0-backend-blas mesa-vulkan-drivers libopenblas0-pthread)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -t unstable libggml0-backend-vulkan libggml0-backend-blas
  apt-get install -y -qq --no-install-recommends mesa-vulkan-drivers libopenblas0-pthread
fi

# The tests' system tray: stalonetray left Debian 12, the unstable suite still has it.
if ! command -v stalonetray >/dev/null; then
  apt-get install -y -qq --no-install-recommends -t unstable stalonetray
fi
