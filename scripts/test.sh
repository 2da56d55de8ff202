#!/usr/bin/env bash
# Builds the library, its tools and tests, and runs the tests.
#   scripts/test.sh                 build/test with g++
#   BUILD=dir CMAKE_ARGS="..." scripts/test.sh   another configuration
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${BUILD:-build/test}
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
# The tests mostly wait on the simulator's pseudo-terminal, so they run
# side by side regardless of the number of cores.
ctest --test-dir "$build" -j "${JOBS:-8}" --output-on-failure --timeout 180
