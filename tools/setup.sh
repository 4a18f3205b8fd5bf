#!/usr/bin/env bash
# Installs every system package Parlo and its tests need, from the host's own release only
# (Debian 12 or 13, with their updates and security suites): no other suite is added to apt's
# sources, no pin is written, nothing installed is upgraded.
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
  # whisper.cpp's build (tools/fetch-whisper.sh, cmake/WhisperCpp.cmake): the Vulkan back-end
  glslc libvulkan-dev spirv-headers ccache
)
# The Debian package and its checks (make deb, tools/package-check.sh).
package_packages=(
  dpkg-dev debhelper fakeroot file lintian appstream desktop-file-utils debootstrap
)
test_packages=(
  xvfb xauth x11-utils openbox dbus dbus-x11 libglib2.0-bin at-spi2-core
  pulseaudio pulseaudio-utils espeak-ng sox zenity xdotool xterm curl sakura xclip
  trayer mesa-vulkan-drivers
  # the gtk3 look of the headless screenshots (QT_QPA_PLATFORMTHEME=gtk3)
  qt6-gtk-platformtheme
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

wanted=("${build_packages[@]}" "${test_packages[@]}" "${package_packages[@]}")
# Without a whisper.cpp of the system's, its pinned source release is fetched with npm, unless it
# is in third_party/ already.
root=$(cd "$(dirname "$0")/.." && pwd)
if ! pkg-config --exists 'whisper >= 1.8.3' 2>/dev/null && ! command -v npm >/dev/null \
    && ! ls "$root"/third_party/*.tgz >/dev/null 2>&1; then
  wanted+=(npm)
fi
mapfile -t missing < <(not_installed "${wanted[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}"
fi

