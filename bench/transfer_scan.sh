#!/usr/bin/env bash
# Times the transfer log scan of the real last10ca on ten UDLOG files, for
# each workload W1 to W4 (see bench/make_transfer_logs.cpp) and each log size
# (LOG_MIB, default "20 100" MiB per log), page cache warm:
#   credited: no resume lines, every line of every log is credited;
#   absent:   no resume line is in its log, so every log is searched in vain
#             and then credited from its first line;
#   found:    the resume lines lie near the end of each log.
# Each run is paired with `wc -l` over the same files; the ratio is the
# median of RUNS (default 7) pairs of the program's time to wc's. The peak
# memory of one more run comes from /usr/bin/time -v.
# Last, the getdents64 calls of one run on the sample board without its
# logs, counted with strace -c -f.
# The boards go to a temporary directory under /tmp, removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench}  # an existing build directory is used as it is
log_sizes=${LOG_MIB:-20 100}
workloads=${WORKLOADS:-W1 W2 W3 W4}
runs=${RUNS:-7}

"$top/scripts/need-packages.sh" cmake g++ time strace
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

run_program() {
  cp "$side/$1.dat" "$home/last10ca.dat"
  (cd "$current" && pcexpress="$home" "$program")
}

count_lines() { wc -l "${logs[@]}"; }

peak_kib() {
  cp "$side/$1.dat" "$home/last10ca.dat"
  (cd "$current" && pcexpress="$home" /usr/bin/time -v "$program" 2>&1 >/dev/null) |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

printf '%-4s %8s  %-9s %11s %11s %7s %10s\n' load "MiB/log" case "last10ca" "wc -l" ratio "peak KiB"
for workload in $workloads; do
  for log_mib in $log_sizes; do
    rm -rf "$home" "$side"
    mkdir -p "$home" "$side"
    "$build/bench/make_transfer_logs" "$home" "$side" "$log_mib" "$workload"
    logs=("$home"/UDLOG?.TXT)
    cat "${logs[@]}" >/dev/null  # into the page cache
    for case in credited absent found; do
      ratios=()
      program_times=()
      wc_times=()
      for ((i = 0; i < runs; ++i)); do
        p=$(nanoseconds run_program "$case")
        w=$(nanoseconds count_lines)
        program_times+=("$p")
        wc_times+=("$w")
        ratios+=("$(awk -v a="$p" -v b="$w" 'BEGIN { printf "%.4f\n", a / b }')")
      done
      printf '%-4s %8s  %-9s %10.3fs %10.3fs %7.2f %10s\n' "$workload" "$log_mib" "$case" \
        "$(median "${program_times[@]}" | awk '{ print $1 / 1e9 }')" \
        "$(median "${wc_times[@]}" | awk '{ print $1 / 1e9 }')" \
        "$(median "${ratios[@]}")" "$(peak_kib "$case")"
    done
  done
done
echo
echo "Targets: credited at most 2.0 x wc -l on W1 to W3 and 4.0 x on W4; absent at most 2.5 x;"
echo "found at most 1.5 x; peak at most 16384 KiB."

# A board without transfer logs: every directory of its names listed at
# most once would make at most 24 getdents64 calls.
sample="$work/sample"
"$build/tools/make_sample_host" "$sample"
rm -f "$sample"/UDLOG*.TXT
(cd "$current" && pcexpress="$sample" strace -f -c -o "$work/strace" "$program")
calls=$(awk '$NF == "getdents64" { print $4 }' "$work/strace")
echo
echo "getdents64 calls of a run on the sample board without logs: ${calls:-0} (target at most 24)"
