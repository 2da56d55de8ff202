#!/usr/bin/env bash
# Builds the library with its port pointed at the module simulator, starts
# the simulator and shows the library at work through the quorvel tool:
# identity, signal and cell, an SMS sent and listed, a USSD session, a call
# placed and listed, a GPS fix and a scan of the base stations.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# The port and the lock are the demo's own, in its build directory: the
# programs of this machine that use the host's lock (/var, 213) never wait
# for the demo, nor the demo for them.
build=build/demo
mkdir -p "$build/lock"
port="$PWD/$build/ttyUSB2"
cmake -S . -B "$build" -G Ninja -DQUORVEL_PORT_PATH="$port" -DQUORVEL_LOCK_PATH="$PWD/$build/lock" \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target quorvel_cli modemsim_cli

source scripts/simulator.sh
start_simulator "$build/tools/modemsim/modemsim" "$port" "$build/modemsim.log"

# Each command as typed, then what it prints. --quiet leaves out the
# library's own trace lines, which go to standard error.
quorvel() {
  local line="\$ quorvel" arg
  for arg in "$@"; do
    if [[ $arg =~ ^[A-Za-z0-9_+./-]+$ ]]; then line+=" $arg"; else line+=" '$arg'"; fi
  done
  echo "$line"
  "$build/tools/quorvel/quorvel" --quiet "$@"
  echo
}
quorvel info
quorvel signal
quorvel cell
quorvel sms send +5511912345678 "Reunião às 10h"
quorvel sms list
quorvel ussd '*144#'
quorvel ussd 2
quorvel call dial +5511988887777
quorvel call list
quorvel call hangup
quorvel gps on
quorvel gps fix
quorvel --json gps time
quorvel scan
