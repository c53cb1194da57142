#!/usr/bin/env bash
# Times the transfer log scan of the real last10ca on ten UDLOG files, for
# each workload W1 to W5 (see bench/make_transfer_logs.cpp), each log size
# (LOG_MIB, default "20 100" MiB per log) and each search path this CPU has
# (chosen with LAST10CA_SIMD: 256, 128, none), page cache warm:
#   credited: no resume lines, every line of every log is credited;
#   absent:   no resume line is in its log, so every log is searched in vain
#             and then credited from its first line;
#   found:    the resume lines lie near the end of each log.
# Each run is paired with `wc -l` over the same files; the ratio is the
# median of RUNS (default 15) pairs of the program's time to wc's (with 5,
# single cases moved by up to a quarter between runs on a shared machine).
# The peak memory of one more run comes from /usr/bin/time -v. The same is timed for
# a reference build of an earlier commit (REFERENCE, default 589cb9b, the
# code before the scan took its present form; "before") on the same path,
# and every path's bulletin and history file must be byte for byte the
# reference's.
# Last, the getdents64 calls of one run on the sample board without its
# logs, counted with strace -c -f.
# The boards go to a temporary directory under /tmp, removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build-bench}")  # an existing build directory is used as it is
log_sizes=${LOG_MIB:-20 100}
workloads=${WORKLOADS:-W1 W2 W3 W4 W5}
runs=${RUNS:-15}
reference=${REFERENCE:-589cb9b}

"$top/scripts/need-packages.sh" cmake g++ time strace git
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
  echo "$build is not a Release build; timings would mislead." >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc)" --target last10ca make_transfer_logs make_sample_host \
  >"$build/bench-build.log" 2>&1 || { cat "$build/bench-build.log" >&2; exit 1; }
program="$build/src/last10ca"

# The reference: the sources of that commit, built the same way beside ours.
reference_source="$top/build-reference/source-$reference"
reference_build="$top/build-reference/build-$reference"
if [ ! -x "$reference_build/src/last10ca" ]; then
  rm -rf "$reference_source"
  mkdir -p "$reference_source"
  git -C "$top" archive "$reference" | tar -x -C "$reference_source"
  cmake -S "$reference_source" -B "$reference_build" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$reference_build" -j"$(nproc)" --target last10ca \
    >"$reference_build/bench-build.log" 2>&1 ||
    { cat "$reference_build/bench-build.log" >&2; exit 1; }
fi
reference_program="$reference_build/src/last10ca"

# The paths this CPU has, widest first.
paths=(none)
if [ "$(uname -m)" = x86_64 ]; then
  grep -qw ssse3 /proc/cpuinfo && paths=(128 "${paths[@]}")
  grep -qw avx2 /proc/cpuinfo && paths=(256 "${paths[@]}")
elif grep -qiwE 'neon|asimd' /proc/cpuinfo; then
  paths=(128 "${paths[@]}")
fi
[ -z "${SIMD_PATHS:-}" ] || read -r -a paths <<<"$SIMD_PATHS"

work=$(mktemp -d /tmp/last10ca-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
home="$work/home"
side="$work/side"
current="$work/current"
mkdir -p "$current"

# Wall time of a command in nanoseconds.
nanoseconds() {
  local start end
  start=$(date +%s%N)
  "$@" >"$work/output" 2>&1
  end=$(date +%s%N)
  echo $((end - start))
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The history file of CASE put into place, before a run (and outside its time).
place_history() { cp "$side/$1.dat" "$home/last10ca.dat"; }

# run_program CASE SIMD BINARY
run_program() {
  (cd "$current" && LAST10CA_SIMD=$2 pcexpress="$home" "$3")
}

count_lines() { wc -l "${logs[@]}"; }

peak_kib() {
  place_history "$1"
  (cd "$current" && LAST10CA_SIMD=$2 pcexpress="$home" /usr/bin/time -v "$3" 2>&1 >/dev/null) |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

# Median ratio and time of RUNS pairs: prints "ratio seconds wc-seconds".
time_pairs() {
  local ratios=() program_times=() wc_times=() p w i
  for ((i = 0; i < runs; ++i)); do
    place_history "$1"
    p=$(nanoseconds run_program "$@")
    w=$(nanoseconds count_lines)
    program_times+=("$p")
    wc_times+=("$w")
    ratios+=("$(awk -v a="$p" -v b="$w" 'BEGIN { printf "%.4f\n", a / b }')")
  done
  echo "$(median "${ratios[@]}") $(median "${program_times[@]}" | awk '{ print $1 / 1e9 }')" \
    "$(median "${wc_times[@]}" | awk '{ print $1 / 1e9 }')"
}

# The bulletin and history file of one run, kept under the name given.
keep_output() {
  cat "$current/LAST10CA.ANS" "$home/last10ca.dat" >"$work/$1"
}

failures=0
printf '%-4s %7s  %-9s %-5s %9s %9s %7s %10s %7s %10s  %s\n' load "MiB/log" case path \
  last10ca "wc -l" ratio "peak KiB" before "peak KiB" output
for workload in $workloads; do
  for log_mib in $log_sizes; do
    rm -rf "$home" "$side"
    mkdir -p "$home" "$side"
    "$build/bench/make_transfer_logs" "$home" "$side" "$log_mib" "$workload"
    logs=("$home"/UDLOG?.TXT)
    cat "${logs[@]}" >/dev/null  # into the page cache
    for case in credited absent found; do
      place_history "$case"
      run_program "$case" "" "$reference_program" >/dev/null
      keep_output reference
      for path in "${paths[@]}"; do
        # The reference on the same path (a build without the paths takes its only one).
        read -r before_ratio _ _ <<<"$(time_pairs "$case" "$path" "$reference_program")"
        before_peak=$(peak_kib "$case" "$path" "$reference_program")
        place_history "$case"
        run_program "$case" "$path" "$program" >/dev/null
        keep_output ours
        same=same
        cmp -s "$work/reference" "$work/ours" || { same=DIFFERENT; failures=$((failures + 1)); }
        read -r ratio seconds wc_seconds <<<"$(time_pairs "$case" "$path" "$program")"
        printf '%-4s %7s  %-9s %-5s %8.3fs %8.3fs %7.2f %10s %7.2f %10s  %s\n' "$workload" \
          "$log_mib" "$case" "$path" "$seconds" "$wc_seconds" "$ratio" \
          "$(peak_kib "$case" "$path" "$program")" "$before_ratio" "$before_peak" "$same"
      done
    done
  done
done
echo
echo "Targets (AVX2, 256): credited at most 1.5 x wc -l on W1 to W3, W4 at most 2.0 x, W5 at most"
echo "3.0 x; absent at most 2.0 x; found at most 1.2 x. 128: at most 2.5 x on W1 to W3, 4.0 x on W5."
echo "none: at most 3.0 x on W1 (rare handles), no slower than before elsewhere. Peak at most 16384 KiB."
echo "\"before\" is the reference build $reference on the same path."

# A board without transfer logs: every directory of its names listed at
# most once would make at most 24 getdents64 calls.
sample="$work/sample"
"$build/tools/make_sample_host" "$sample"
rm -f "$sample"/UDLOG*.TXT
(cd "$current" && pcexpress="$sample" strace -f -c -o "$work/strace" "$program")
calls=$(awk '$NF == "getdents64" { print $4 }' "$work/strace")
echo
echo "getdents64 calls of a run on the sample board without logs: ${calls:-0} (target at most 24)"
if [ "$failures" -ne 0 ]; then
  echo "$failures runs wrote other bytes than the reference build" >&2
  exit 1
fi
