#!/usr/bin/env bash
# package-check.sh DEB BUILD_DIR [RELEASE…]: the package as a user of a fresh Debian system
# meets it, on minimal roots of each release (bookworm and trixie unless named). DEB is the
# package built on this machine (make deb), for this machine's release; for another release the
# package is built the same way inside a build root of that release (a Debian package is built
# on the release it is for: Debian 13's ICU, for one, is not Debian 12's) and lands in
# BUILD_DIR/RELEASE/. Then, on each:
# `apt-get install ./parlo_….deb` with that release's packages only, `parlo --version`,
# `parlo --transcribe` on a generated model, `desktop-file-validate` on the installed entry,
# one headless dictation typed into a field by the installed Parlo, and at the end no package
# in the root from another suite and the root's release unchanged.
#
# The roots come from debootstrap on the mirror this system's apt uses, with the desktop tools
# the dictation needs; they are kept in PARLO_ROOT_CACHE (by default /var/cache/parlo/roots)
# and every check runs on a throw-away overlay of them, so each starts from the same state.
# Runs as root (chroot, mounts).
set -euo pipefail
deb=$(realpath "${1:?usage: package-check.sh DEB BUILD_DIR [RELEASE…]}")
[ -f "$deb" ] || { echo "package-check: $deb is missing; build it with \`make deb\`." >&2; exit 1; }
build=$(realpath "${2:?usage: package-check.sh DEB BUILD_DIR [RELEASE…]}")
shift 2
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
here=$(cd "$(dirname "$0")" && pwd)
cache=${PARLO_ROOT_CACHE:-/var/cache/parlo/roots}
[ "$(id -u)" = 0 ] || exec sudo -E "$0" "$deb" "$build" "${releases[@]}"

# The desktop tools of the headless dictation (tools/desktop-session.sh), and the validator.
root_tools=(xvfb xauth x11-utils openbox dbus dbus-x11 libglib2.0-bin at-spi2-core pulseaudio
  pulseaudio-utils espeak-ng zenity xdotool trayer desktop-file-utils procps)

