#!/usr/bin/env bash
# Line and branch coverage of each folder of src/ by the fuzz targets'
# corpora and by the tests, from clang's source-based coverage.
#
#   scripts/coverage.sh [CORPORA]
#
# CORPORA holds a folder per fuzz target, as scripts/fuzz.sh grows them
# (default build-fuzz/corpus); the seeds of fuzz/corpus/ are replayed with
# them. The fuzz targets are built as scripts/fuzz.sh builds them (their
# small read and buffer sizes included) and replay every input once; the
# tests run as scripts/test.sh runs them, without the slow suites: the
# package builds make programs of their own, and runs killed or failing at
# every call leave no profile. SOURCE names another checkout to measure instead (a
# worktree of an earlier commit, for a figure before a change), with the
# same corpora. The builds go to build-coverage/ (or $LAST10CA_COVERAGE_BUILD).
# Prints one line per folder and kind: the lines and the branches covered.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$(cd "${SOURCE:-$top}" && pwd)
corpora=$(cd "${1:-$top/build-fuzz/corpus}" && pwd)
build=${LAST10CA_COVERAGE_BUILD:-$top/build-coverage}
jobs=$(nproc)
flags="-fprofile-instr-generate -fcoverage-mapping"

"$top/scripts/need-packages.sh" cmake make clang-14 llvm-14 libfuzzer-14-dev libclang-rt-14-dev \
  @test-programs
rm -rf "$build/profiles"
mkdir -p "$build/profiles"

# --- the fuzz targets ---------------------------------------------------------
cmake -S "$source_dir/fuzz" -B "$build/fuzz" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build/fuzz" --target fuzz_targets -j"$jobs" >/dev/null
fuzz_programs=()
for program in "$build"/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  target=${program##*/fuzz_}
  fuzz_programs+=("$program")
  inputs=("$source_dir/fuzz/corpus/$target")
  [ -d "$corpora/$target" ] && inputs+=("$corpora/$target")
  LLVM_PROFILE_FILE="$build/profiles/fuzz-$target-%p.profraw" \
    ASAN_OPTIONS=detect_leaks=0 "$program" -runs=0 "${inputs[@]}" >/dev/null 2>&1
done

# --- the tests ----------------------------------------------------------------
cmake -S "$source_dir" -B "$build/tests" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DLAST10CA_WERROR=OFF >/dev/null
cmake --build "$build/tests" -j"$jobs" >/dev/null
# Runs as another user write their profiles too.
chmod 1777 "$build/profiles"
(cd "$build/tests" && LLVM_PROFILE_FILE="$build/profiles/test-%p.profraw" \
  ctest -j"$jobs" -E "$(cat "$top/scripts/slow-tests.regex")" >/dev/null) ||
  echo "coverage: some tests failed; their coverage counts all the same" >&2
test_programs=("$build/tests/src/last10ca")
for program in "$build"/tests/tests/*_test; do test_programs+=("$program"); done

# --- the report -----------------------------------------------------------------
# The TOTAL line of llvm-cov's report: lines, then branches, covered of all.
covered() {
  local profile=$1 folder=$2 first=$3
  shift 3
  local objects=()
  for program in "$@"; do objects+=(-object "$program"); done
  llvm-cov-14 report "$first" "${objects[@]}" -instr-profile="$profile" \
    "$source_dir/src/$folder" | awk '/^TOTAL/ {
      printf "lines %d of %d (%s), branches %d of %d (%s)\n",
        $8 - $9, $8, $10, $11 - $12, $11, $13 }'
}

# A run that a test stops part way leaves a profile cut short, which is
# passed over.
merge() { llvm-profdata-14 merge -sparse --failure-mode=all "${@:2}" -o "$1" 2>/dev/null; }
merge "$build/fuzz.profdata" "$build"/profiles/fuzz-*.profraw
merge "$build/tests.profdata" "$build"/profiles/test-*.profraw
for folder in $(cd "$source_dir/src" && ls -d */ | tr -d /); do
  echo "src/$folder fuzz targets: $(covered "$build/fuzz.profdata" "$folder" "${fuzz_programs[@]}")"
  echo "src/$folder tests:        $(covered "$build/tests.profdata" "$folder" "${test_programs[@]}")"
done
