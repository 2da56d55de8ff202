#!/usr/bin/env bash
# Builds the Debian source package and the binary packages of debian/:
# quorvel0, quorvel-dev, quorvel-tools, python3-quorvel and the debug symbol
# packages quorvel0-dbgsym and quorvel-tools-dbgsym.
#   scripts/package.sh              for this machine, in build/deb/
#   scripts/package.sh armhf        for a board (armhf, arm64 or mipsel), with
#                                   the cross compiler, in build/deb-armhf/
# The source package (.dsc, .tar.xz) is made with the host's packages. The
# tracked files of the tree (and their changes not yet committed) are copied
# into the build directory first, so that dpkg-buildpackage sees a clean
# tree and writes its packages beside it. DEB_BUILD_OPTIONS passes on
# (nocheck: without the test suite); DEB_CMAKE_EXTRA_FLAGS sets a board's
# built-in settings, for example
#   DEB_CMAKE_EXTRA_FLAGS="-DQUORVEL_PORT_PATH=/dev/ttyUSB3" scripts/package.sh arm64
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A triplet=([armhf]=arm-linux-gnueabihf [arm64]=aarch64-linux-gnu [mipsel]=mipsel-linux-gnu)
target=${1:-}
packages=(debhelper dpkg-dev fakeroot)
if [ -z "$target" ]; then
  out=build/deb
  scripts/setup.sh "${packages[@]}"
  build_args=(-us -uc)
else
  [ -n "${triplet[$target]:-}" ] || { echo "usage: $0 [armhf|arm64|mipsel]" >&2; exit 2; }
  out=build/deb-$target
  scripts/setup.sh "${packages[@]}" "g++-${triplet[$target]}"
  # The binary packages of the target's architecture. Its build dependencies
  # are the host's (the header-only libraries, the tools that run during
  # the build) and the cross compiler, which dpkg cannot check by name.
  build_args=(-us -uc -B -d -a "$target")
fi

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
source=$out/quorvel-$version
rm -rf "$out"
mkdir -p "$source"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$source"

(cd "$source" && dpkg-buildpackage "${build_args[@]}" -j"${BUILD_JOBS:-$(nproc)}" >../build.log 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "package: dpkg-buildpackage failed; $out/build.log has its whole output" >&2
  exit 1
}
for deb in "$out"/*.deb "$out"/*.ddeb; do
  [ -e "$deb" ] || continue
  echo "$deb"
  dpkg-deb --field "$deb" Package Version Architecture Multi-Arch Depends | sed 's/^/    /'
done