# The mirrors this system's apt uses: the archive and its security archive.
apt_uris() {
  { awk '/^URIs:/ {for (i = 2; i <= NF; i++) print $i}' /etc/apt/sources.list.d/*.sources 2>/dev/null
    awk '$1 == "deb" {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; break}}' \
      /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null; } | awk '!seen[$0]++'
}
mirror=$(apt_uris | grep -v -- '-security' | grep -m1 debian || true)
security=$(apt_uris | grep -m1 -- 'debian-security' || true)
[ -n "$mirror" ] || { echo "package-check: no Debian mirror in this system's apt sources" >&2; exit 1; }

failures=0
fail() { printf '✗ %s: %s\n' "$release" "$*" >&2; failures=$((failures + 1)); }
step() { printf '• %s: %s\n' "$release" "$*"; }

mounts=()
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null || true; done
  mounts=()
}
trap unmount_all EXIT
mount_at() { mount "$@"; mounts+=("${@: -1}"); }
in_root() { chroot "$merged" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

# make_base NAME PACKAGE…: a minimal root of the release with the packages, kept in the cache.
make_base() {
  local base=$cache/$1
  shift
  [ -f "$base/.parlo-ready" ] && return 0
  step "making a minimal root (debootstrap) in $base"
  rm -rf "$base"
  mkdir -p "$cache"
  debootstrap --variant=minbase "$release" "$base" "$mirror" >"$base.log" 2>&1 \
    || { tail -n 20 "$base.log" >&2; return 1; }
  rm -f "$base/etc/apt/sources.list"
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$mirror" "$release" "$release"
    if [ -n "$security" ]; then
      printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$security" "$release"
    fi
  } >"$base/etc/apt/sources.list.d/debian.sources"
  # The release a root started as, to compare with afterwards.
  cp "$base/etc/os-release" "$base/.parlo-os-release"
  merged=$base
  mount_at --bind /proc "$base/proc"
  in_root apt-get update -qq
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" \
    >"$base.log" 2>&1 || { unmount_all; tail -n 20 "$base.log" >&2; return 1; }
  in_root apt-get clean
  unmount_all
  touch "$base/.parlo-ready"
}

# A phrase model and its speech, made once on this machine with the build's tools.
assets=$(mktemp -d)
trap 'unmount_all; rm -rf "$assets"' EXIT
"$build/tools/parlo-test-model" "$assets/ggml-base.en.bin" --preset base --english --phrase "Hello world." >/dev/null
espeak-ng -v en -s 150 -w "$assets/speech.wav" "Hello world, this is a dictation test."

# enter_overlay NAME: a throw-away overlay of the cached root NAME, ready to chroot into
# ($merged); downloaded packages are kept between runs.
enter_overlay() {
  run=$(mktemp -d /var/tmp/parlo-package-check.XXXXXX)
  mkdir -p "$run/upper" "$run/work" "$run/merged" "$cache/$release-archives/partial"
  merged=$run/merged
  mount_at -t overlay overlay -o "lowerdir=$cache/$1,upperdir=$run/upper,workdir=$run/work" "$merged"
  mount_at --bind /proc "$merged/proc"
  mount_at --bind /dev "$merged/dev"
  mount_at -t devpts devpts "$merged/dev/pts" -o newinstance,ptmxmode=0666
  mount_at -t tmpfs tmpfs "$merged/dev/shm"
  mount_at -t tmpfs tmpfs "$merged/tmp"
  mount_at --bind "$cache/$release-archives" "$merged/var/cache/apt/archives"
}
leave_overlay() { unmount_all; rm -rf "$run"; }

host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
root_dir=$(cd "$here/.." && pwd)
# build_in_root HOST_DEB: the package for $release, built in a build root of that release from
# this checkout; its compiler cache is kept beside the roots. Sets $deb.
build_in_root() {
  local build_deps
  build_deps=$(sed -n '/^Build-Depends:/,/^[A-Z][A-Za-z-]*:/{/^Build-Depends:/d;/^[A-Z]/d;p}' \
    "$root_dir/debian/control" | tr -d '\n' | sed 's/^ *//; s/, *$//')
  make_base "$release-build" build-essential debhelper ccache || return 1
  enter_overlay "$release-build"
  in_root env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -qq --no-install-recommends "$build_deps" \
    >"$run/build-deps.log" 2>&1 || { tail -n 20 "$run/build-deps.log" >&2; leave_overlay; return 1; }
  mkdir -p "$cache/$release-ccache" "$merged/ccache" "$merged/build/parlo"
  mount_at --bind "$cache/$release-ccache" "$merged/ccache"
  (cd "$root_dir" && { git ls-files -z -co --exclude-standard; printf '%s\0' third_party/*.tgz; } \
    | tar --null -T - -cf -) | tar -xf - -C "$merged/build/parlo"
  mkdir -p "$build/$release"
  if ! in_root env CCACHE_DIR=/ccache CCACHE_BASEDIR=/build/parlo sh -c \
      "cd /build/parlo && dpkg-buildpackage -b -us -uc -j$(nproc)" >"$build/$release/deb-build.log" 2>&1; then
    tail -n 30 "$build/$release/deb-build.log" >&2; leave_overlay; return 1
  fi
  cp "$merged/build/$(basename "$1")" "$build/$release/"
  deb=$build/$release/$(basename "$1")
  leave_overlay
}

host_deb=$deb
for release in "${releases[@]}"; do
  deb=$host_deb
  if [ "$release" != "$host_release" ]; then
    step "building the package for $release in a build root of that release"
    build_in_root "$host_deb" || { fail "the package did not build"; continue; }
    lintian --fail-on error "$deb" || fail "lintian found errors in the package for $release"
  fi
  make_base "$release" "${root_tools[@]}" || { fail "could not make the root"; continue; }
  enter_overlay "$release"

  mkdir -p "$merged/tmp/check"
  cp "$deb" "$assets/ggml-base.en.bin" "$assets/speech.wav" "$here/desktop-session.sh" "$here/desktop-lib.sh" \
    "$here/package-dictation.sh" "$merged/tmp/check/"
  step "apt-get install ./$(basename "$deb")"
  in_root apt-get update -qq
  if ! in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/check/$(basename "$deb")" \
      >"$run/install.log" 2>&1; then
    tail -n 30 "$run/install.log" >&2
    fail "the package did not install"
    leave_overlay; continue
  fi
  grep -E '^(Inst|Setting up|[0-9]+ upgraded)' "$run/install.log" | tail -n 1 || true

  version=$(in_root parlo --version 2>&1 | head -n 1)
  expected="Parlo $(dpkg-deb -f "$deb" Version)"
  [ "$version" = "$expected" ] && step "parlo --version: $version" || fail "parlo --version said \"$version\", expected \"$expected\""

  text=$(in_root parlo --transcribe /tmp/check/speech.wav --model /tmp/check/ggml-base.en.bin 2>&1) || true
  [ "$text" = "Hello world." ] && step "parlo --transcribe: $text" || fail "parlo --transcribe printed \"$text\""

  if in_root desktop-file-validate /usr/share/applications/parlo.desktop >"$run/validate.log" 2>&1; then
    step "desktop-file-validate: no complaint"
  else
    cat "$run/validate.log" >&2; fail "desktop-file-validate found faults"
  fi

  step "one headless dictation with the installed Parlo"
  if in_root /tmp/check/desktop-session.sh run /tmp/session /tmp/check/package-dictation.sh /tmp/check \
      >"$run/dictation.log" 2>&1; then
    sed "s/^/    /" "$run/dictation.log"
  else
    sed "s/^/    /" "$run/dictation.log" >&2; fail "the headless dictation failed"
  fi

  # No package from another suite: every installed version is one the release's archives offer,
  # Parlo's own excepted; the root still says it is the release it started as.
  foreign=$(in_root apt list --installed 2>/dev/null | grep -F '[installed,local]' | grep -v '^parlo/' || true)
  [ -z "$foreign" ] && step "every installed package comes from $release" || fail "packages from elsewhere: $foreign"
  cmp -s "$merged/etc/os-release" "$merged/.parlo-os-release" && step "$(. "$merged/etc/os-release"; echo "$PRETTY_NAME"), as before" \
    || fail "/etc/os-release changed"
  leave_overlay
done
exit $((failures > 0))
