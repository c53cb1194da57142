#!/usr/bin/env bash
# Times the DOS build's transfer log scan under DOSBox (cycles=max,
# tests/dos/dosbox.conf) on ten logs of LOG_MIB (default 2) MiB with rare
# names (workload W1 of bench/make_transfer_logs.cpp, every line credited
# from the start), against WCL.EXE, DOS's `wc -l` (tests/dos/count_lines.cpp:
# 32 KiB reads, a count of LF bytes) over the same files. Each of RUNS
# (default 5) rounds starts three DOSBox sessions in turn: one that runs
# nothing (DOSBox's own start), one that runs LAST10CA.EXE and one that runs
# WCL.EXE on each log; the start is taken off both, and the ratio is the
# median of the rounds' (scan - start) / (count - start). The bulletin must
# be the Linux build's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
log_mib=${LOG_MIB:-2}
runs=${RUNS:-5}
"$top/scripts/need-packages.sh" @build dosbox faketime bc
"$top/scripts/build-dos.sh" "$top/build-dos" >/dev/null
host="$top/build-dos-host"
cmake -S "$top" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$host" -j"$(nproc)" --target last10ca make_transfer_logs >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/last10ca-dos-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/BOARD" "$work/linux/BOARD" "$work/generated"
"$host/bench/make_transfer_logs" "$work/c/BOARD" "$work/generated" "$log_mib" W1
cp "$work/generated/credited.dat" "$work/c/BOARD/last10ca.dat"
cp "$work/c/BOARD"/* "$work/linux/BOARD/"
cp "$top/build-dos/src/dos/LAST10CA.EXE" "$top/build-dos/src/dos/WCL.EXE" "$work/c/"
date="2026-12-25 21:00:00"

# session NAME COMMANDS...: a DOSBox session of the command lines; its
# wall seconds on standard output.
session() {
  local name=$1
  shift
  {
    cat "$top/tests/dos/dosbox.conf"
    printf '[autoexec]\n@echo off\nmount c "%s"\nc:\nSET pcexpress=BOARD\n' "$work/c"
    printf '%s\n' "$@" exit
  } >"$work/$name.conf"
  local start end
  start=$(date +%s.%N)
  (cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 5 600 faketime "$date" dosbox -conf "$name.conf" >"$work/$name.log" 2>&1)
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

count=()
for node in 0 1 2 3 4 5 6 7 8 9; do count+=("WCL BOARD\\UDLOG$node.TXT >> LINES.TXT"); done
ratios=()
for ((round = 1; round <= runs; round++)); do
  rm -f "$work/c/LINES.TXT" "$work/c/LAST10CA.ANS"
  cp "$work/generated/credited.dat" "$work/c/BOARD/last10ca.dat"  # each round the same run
  empty=$(session empty "REM")
  scan=$(session scan "LAST10CA")
  lines=$(session lines "${count[@]}")
  ratios+=("$(echo "scale=3; ($scan - $empty) / ($lines - $empty)" | bc)")
  echo "round $round: start ${empty}s, LAST10CA ${scan}s, WCL ${lines}s"
done

(cd "$work/linux" && pcexpress=BOARD faketime "$date" "$host/src/last10ca")
cmp -s "$work/c/LAST10CA.ANS" "$work/linux/LAST10CA.ANS" ||
  { echo "the DOS build's bulletin differs from the Linux build's" >&2 && exit 1; }
counted=$(tr -d '\r' <"$work/c/LINES.TXT" | paste -sd+ | bc)
[ "$counted" -eq "$(cat "$work/c/BOARD"/UDLOG*.TXT | wc -l)" ] ||
  { echo "WCL.EXE counted $counted lines, wc -l $(cat "$work/c/BOARD"/UDLOG*.TXT | wc -l)" >&2 && exit 1; }
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }')
echo "ten logs of $log_mib MiB, $counted lines: LAST10CA.EXE takes ${median} times WCL.EXE (median of $runs, DOSBox's start taken off)"
