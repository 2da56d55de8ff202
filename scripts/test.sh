#!/usr/bin/env bash
# Builds the library, its tools and tests, and runs the tests.
#   scripts/test.sh                 build/test with g++
#   BUILD=dir CMAKE_ARGS="..." scripts/test.sh   another configuration
#   scripts/test.sh build | test    only one of the two steps
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${1:-all}
build=${BUILD:-build/test}

if [ "$steps" != test ]; then
  scripts/setup.sh
  # shellcheck disable=SC2086
  cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$build"
fi
if [ "$steps" != build ]; then
  # The tests mostly wait on the simulator's pseudo-terminal, so they run
  # side by side regardless of the number of cores.
  ctest --test-dir "$build" -j "${JOBS:-8}" --output-on-failure --timeout 180
fi
