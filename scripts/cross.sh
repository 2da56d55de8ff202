#!/usr/bin/env bash
# Builds the library, the simulator and the tests for an embedded processor
# with Debian's cross compiler and runs the tests under qemu-user, against
# the simulator on a pseudo-terminal as on the host.
#   scripts/cross.sh armhf          one target (armhf, arm64 or mipsel)
#   scripts/cross.sh all            all three, one after the other
#   STEPS=build | test scripts/cross.sh armhf   only one of the two steps
# Each target builds in build/cross/<target>/, a Release build with warnings
# as errors; its GoogleTest is built for the target from Debian's googletest
# sources in build/cross/<target>/googletest/. At the end, the stripped size
# of each target's library and the libraries it needs are printed
# (scripts/footprint.sh, which fails when it needs more than the C runtime).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A triplet=([armhf]=arm-linux-gnueabihf [arm64]=aarch64-linux-gnu [mipsel]=mipsel-linux-gnu)

targets=("$@")
[ ${#targets[@]} -gt 0 ] || { echo "usage: $0 armhf|arm64|mipsel|all ..." >&2; exit 2; }
[ "${targets[*]}" != all ] || targets=(armhf arm64 mipsel)
compilers=()
for target in "${targets[@]}"; do
  [ -n "${triplet[$target]:-}" ] || { echo "unknown target: $target" >&2; exit 2; }
  compilers+=("g++-${triplet[$target]}")
done
steps=${STEPS:-all}
[ "$steps" = test ] || scripts/setup.sh "${compilers[@]}"

jobs=${BUILD_JOBS:-$(nproc)}
footprints=()
failed=0
for target in "${targets[@]}"; do
  echo "== $target (${triplet[$target]}), tests under qemu-user"
  build=build/cross/$target
  toolchain=$PWD/cmake/toolchains/$target.cmake
  gtest=$PWD/$build/googletest
  if [ "$steps" = test ]; then
    ctest --test-dir "$build" -j "${JOBS:-8}" --output-on-failure --timeout 180
    continue
  fi
  if [ ! -e "$gtest/prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest/prefix" >/dev/null
    cmake --build "$gtest/build" -j "$jobs" >/dev/null
    cmake --install "$gtest/build" >/dev/null
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DGTest_DIR="$gtest/prefix/lib/cmake/GTest" -DQUORVEL_WERROR=ON \
    -DQUORVEL_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
  [ "$steps" = build ] || ctest --test-dir "$build" -j "${JOBS:-8}" --output-on-failure --timeout 180
  footprints+=("$(scripts/footprint.sh "$build" "$target")") || failed=1
done

if [ "$steps" != test ]; then
  echo "== the library: stripped size and what it needs"
  printf '  %s\n' "${footprints[@]}"
fi
exit "$failed"
