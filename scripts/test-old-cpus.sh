#!/usr/bin/env bash
# The x86-64 build on CPUs without AVX2, under qemu-user: Nehalem (SSSE3,
# the 16-byte path) and qemu64 (no SSSE3, the portable path). On each, the
# sample board (tools/make_sample_host) and a small board of regulars
# (bench/make_transfer_logs W5: every line names a caller, none is credited;
# its resume lines are in no log, so each log is searched in vain, then
# walked from its first line) must give the same bulletin and history file
# as the native run, and the search kernel test must pass (it prints the
# paths it ran). The runs take the real clock (faketime does not reach
# the date through qemu-x86_64), so a run across midnight may differ.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/need-packages.sh" @build qemu-user @test-programs
native="$top/build-old-cpus"
cmake -S "$top" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$native" -j8 \
  --target last10ca make_sample_host make_transfer_logs search_kernel_test >/dev/null
work="$native/old-cpus"
rm -rf "$work"
mkdir -p "$work/boards/regulars" "$work/side"
"$native/tools/make_sample_host" "$work/boards/sample" >/dev/null
"$native/bench/make_transfer_logs" "$work/boards/regulars" "$work/side" 1 W5
cp "$work/side/absent.dat" "$work/boards/regulars/last10ca.dat"

# run_board BOARD DIR COMMAND...: one run on a fresh copy of the board.
run_board() {
  local board=$1 dir=$2
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir/current"
  cp -r "$work/boards/$board" "$dir/home"
  (cd "$dir/current" && pcexpress="$dir/home" "$@" >/dev/null)
}
status=0
for cpu in Nehalem qemu64; do
  echo "qemu-x86_64 -cpu $cpu: search kernel test"
  qemu-x86_64 -cpu "$cpu" "$native/tests/search_kernel_test" >"$work/kernel-$cpu.log" 2>&1 ||
    { cat "$work/kernel-$cpu.log" >&2; status=1; }
  grep -E 'search paths|PASSED|FAILED' "$work/kernel-$cpu.log"
done
for board in sample regulars; do
  run_board "$board" "$work/native-$board" "$native/src/last10ca"
  for cpu in Nehalem qemu64; do
    run_board "$board" "$work/$cpu-$board" qemu-x86_64 -cpu "$cpu" "$native/src/last10ca"
    for file in current/LAST10CA.ANS home/last10ca.dat; do
      if cmp "$work/native-$board/$file" "$work/$cpu-$board/$file"; then
        echo "qemu-x86_64 -cpu $cpu, $board board: $file identical ($(wc -c <"$work/native-$board/$file") bytes)"
      else
        echo "qemu-x86_64 -cpu $cpu, $board board: $file DIFFERENT" >&2
        status=1
      fi
    done
  done
done
exit $status
