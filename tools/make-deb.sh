#!/usr/bin/env bash
# make-deb.sh OUT_DIR: builds parlo_<version>_<arch>.deb from this checkout with the debian/
# folder (dpkg-buildpackage, as a Debian packager would), puts it in OUT_DIR and runs lintian
# on it (an error fails the build).
#
# The package is built in a copy of the checkout at a fixed place (PARLO_DEB_WORKDIR, by
# default /var/tmp/parlo-deb), so that ccache serves the unchanged whisper.cpp objects to the
# next build from any checkout on this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: make-deb.sh OUT_DIR}"
out=$(cd "$1" && pwd)
work=${PARLO_DEB_WORKDIR:-/var/tmp/parlo-deb}
mkdir -p "$work"
exec 9>"$work/.lock"
flock 9

# The source package carries the whisper.cpp release it builds (Debian builds offline).
"$root/tools/fetch-whisper.sh" --package
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
src=$work/parlo-$version
rm -rf "$src" "$work"/parlo_* "$work"/parlo-dbgsym_*
mkdir -p "$src"
(cd "$root" && { git ls-files -z -co --exclude-standard; printf '%s\0' third_party/*.tgz; } \
  | tar --null -T - -cf -) | tar -xf - -C "$src"

export CCACHE_BASEDIR=$src
(cd "$src" && dpkg-buildpackage -b -us -uc -j"$(nproc)") >"$out/deb-build.log" 2>&1 || {
  tail -n 40 "$out/deb-build.log" >&2
  echo "make-deb: the package build failed; the whole log is $out/deb-build.log" >&2
  exit 1
}
deb=parlo_${version}_${arch}.deb
cp "$work/$deb" "$out/$deb"
echo "Built $out/$deb ($(du -h "$out/$deb" | cut -f1))"
lintian --fail-on error --suppress-tags-from-file /dev/null "$out/$deb" | tee "$out/lintian.txt"
