#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them, side by side, over its
# corpus in fuzz/corpus/.
#   scripts/fuzz.sh                   every target for 10 minutes
#   SECONDS_EACH=10 scripts/fuzz.sh   a short run, as CI does: the first
#                                     finding fails the run
#   scripts/fuzz.sh radio gps         only these targets
#   STEPS=build | STEPS=run           only one of the two steps
# A long run goes on after a finding and keeps every one in
# build/fuzz/findings/<target>/; what it adds to a corpus goes to
# build/fuzz/corpus/<target>/ (copy a finding into fuzz/corpus/<target>/ to
# keep it as a regression case). At the end one line per target: its
# executions, its corpus and its findings.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/fuzz}
seconds=${SECONDS_EACH:-600}

targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

if [ "${STEPS:-all}" != run ]; then
  # shellcheck disable=SC2086
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF \
    -DQUORVEL_BUILD_BENCHMARKS=OFF ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$build" --target "${targets[@]/#/fuzz_}"
fi
[ "${STEPS:-all}" != build ] || exit 0

long=()
if ((seconds > 60)); then
  long=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  # The CPU time of the target and of the processes it forks.
  (/usr/bin/time -f "%U %S" -o "$build/findings/$target.cpu" \
     "$build/fuzz/fuzz_$target" "$build/corpus/$target" "fuzz/corpus/$target" \
     -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
     -artifact_prefix="$build/findings/$target/" "${long[@]}" \
     >"$build/findings/$target.log" 2>&1) &
  pids+=("$!")
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  wait "${pids[$i]}" || failed=1
  log=$build/findings/$target.log
  runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  # (time's last line; a line before it may say how the target exited)
  read -r user system < <(tail -n 1 "$build/findings/$target.cpu") || true
  corpus=$(find "$build/corpus/$target" "fuzz/corpus/$target" -type f | wc -l)
  findings=$(find "$build/findings/$target" -type f | wc -l)
  printf '%-16s %12s executions %8.0f CPU s %6d inputs %3d findings\n' "$target" "${runs:-0}" \
    "$(awk "BEGIN { print ${user:-0} + ${system:-0} }")" "$corpus" "$findings"
done
exit "$failed"
