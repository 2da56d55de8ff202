# shellcheck shell=bash
# Sourced by the scripts that run programs against the module simulator.
#
# start_simulator MODEMSIM PORT LOG starts the simulator with its link at
# PORT and its output in LOG, stops it when the script exits, and waits
# until it serves the link (10 s at most).
start_simulator() {
  local program=$1 port=$2 log=$3
  "$program" --link "$port" >"$log" &
  simulator=$!
  trap 'kill $simulator 2>/dev/null; wait $simulator 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    grep -q serving "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "$program serves no link at $port after 10 s" >&2
  return 1
}
