#!/usr/bin/env bash
# Builds the fuzz targets (clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds, starting from
# the seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]      (default: 60 seconds, all targets)
#
# Targets: caller_log daily_totals history number_value transfer_logs run explain.
# The build, the grown corpus and any finding (crash-*, leak-*, timeout-*
# inputs) go to build-fuzz/ (or $LAST10CA_FUZZ_BUILD). Prints one line per
# target with its executions and findings; exits 1 when any target found
# something. A finding is replayed with: build-fuzz/fuzz_<target> <file>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(caller_log daily_totals history number_value transfer_logs run explain)
build=${LAST10CA_FUZZ_BUILD:-$top/build-fuzz}
jobs=$(nproc)

"$top/scripts/need-packages.sh" cmake make clang-14 libfuzzer-14-dev libclang-rt-14-dev
cmake -S "$top/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target fuzz_targets -j"$jobs" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/$target.log"
  mkdir -p "$corpus" "$findings"
  # New inputs go to the first directory; the seeds in the repository stay
  # as they are.
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict="$top/fuzz/last10ca.dict" -artifact_prefix="$findings/" \
    "$corpus" "$top/fuzz/corpus/$target" >"$log" 2>&1 &
  pid=$!
  code=0
  wait $pid || code=$?
  # A target that aborted on a finding leaves its scratch directories.
  rm -rf /dev/shm/last10ca-fuzz-"$pid"-* "${TMPDIR:-/tmp}"/last10ca-fuzz-"$pid"-*
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  echo "fuzz_$target: ${runs:-0} executions in at most ${seconds}s, findings: $found (exit $code)"
  if [ "$code" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    grep -E '^(finding:|SUMMARY|==[0-9]+==ERROR)' "$log" | head -5 || true
    echo "  log: $log; inputs: $findings/"
  fi
done
exit $status
