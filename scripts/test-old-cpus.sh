#!/usr/bin/env bash
# The x86-64 build on CPUs without AVX2, under qemu-user: Nehalem (SSSE3,
# the 16-byte path) and qemu64 (no SSSE3, the portable path). On each, the
# sample board (scripts/compare-sample-board.sh) and a small board of
# regulars (bench/make_transfer_logs W5, whose lines all name a caller) must
# give the same bulletin and history file as the native run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/need-packages.sh" cmake make g++ qemu-user faketime
native="$top/build-x86-64"
cmake -S "$top" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$native" -j"$(nproc)" --target last10ca make_sample_host make_transfer_logs \
  >/dev/null
work="$native/old-cpus"
rm -rf "$work"
mkdir -p "$work/regulars/home" "$work/regulars/side"
"$native/bench/make_transfer_logs" "$work/regulars/home" "$work/regulars/side" 1 W5

# run_regulars DIR COMMAND...: one run on a fresh copy of the board of
# regulars, whose resume lines are in no log: each log is searched in vain,
# then walked from its first line.
run_regulars() {
  local dir=$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir/current"
  cp -r "$work/regulars/home" "$dir/home"
  cp "$work/regulars/side/absent.dat" "$dir/home/last10ca.dat"
  (cd "$dir/current" && pcexpress="$dir/home" faketime "1996-03-14 12:00:00" "$@")
}
run_regulars "$work/native" "$native/src/last10ca"
for cpu in Nehalem qemu64; do
  echo "=== qemu-x86_64 -cpu $cpu: the sample board"
  "$top/scripts/compare-sample-board.sh" "$work/$cpu-sample" "$native" "" \
    qemu-x86_64 -cpu "$cpu" "$native/src/last10ca"
  echo "=== qemu-x86_64 -cpu $cpu: a board of regulars"
  run_regulars "$work/$cpu" qemu-x86_64 -cpu "$cpu" "$native/src/last10ca"
  for file in current/LAST10CA.ANS home/last10ca.dat; do
    cmp "$work/native/$file" "$work/$cpu/$file"
    echo "identical: $file ($(wc -c <"$work/native/$file") bytes)"
  done
done
