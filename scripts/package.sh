#!/usr/bin/env bash
# Builds the Debian packages quorvel0, quorvel-dev and quorvel-tools.
#   scripts/package.sh              for this machine, in build/package/packages/
#   scripts/package.sh armhf        for a board (armhf, arm64 or mipsel), in
#                                   build/package-armhf/packages/
# CMAKE_ARGS adds settings, for example the board's port and lock:
#   CMAKE_ARGS="-DQUORVEL_PORT_PATH=/dev/ttyUSB3" scripts/package.sh arm64
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A triplet=([armhf]=arm-linux-gnueabihf [arm64]=aarch64-linux-gnu [mipsel]=mipsel-linux-gnu)
target=${1:-}
args=(-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF
  -DQUORVEL_BUILD_BENCHMARKS=OFF)
if [ -z "$target" ]; then
  scripts/setup.sh
  build=build/package
else
  [ -n "${triplet[$target]:-}" ] || { echo "usage: $0 [armhf|arm64|mipsel]" >&2; exit 2; }
  scripts/setup.sh "g++-${triplet[$target]}"
  build=build/package-$target
  # Debian keeps each architecture's libraries in their own directory.
  args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$target.cmake"
    -DCMAKE_INSTALL_LIBDIR="lib/${triplet[$target]}")
fi

# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja "${args[@]}" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
for deb in "$build"/packages/*.deb; do
  echo "$deb"
  dpkg-deb --field "$deb" Package Version Architecture Depends | sed 's/^/    /'
done
