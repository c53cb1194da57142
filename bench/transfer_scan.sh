#!/usr/bin/env bash
# Times the transfer log scan of the real last10ca on ten UDLOG files of
# 100 MiB each (LOG_MIB to change), page cache warm:
#   found:  the resume lines lie near the end of each log;
#   absent: no resume line is in its log, so every log is searched in vain
#           and then credited from its first line.
# Each run is paired with `wc -l` and with `LC_ALL=C grep -c -F -i` (the ten
# callers' handles as patterns) over the same files; the medians of RUNS
# pairs are shown, and the peak memory of one more run from /usr/bin/time -v.
# The board goes to a temporary directory under /tmp, removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench}  # an existing build directory is used as it is
log_mib=${LOG_MIB:-100}
runs=${RUNS:-7}

"$top/scripts/need-packages.sh" cmake g++ time
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
  echo "$build is not a Release build; timings would mislead." >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc)" --target last10ca make_transfer_logs >"$build/bench-build.log" 2>&1 ||
  { cat "$build/bench-build.log" >&2; exit 1; }
program="$build/src/last10ca"

work=$(mktemp -d /tmp/last10ca-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
home="$work/home"
side="$work/side"
current="$work/current"
mkdir -p "$home" "$side" "$current"

echo "Writing ten logs of $log_mib MiB to $home ..."
"$build/bench/make_transfer_logs" "$home" "$side" "$log_mib"
logs=("$home"/UDLOG?.TXT)
cat "${logs[@]}" >/dev/null  # into the page cache

# Wall time of a command in seconds. The output goes to a file, not to
# /dev/null, where grep would stop at its first match.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >"$work/output" 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

run_program() {
  cp "$side/$1.dat" "$home/last10ca.dat"
  (cd "$current" && pcexpress="$home" "$program")
}

count_lines() { wc -l "${logs[@]}"; }
grep_handles() { LC_ALL=C grep -c -F -i -f "$side/handles.txt" "${logs[@]}"; }

peak_kib() {
  cp "$side/$1.dat" "$home/last10ca.dat"
  (cd "$current" && pcexpress="$home" /usr/bin/time -v "$program" 2>&1 >/dev/null) |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }

echo
printf '%-8s %10s %10s %10s %10s %10s %12s\n' case "last10ca" "wc -l" ratio "grep -ci" ratio "peak KiB"
for case in found absent; do
  program_times=()
  wc_times=()
  grep_times=()
  for ((i = 0; i < runs; ++i)); do
    program_times+=("$(seconds run_program "$case")")
    wc_times+=("$(seconds count_lines)")
    grep_times+=("$(seconds grep_handles)")
  done
  p=$(median "${program_times[@]}")
  w=$(median "${wc_times[@]}")
  g=$(median "${grep_times[@]}")
  printf '%-8s %9ss %9ss %10s %9ss %10s %12s\n' "$case" "$p" "$w" "$(ratio "$p" "$w")" "$g" \
    "$(ratio "$p" "$g")" "$(peak_kib "$case")"
done
echo
echo "Targets: found at most 1.5 x wc -l; absent at most 1.0 x grep; peak at most 16384 KiB."
