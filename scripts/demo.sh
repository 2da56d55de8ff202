#!/usr/bin/env bash
# Builds the library with its port pointed at the module simulator, starts
# the simulator and runs the demo program against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build/demo
mkdir -p "$build"
port="$PWD/$build/ttyUSB2"
cmake -S . -B "$build" -G Ninja -DQUORVEL_PORT_PATH="$port" \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target quorvel_demo modemsim_cli

"$build/tools/modemsim/modemsim" --link "$port" > "$build/modemsim.log" &
simulator=$!
trap 'kill $simulator 2>/dev/null; wait $simulator 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q serving "$build/modemsim.log" 2>/dev/null && break
  sleep 0.1
done

"$build/quorvel_demo" "$build/ati-reply.txt"
echo
echo "reply file of the passthrough ($build/ati-reply.txt):"
cat "$build/ati-reply.txt"
