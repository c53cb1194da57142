#!/usr/bin/env bash
# The DOS build under DOSBox (Debian's dosbox, headless): builds it
# (scripts/build-dos.sh, into build-dos/: ARITH.EXE, and LAST10CA.EXE, whose
# runs under DOSBox are not tested yet), checks each program (no
# coprocessor instruction, at most 256 KB asked of DOS), and runs ARITH.EXE,
# whose report of soft-float and decimal conversions must be the host's
# (tests/dos/arithmetic_report.cpp built natively into build-dos-host/), and
# whose errorlevel must be 0.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/need-packages.sh" @build dosbox binutils @test-programs
build="$top/build-dos"
"$top/scripts/build-dos.sh" "$build" >/dev/null
host="$top/build-dos-host"
cmake -S "$top" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$host" -j"$(nproc)" --target arithmetic_report >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/last10ca-dos.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "DOS build: $*" >&2
  failures=$((failures + 1))
}

# dos_run DRIVE COMMANDS...: runs the DOS command lines on a C: drive of the
# host directory DRIVE, in DOSBox (tests/dos/dosbox.conf), bounded to five
# minutes.
dos_run() {
  local drive=$1
  shift
  {
    cat "$top/tests/dos/dosbox.conf"
    printf '[autoexec]\n@echo off\nmount c "%s"\nc:\n' "$drive"
    printf '%s\n' "$@" exit
  } >"$work/dosbox.conf"
  (cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 5 300 dosbox -conf dosbox.conf >"$work/dosbox.log" 2>&1) ||
    fail "DOSBox ended with status $? (log: $(tail -n 3 "$work/dosbox.log" | tr '\n' ' '))"
}

# --- the checks on each program ------------------------------------------------
for exe in "$build"/src/dos/*.EXE; do
  name=$(basename "$exe")
  map="${exe%.EXE}.map"
  # Every code segment: .text, and .textb and .textc where the code takes more.
  text_size=0
  for size in $(awk '$1 ~ /^\.text[bc]?$/ && $2 ~ /^0x/ { print $3 }' "$map"); do
    text_size=$((text_size + size))
  done
  [ "$text_size" -gt 0 ] || text_size=
  [ -n "$text_size" ] || { fail "$name: no .text in $map"; continue; }
  # The code as the processor runs it, 16-bit segments with 32-bit operands.
  objdump -D -b binary -m i386 -M i8086 --start-address=0x20 \
    --stop-address=$((0x20 + text_size)) "$exe" >"$work/$name.dis"
  if grep -P '^\s*[0-9a-f]+:\t([0-9a-f]{2} )+\s*\tf(?!s\b)[a-z]' "$work/$name.dis" | head -n 3 |
    grep -q .; then
    fail "$name holds coprocessor instructions: $(grep -P '\tf(?!s\b)[a-z]' "$work/$name.dis" | head -n 1)"
  fi
  # What DOS gives it: the image past the header, and the paragraphs asked for.
  read -r last_page pages header_paragraphs extra <<<"$(od -An -tu2 -j2 -N10 "$exe" | awk '{ print $1, $2, $4, $5 }')"
  image=$(((pages - (last_page != 0)) * 512 + last_page - header_paragraphs * 16))
  asked=$((image + extra * 16))
  [ "$asked" -le $((256 * 1024)) ] || fail "$name asks DOS for $asked bytes, more than 256 KB"
  echo "$name: $((text_size)) bytes of code, $asked bytes asked of DOS, no coprocessor instruction"
done

# --- the arithmetic report -------------------------------------------------------
mkdir "$work/c"
cp "$build/src/dos/ARITH.EXE" "$work/c/"
dos_run "$work/c" "ARITH > ARITH.TXT" "IF ERRORLEVEL 1 ECHO 1 > EXIT.TXT"
"$host/tests/arithmetic_report" >"$work/host.txt"
if ! cmp -s "$work/c/ARITH.TXT" "$work/host.txt"; then
  fail "ARITH.EXE's report differs from the host's:"
  diff "$work/host.txt" "$work/c/ARITH.TXT" >&2 || true
fi
[ ! -s "$work/c/EXIT.TXT" ] || fail "ARITH.EXE ended with an errorlevel of 1 or more"

if [ "$failures" -ne 0 ]; then
  echo "DOS build: $failures problems" >&2
  exit 1
fi
echo "DOS build: ARITH.EXE under DOSBox gives the host's $(wc -l <"$work/host.txt") hashes of soft-float and decimal results"
