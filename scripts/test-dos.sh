#!/usr/bin/env bash
# The DOS build under DOSBox (Debian's dosbox, headless): builds it
# (scripts/build-dos.sh, into build-dos/), checks each program (no
# coprocessor instruction, at most 256 KB asked of DOS), and runs them:
# - ARITH.EXE, whose report of soft-float and decimal conversions must be
#   the host's (tests/dos/arithmetic_report.cpp built natively into
#   build-dos-host/), and whose errorlevel must be 0;
# - LAST10CA.EXE beside the Linux build of the same sources (also in
#   build-dos-host/), on the same boards and dates: the sample board over
#   four days, generated boards of every workload of bench/, an empty board
#   and a damaged one, an unset pcexpress and a missing home directory.
#   Every file that either writes must be byte for byte the other's, the
#   errorlevel the Linux exit code, and the line that a failed run leaves
#   on the DOS screen the Linux build's standard error.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/need-packages.sh" @build dosbox binutils unzip mtools dosfstools @test-programs
build="$top/build-dos"
"$top/scripts/build-dos.sh" "$build" >/dev/null
host="$top/build-dos-host"
cmake -S "$top" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$host" -j"$(nproc)" --target arithmetic_report last10ca make_sample_host \
  make_transfer_logs >/dev/null
linux="$host/src/last10ca"

work=$(mktemp -d "${TMPDIR:-/tmp}/last10ca-dos.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "DOS build: $*" >&2
  failures=$((failures + 1))
}

# dos_run DRIVE COMMANDS...: runs the DOS command lines on a C: drive of the
# host directory DRIVE, in DOSBox (tests/dos/dosbox.conf), bounded to five
# minutes; on the date and time DOS_DATE ("2026-12-25 12:00:00") where set.
dos_run() {
  local drive=$1
  shift
  {
    cat "$top/tests/dos/dosbox.conf"
    printf '[autoexec]\n@echo off\nmount c "%s"\nc:\n' "$drive"
    printf '%s\n' "$@" exit
  } >"$work/dosbox.conf"
  local clock=()
  [ -z "${DOS_DATE:-}" ] || clock=(faketime "$DOS_DATE")
  (cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 5 300 "${clock[@]}" dosbox -conf dosbox.conf >"$work/dosbox.log" 2>&1) ||
    fail "DOSBox ended with status $? (log: $(tail -n 3 "$work/dosbox.log" | tr '\n' ' '))"
}

# --- the checks on each program ------------------------------------------------
for exe in "$build"/src/dos/*.EXE; do
  name=$(basename "$exe")
  map="${exe%.EXE}.map"
  # Every code segment: .text, and .textb and .textc where the code takes more;
  # the map's lines of output sections begin at the line's start, those of
  # what went into them after a blank.
  text_size=0
  for size in $(awk '/^\.text[bc]?[ \t]/ && $2 ~ /^0x/ { print $3 }' "$map"); do
    text_size=$((text_size + size))
  done
  [ "$text_size" -gt 0 ] || text_size=
  [ -n "$text_size" ] || { fail "$name: no .text in $map"; continue; }
  # The code as the processor runs it, 16-bit segments with 32-bit operands.
  objdump -D -b binary -m i386 -M i8086 --start-address=0x20 \
    --stop-address=$((0x20 + text_size)) "$exe" >"$work/$name.dis"
  coprocessor='^\s*[0-9a-f]+:\t([0-9a-f]{2} )+\s*\tf(?!s\b)[a-z]'
  if grep -qP "$coprocessor" "$work/$name.dis"; then
    fail "$name holds coprocessor instructions: $(grep -P "$coprocessor" "$work/$name.dis" | head -n 1)"
  fi
  # What DOS gives it: the image past the header, and the paragraphs asked for.
  read -r last_page pages header_paragraphs extra <<<"$(od -An -tu2 -j2 -N10 "$exe" | awk '{ print $1, $2, $4, $5 }')"
  image=$(((pages - (last_page != 0)) * 512 + last_page - header_paragraphs * 16))
  most=$(od -An -tu2 -j12 -N2 "$exe" | tr -d ' ')
  asked=$((image + extra * 16))
  whole=$((image + most * 16))
  [ "$asked" -le $((256 * 1024)) ] || fail "$name asks DOS for $asked bytes, more than 256 KB"
  [ "$whole" -le $((256 * 1024)) ] || fail "$name takes $whole bytes of DOS, more than 256 KB"
  if [ "$name" = LAST10CA.EXE ]; then
    exe_start_bytes=$asked
    exe_whole_bytes=$whole
    # The start needs little beyond the image: the data segment comes later.
    [ "$asked" -le $((image + 4096)) ] ||
      fail "$name asks DOS for $asked bytes to start, more than its image and 4 KB"
  fi
  echo "$name: $((text_size)) bytes of code, $asked bytes asked of DOS to start, $whole with its data segment, no coprocessor instruction"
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

echo "DOS build: ARITH.EXE under DOSBox gives the host's $(wc -l <"$work/host.txt") hashes of soft-float and decimal results"

# --- LAST10CA.EXE beside the Linux build ---------------------------------------
# Each case is a directory under $work/cases: NAME/dos is the DOS drive C:
# (LAST10CA.EXE and the board in BOARD), NAME/linux the Linux build's
# current directory with the same board. pcexpress is "BOARD" for both, a
# name relative to the current directory, so that every text is the same.
nasm -f bin -o "$work/SCREEN.COM" "$top/tests/dos/screen_dump.asm"
cases="$work/cases"
mkdir -p "$cases"

# new_case NAME: the two directories, each with an empty BOARD.
new_case() {
  mkdir -p "$cases/$1/dos/BOARD" "$cases/$1/linux/BOARD"
  cp "$build/src/dos/LAST10CA.EXE" "$work/SCREEN.COM" "$cases/$1/dos/"
}

# board_file NAME FILE [SOURCE]: FILE (from SOURCE, or empty) in both boards.
board_file() {
  if [ -n "${3:-}" ]; then
    cp "$3" "$cases/$1/dos/BOARD/$2"
    cp "$3" "$cases/$1/linux/BOARD/$2"
  else
    : >"$cases/$1/dos/BOARD/$2"
    : >"$cases/$1/linux/BOARD/$2"
  fi
}

# run_both NAME DATE [PCEXPRESS]: one run of each build on the date; the DOS
# errorlevel goes to ERROR.TXT, its screen to SCREEN.BIN, the Linux exit
# code and standard error beside its directory. PCEXPRESS "-" leaves it
# unset.
run_both() {
  local name=$1 date=$2 home=${3:-BOARD}
  local set_home="SET pcexpress=$home"
  [ "$home" != - ] || set_home="SET pcexpress="
  DOS_DATE="$date" dos_run "$cases/$name/dos" CLS "$set_home" "${dos_lines[@]}"
  run_linux "$@"
}
# The DOS lines of a run: the program, its errorlevel, its screen.
dos_lines=("LAST10CA > OUT.TXT" "IF ERRORLEVEL 2 ECHO 2 > ERROR.TXT"
  "IF ERRORLEVEL 1 ECHO 1 >> ERROR.TXT" SCREEN)

# run_linux NAME DATE [PCEXPRESS]: the Linux build's half of run_both.
run_linux() {
  local name=$1 date=$2 home=${3:-BOARD}
  local status=0 environment=("pcexpress=$home")
  [ "$home" != - ] || environment=(-u pcexpress)
  (cd "$cases/$name/linux" && env "${environment[@]}" faketime "$date" "$linux" \
    >/dev/null 2>"../linux.err") || status=$?
  echo "$status" >"$cases/$name/linux.status"
}

# The text of the DOS screen, its 25 rows of 80 columns one after another
# (a line longer than a row goes on in the next).
screen_text() {
  od -An -v -tu1 -w2 -N4000 "$1" | awk '
    { text = text sprintf("%c", ($1 >= 32 && $1 < 127) ? $1 : 32) }
    END { print text }'
}

# compare NAME WHAT: every file of both directories, names matched without
# regard to case (DOS shows them upper-cased), must be the same; the DOS
# errorlevel must be the Linux exit code; a failing run's line on the DOS
# screen must be the Linux build's standard error.
compare() {
  local name=$1 what=$2 dos="$cases/$1/dos" linux="$cases/$1/linux"
  local ours=(LAST10CA.EXE SCREEN.COM SCREEN.BIN OUT.TXT ERROR.TXT)
  local file found
  while IFS= read -r file; do
    case " ${ours[*]} " in *" ${file#./} "*) continue ;; esac
    found=$(cd "$linux" && find . -type f -ipath "$file" | head -n 1)
    if [ -z "$found" ]; then
      fail "$what: the DOS build wrote $file, the Linux build did not"
    elif ! cmp -s "$dos/$file" "$linux/$found"; then
      fail "$what: $file differs from the Linux build's ($(cmp "$dos/$file" "$linux/$found" 2>&1 | head -n 1))"
    fi
  done < <(cd "$dos" && find . -type f)
  local count_dos count_linux
  count_dos=$(cd "$dos" && find . -type f | grep -vcE '^\./(LAST10CA\.EXE|SCREEN\.(COM|BIN)|OUT\.TXT|ERROR\.TXT)$' || true)
  count_linux=$(cd "$linux" && find . -type f | wc -l)
  [ "$count_dos" -eq "$count_linux" ] ||
    fail "$what: the DOS build left $count_dos files, the Linux build $count_linux"
  local level=0 status
  [ ! -f "$dos/ERROR.TXT" ] || level=$(tr -dc '12' <"$dos/ERROR.TXT" | head -c 1)
  status=$(cat "$cases/$name/linux.status")
  [ "${level:-0}" = "$status" ] ||
    fail "$what: errorlevel ${level:-0}, the Linux build's exit code $status"
  if [ "$status" != 0 ]; then
    # The line, then blanks to the end of its last row.
    local said
    said=$(cat "$cases/$name/linux.err")
    screen_text "$dos/SCREEN.BIN" | grep -qF "$said " ||
      fail "$what: the DOS screen does not show the Linux build's \"$said\" (it shows \"$(screen_text "$dos/SCREEN.BIN" | tr -s ' ')\")"
  fi
}

checked=0
# The sample board, four days: a first run, one more the same day, the next
# day (the day rolls over) and three days later.
new_case sample
"$host/tools/make_sample_host" "$cases/sample/dos/BOARD" >/dev/null
"$host/tools/make_sample_host" "$cases/sample/linux/BOARD" >/dev/null
for date in "2026-12-25 09:00:00" "2026-12-25 17:30:00" "2026-12-26 08:00:00" \
  "2026-12-29 23:00:00"; do
  run_both sample "$date"
  compare sample "the sample board on $date"
  checked=$((checked + 1))
done

# Generated boards: every workload of bench/make_transfer_logs.cpp with
# each of its history files, logs of 64 KiB.
for workload in W1 W2 W3 W4 W5; do
  mkdir -p "$work/generated/$workload"
  mkdir -p "$work/generated/$workload/board"
  "$host/bench/make_transfer_logs" "$work/generated/$workload/board" \
    "$work/generated/$workload" 0.0625 "$workload"
  for history in credited found absent; do
    name="$workload-$history"
    new_case "$name"
    for file in "$work/generated/$workload/board"/*; do
      board_file "$name" "$(basename "$file")" "$file"
    done
    board_file "$name" last10ca.dat "$work/generated/$workload/$history.dat"
    run_both "$name" "2026-12-25 21:00:00"
    compare "$name" "generated board $workload, history $history"
    checked=$((checked + 1))
  done
done

# An empty board: the missing files are created empty, the placeholder rows
# shown.
new_case empty
run_both empty "2026-12-25 12:00:00"
compare empty "an empty board"
# A caller log and a statistics file of random bytes.
new_case damaged
head -c 6200 /dev/urandom >"$work/lastcall.bin"
head -c 300 /dev/urandom >"$work/bbs.bin"
board_file damaged LASTCALL.DAT "$work/lastcall.bin"
board_file damaged BBS.DAT "$work/bbs.bin"
run_both damaged "2026-12-25 12:00:00"
compare damaged "a board of random bytes"
# No pcexpress, and one naming no directory: both fail with the same line.
new_case unset
run_both unset "2026-12-25 12:00:00" -
compare unset "pcexpress unset"
new_case nowhere
run_both nowhere "2026-12-25 12:00:00" NOWHERE
compare nowhere "pcexpress naming no directory"
checked=$((checked + 4))

# Texts that need more memory than the DOS build has: the last lines of the
# generated board W3, each credited, with a file name that makes it 32,670
# bytes long, so that the ten rows' lines need 320 KB. The Linux build
# credits them; the DOS build ends with "Out of memory" and changes no file.
new_case memory
for file in "$work/generated/W3/board"/*; do
  board_file memory "$(basename "$file")" "$file"
done
board_file memory last10ca.dat "$work/generated/W3/credited.dat"
padding=$(head -c 32600 /dev/zero | tr '\0' X)
for side in dos linux; do
  for log in "$cases/memory/$side/BOARD"/UDLOG?.TXT; do
    tail -n 3 "$log" | awk -v padding="$padding" '{ sub(/ conf:/, padding " conf:"); print }' >"$log.new"
    mv "$log.new" "$log"
  done
  printf 'the bulletin before\r\n' >"$cases/memory/$side/LAST10CA.ANS"
done
run_both memory "2026-12-25 21:00:00"
said=$(screen_text "$cases/memory/dos/SCREEN.BIN" | tr -s ' ')
[ "$(cat "$cases/memory/linux.status")" = 0 ] ||
  fail "out of memory: the Linux build failed on the board of long lines ($(cat "$cases/memory/linux.err"))"
[ "$(tr -d '\r\n ' <"$cases/memory/dos/ERROR.TXT")" = 1 ] && [[ $said == *"last10ca: Out of memory"* ]] ||
  fail "out of memory: errorlevel $(tr -d '\r\n' <"$cases/memory/dos/ERROR.TXT"), the screen shows \"$said\""
cmp -s "$cases/memory/dos/LAST10CA.ANS" <(printf 'the bulletin before\r\n') &&
  cmp -s "$cases/memory/dos/BOARD/last10ca.dat" "$work/generated/W3/credited.dat" ||
  fail "out of memory: the DOS build changed the bulletin or the history file"
left=$(cd "$cases/memory/dos" && find . -type f ! -name LAST10CA.ANS ! -name 'UDLOG?.TXT' \
  ! -name LASTCALL.DAT ! -name BBS.DAT ! -name last10ca.dat ! -name LAST10CA.EXE ! -name 'SCREEN.*' \
  ! -name OUT.TXT ! -name ERROR.TXT -printf '%P ')
[ -z "$left" ] || fail "out of memory: the DOS build left $left"
checked=$((checked + 1))

# Too little memory for the data segment: DOS starts the program (its
# header asks only for what the start needs), which ends with "Out of
# memory" and errorlevel 1 before it touches a file. LOADFIX holds all but
# the middle of what the start needs and what the whole run needs.
new_case small
"$host/tools/make_sample_host" "$cases/small/dos/BOARD" >/dev/null
printf 'the bulletin before\r\n' >"$cases/small/dos/LAST10CA.ANS"
(cd "$cases/small/dos" && find . -type f -exec md5sum {} + | sort -k2) >"$work/small.before"
dos_run "$cases/small/dos" "MEM > MEM.TXT"
free_kb=$(sed -n 's/^ *\([0-9]*\) Kb free conventional.*/\1/p' "$cases/small/dos/MEM.TXT")
rm "$cases/small/dos/MEM.TXT"
held_kb=$((free_kb - (exe_start_bytes + exe_whole_bytes) / 2 / 1024))
DOS_DATE="2026-12-25 12:00:00" dos_run "$cases/small/dos" CLS "SET pcexpress=BOARD" \
  "LOADFIX -$held_kb" "${dos_lines[@]}"
said=$(screen_text "$cases/small/dos/SCREEN.BIN" | tr -s ' ')
[ "$(tr -d '\r\n ' <"$cases/small/dos/ERROR.TXT" 2>/dev/null)" = 1 ] &&
  [[ $said == *"last10ca: Out of memory"* ]] ||
  fail "too little memory ($free_kb KB free, $held_kb held): errorlevel $(cat "$cases/small/dos/ERROR.TXT" 2>/dev/null), the screen shows \"$said\""
rm -f "$cases/small/dos"/{ERROR.TXT,OUT.TXT,SCREEN.BIN}
(cd "$cases/small/dos" && find . -type f -exec md5sum {} + | sort -k2) >"$work/small.after"
cmp -s "$work/small.before" "$work/small.after" ||
  fail "too little memory: the files changed ($(diff "$work/small.before" "$work/small.after" | tr '\n' ' '))"
checked=$((checked + 1))

# A read-only bulletin. DOSBox shows no host file as read-only, so this
# board stands on a floppy image (mtools writes it), where DOSBox keeps the
# attributes of a FAT directory: the run ends naming the bulletin, which
# keeps its bytes and its attribute, and writes no history file, as the
# Linux build does with a bulletin that nobody may write.
new_case readonly
"$host/tools/make_sample_host" "$cases/readonly/dos/BOARD" >/dev/null
"$host/tools/make_sample_host" "$cases/readonly/linux/BOARD" >/dev/null
for side in dos linux; do
  printf 'the bulletin before\r\n' >"$cases/readonly/$side/LAST10CA.ANS"
done
chmod a-w "$cases/readonly/linux/LAST10CA.ANS"
floppy="$work/readonly.img"
export MTOOLS_SKIP_CHECK=1
mkfs.fat -C "$floppy" 1440 >/dev/null
mcopy -s -i "$floppy" "$cases/readonly/dos"/* ::/
mattrib -i "$floppy" +r ::/LAST10CA.ANS
rm -rf "$cases/readonly/dos"/*
DOS_DATE="2026-12-25 12:00:00" dos_run "$cases/readonly/dos" "imgmount a \"$floppy\" -t floppy" A: \
  CLS "SET pcexpress=BOARD" "${dos_lines[@]}"
mcopy -s -n -i "$floppy" '::/*' "$cases/readonly/dos/"
chmod -R u+w "$cases/readonly/dos"
run_linux readonly "2026-12-25 12:00:00"
compare readonly "a read-only bulletin on a FAT floppy"
grep -q 'LAST10CA.ANS (read-only)' "$cases/readonly/linux.err" ||
  fail "a read-only bulletin: the Linux build said \"$(cat "$cases/readonly/linux.err")\""
mattrib -i "$floppy" ::/LAST10CA.ANS | grep -q '^ *A* *R ' ||
  fail "a read-only bulletin: it lost its attribute ($(mattrib -i "$floppy" ::/LAST10CA.ANS))"
checked=$((checked + 1))

# --- a run cut at each of its DOS calls ---------------------------------------
# LAST10FT.EXE, the test build of the DOS calls (platform-dos.cpp), ends the
# program at its Nth DOS call as a reset would. From one state each time
# (the sample board after a run the day before), a run is cut at each call
# in turn, and a whole run follows. After the cut, each of the bulletin and
# the history file is the old one or the new one, or the new one waits
# under its ~A! or ~D! name; after the next run both are as after one whole
# run or, where the new history had been saved or was waiting, as after
# two; no file of a replace and no batch file is left.
cut="$work/cut"
mkdir -p "$cut/dos/BOARD" "$cut/dos/SAVE" "$cut/ref"
"$host/tools/make_sample_host" "$cut/dos/BOARD" >/dev/null
(cd "$cut/dos" && pcexpress=BOARD faketime "2026-12-24 20:00:00" "$linux")
cp "$cut/dos/BOARD/last10ca.dat" "$cut/dos/SAVE/LAST10CA.DAT"
cp "$cut/dos/LAST10CA.ANS" "$cut/dos/SAVE/BULLETIN.ANS"
rm "$cut/dos/BOARD/last10ca.dat" "$cut/dos/LAST10CA.ANS"
# The references: one whole run from that state, and one more after it.
cp -r "$cut/dos/BOARD" "$cut/ref/BOARD"
cp "$cut/dos/SAVE/LAST10CA.DAT" "$cut/ref/BOARD/last10ca.dat"
cp "$cut/dos/SAVE/BULLETIN.ANS" "$cut/ref/LAST10CA.ANS"
for step in 1 2; do
  (cd "$cut/ref" && pcexpress=BOARD faketime "2026-12-25 21:00:00" "$linux")
  cp "$cut/ref/LAST10CA.ANS" "$cut/ans$step"
  cp "$cut/ref/BOARD/last10ca.dat" "$cut/dat$step"
done
cp "$build/src/dos/LAST10FT.EXE" "$cut/dos/"
most_calls=400
# The DOS batch lines that put the state before the run back, and that keep
# the files a run leaves in the directory R\DIR.
restore_state() {
  printf 'IF EXIST LAST10CA.* DEL LAST10CA.*\r\nIF EXIST BOARD\\LAST10CA.* DEL BOARD\\LAST10CA.*\r\n'
  printf 'IF EXIST PCEPATH.BAT DEL PCEPATH.BAT\r\n'
  printf 'COPY SAVE\\LAST10CA.DAT BOARD > NUL\r\nCOPY SAVE\\BULLETIN.ANS LAST10CA.ANS > NUL\r\n'
}
keep_state() {
  printf 'IF EXIST LAST10CA.* COPY LAST10CA.* R\\%s > NUL\r\n' "$1"
  printf 'IF EXIST BOARD\\LAST10CA.* COPY BOARD\\LAST10CA.* R\\%s > NUL\r\n' "$1"
  printf 'IF EXIST PCEPATH.BAT COPY PCEPATH.BAT R\\%s > NUL\r\n' "$1"
}
{
  printf 'MD R\r\n'
  for ((n = 1; n <= most_calls; n++)); do
    restore_state
    printf 'SET LAST10CA_CUT_AT=%d\r\nLAST10FT > NUL\r\nIF ERRORLEVEL 3 ECHO %d >> R\\CUT.TXT\r\n' "$n" "$n"
    printf 'SET LAST10CA_CUT_AT=\r\nMD R\\%d\r\nMD R\\%d\\A\r\n' "$n" "$n"
    keep_state "$n"
    printf 'LAST10FT > NUL\r\nIF ERRORLEVEL 1 ECHO %d >> R\\FAILED.TXT\r\n' "$n"
    keep_state "$n\\A"
  done
} >"$cut/dos/CUTS.BAT"
DOS_DATE="2026-12-25 21:00:00" dos_run "$cut/dos" "SET pcexpress=BOARD" "CALL CUTS.BAT"

# same FILE REFERENCE: whether the file exists and holds the reference.
same() { [ -f "$1" ] && cmp -s "$1" "$2"; }
cuts=0
while read -r n; do
  n=$(printf '%s' "$n" | tr -d '\r ')
  [ -n "$n" ] || continue
  cuts=$((cuts + 1))
  at="$cut/dos/R/$n"
  # Right after the cut.
  if ! same "$at/LAST10CA.ANS" "$cut/dos/SAVE/BULLETIN.ANS" && ! same "$at/LAST10CA.ANS" "$cut/ans1" &&
    ! { [ ! -f "$at/LAST10CA.ANS" ] && same "$at/LAST10CA.~A!" "$cut/ans1"; }; then
    fail "cut at DOS call $n: the bulletin is neither the old nor the new one"
  fi
  waiting_history=0
  if same "$at/LAST10CA.~D!" "$cut/dat1" && [ ! -f "$at/LAST10CA.DAT" ]; then
    waiting_history=1
  elif ! same "$at/LAST10CA.DAT" "$cut/dos/SAVE/LAST10CA.DAT" && ! same "$at/LAST10CA.DAT" "$cut/dat1"; then
    fail "cut at DOS call $n: the history file is neither the old nor the new one"
  fi
  # After the next run.
  step=1
  if [ "$waiting_history" = 1 ] || same "$at/LAST10CA.DAT" "$cut/dat1"; then step=2; fi
  same "$at/A/LAST10CA.ANS" "$cut/ans$step" ||
    fail "cut at DOS call $n: after the next run the bulletin is not as after $step whole runs"
  same "$at/A/LAST10CA.DAT" "$cut/dat$step" ||
    fail "cut at DOS call $n: after the next run the history file is not as after $step whole runs"
  left=$(cd "$at/A" && find . -type f ! -name LAST10CA.ANS ! -name LAST10CA.DAT -printf '%P ')
  [ -z "$left" ] || fail "cut at DOS call $n: after the next run $left is left"
done <"$cut/dos/R/CUT.TXT"
[ ! -s "$cut/dos/R/FAILED.TXT" ] ||
  fail "the run after a cut failed, after the cuts at $(tr -d '\r' <"$cut/dos/R/FAILED.TXT" | tr '\n' ' ')"
[ "$cuts" -gt 50 ] && [ "$cuts" -lt "$most_calls" ] ||
  fail "$cuts cuts: a run should make more than 50 DOS calls, and fewer than $most_calls"
echo "DOS build: a run cut at each of its $cuts DOS calls left each file old or new, and the next run mended it"

# --- a DOS call that fails --------------------------------------------------------
# The same runs with each DOS call in turn failing (LAST10CA_FAIL_AT) with
# "disk full" (39): the run ends with errorlevel 0 or 1, and leaves each file
# old or new, no temporary file and no batch file, but for the one whose
# deletion was the call that failed (LAST10FT.EXE tells which function
# failed). Where the failure struck the last step of a replace, the old
# file is gone and the new one waits under its ~A! or ~D! name, which the
# next run puts in place.
{
  for ((n = 1; n <= cuts; n++)); do
    restore_state
    printf 'MD R\\F%d\r\nSET LAST10CA_FAIL_AT=%d\r\nLAST10FT > R\\F%d\\CALL.TXT\r\n' "$n" "$n" "$n"
    printf 'IF ERRORLEVEL 2 ECHO %d >> R\\ERROR.TXT\r\n' "$n"
    printf 'SET LAST10CA_FAIL_AT=\r\n'
    keep_state "F$n"
  done
} >"$cut/dos/FAILS.BAT"
DOS_DATE="2026-12-25 21:00:00" dos_run "$cut/dos" "SET pcexpress=BOARD" "SET LAST10CA_FAIL_CODE=39" \
  "CALL FAILS.BAT"
for ((n = 1; n <= cuts; n++)); do
  at="$cut/dos/R/F$n"
  for kind in ANS:BULLETIN.ANS:ans1:A DAT:LAST10CA.DAT:dat1:D; do
    IFS=: read -r extension old new letter <<<"$kind"
    file="$at/LAST10CA.$extension"
    if ! same "$file" "$cut/dos/SAVE/$old" && ! same "$file" "$cut/$new" &&
      ! { [ ! -f "$file" ] && same "$at/LAST10CA.~$letter!" "$cut/$new"; }; then
      fail "DOS call $n failing: LAST10CA.$extension is neither the old nor the new one"
    fi
  done
  left=$(cd "$at" && find . -type f ! -name LAST10CA.ANS ! -name LAST10CA.DAT ! -name 'LAST10CA.~?!' \
    ! -name CALL.TXT -printf '%P ')
  # A file whose deletion failed stays: a temporary file (the next run
  # removes it), the batch file (the next run replaces it) or the turn's
  # file (the next run uses it and removes it).
  if grep -q '^failed 41h' "$at/CALL.TXT" &&
    [[ $left =~ ^((LAST10CA\.~[AD][0-9A-Z]|PCEPATH\.BAT|LAST10CA\.LCK)\ )+$ ]]; then
    left=""
  fi
  [ -z "$left" ] || fail "DOS call $n failing ($(tr -d '\r' <"$at/CALL.TXT")): $left is left"
done
[ ! -s "$cut/dos/R/ERROR.TXT" ] ||
  fail "a failing DOS call ended the run with errorlevel 2 or more, at $(tr -d '\r' <"$cut/dos/R/ERROR.TXT" | tr '\n' ' ')"
echo "DOS build: a run with each of its $cuts DOS calls failing left each file old or new and no temporary file"

# --- a turn held by another run --------------------------------------------------
# DOSBox has no SHARE: its lock call (5Ch) fails as DOS without SHARE fails
# it, and a run goes on without its turn. With one of the first calls
# failing with "lock violation" (33), as where another run holds the turn,
# the run waits and asks again, then goes on as a whole run.
{
  printf 'SET LAST10CA_TRACE=1\r\n'
  for ((n = 1; n <= 12; n++)); do
    restore_state
    printf 'MD R\\H%d\r\nSET LAST10CA_FAIL_AT=%d\r\nLAST10FT > R\\H%d\\CALL.TXT\r\n' "$n" "$n" "$n"
    printf 'IF ERRORLEVEL 1 ECHO 1 > R\\H%d\\ERROR.TXT\r\nSET LAST10CA_FAIL_AT=\r\n' "$n"
    keep_state "H$n"
  done
} >"$cut/dos/HELD.BAT"
DOS_DATE="2026-12-25 21:00:00" dos_run "$cut/dos" "SET pcexpress=BOARD" "SET LAST10CA_FAIL_CODE=33" \
  "CALL HELD.BAT"
held=0
locks_failed=0
for ((n = 1; n <= 12; n++)); do
  at="$cut/dos/R/H$n"
  grep -q '^failed 5Ch' "$at/CALL.TXT" || continue
  held=$((held + 1))
  left=$(cd "$at" && find . -type f ! -name LAST10CA.ANS ! -name LAST10CA.DAT ! -name CALL.TXT \
    ! -name ERROR.TXT -printf '%P ')
  if [ -s "$at/ERROR.TXT" ] || ! same "$at/LAST10CA.ANS" "$cut/ans1" ||
    ! same "$at/LAST10CA.DAT" "$cut/dat1" || [ -n "$left" ]; then
    fail "a run whose lock call $n failed as held did not go on as a whole run (left: $left)"
  fi
  # Where the lock itself failed, it asked again: a lock call follows.
  if grep -q "^call $n 5Ch AX=5C00 " "$at/CALL.TXT"; then
    locks_failed=$((locks_failed + 1))
    tr -d '\r' <"$at/CALL.TXT" | sed -n '/^failed 5Ch/,$p' | grep -q '^call [0-9]* 5Ch AX=5C00 ' ||
      fail "a run whose lock call $n failed as held did not ask for the lock again"
  fi
done
# The lock, and the unlock as the turn is given back.
[ "$held" -ge 1 ] && [ "$locks_failed" -ge 1 ] ||
  fail "none of the first 12 DOS calls asked for the turn's lock"
echo "DOS build: a run whose turn another run held waited, asked again and went on as a whole run"

# --- the calls of a whole run, and a file held open under SHARE ------------------
# LAST10FT.EXE tells each DOS call of a whole run (LAST10CA_TRACE). The
# turn's lock covers the lock file's first byte. A door or a viewer that
# holds the old bulletin or history file open makes DOS with SHARE refuse a
# step of its replace with a sharing violation (32): each rename and each
# removal of the two replaces fails so once, in turn, and the run waits for
# the file, takes the step again and ends as a whole run.
# The batch file of the second session stands in the directory already, so
# that both runs list the same entries and number their calls alike.
{
  restore_state
  printf 'SET LAST10CA_TRACE=1\r\nLAST10FT > R\\TRACE.TXT\r\nSET LAST10CA_TRACE=\r\n'
} >"$cut/dos/TRACE.BAT"
: >"$cut/dos/SHARED.BAT"
DOS_DATE="2026-12-25 21:00:00" dos_run "$cut/dos" "SET pcexpress=BOARD" "CALL TRACE.BAT"
tr -d '\r' <"$cut/dos/R/TRACE.TXT" >"$work/trace.txt"
grep -q '^call [0-9]* 5Ch AX=5C00 BX=[0-9A-F]* CX=0000 DX=0000 SI=0000 DI=0001$' "$work/trace.txt" ||
  fail "the turn's lock call does not lock the first byte: $(grep -m 1 ' 5Ch ' "$work/trace.txt")"
mapfile -t replace_calls < <(grep -iE '^call [0-9]+ (41h [^ ]*last10ca\.(ans|dat) |56h )' \
  "$work/trace.txt" | cut -d' ' -f2)
[ "${#replace_calls[@]}" -eq 6 ] ||
  fail "the trace of a whole run shows ${#replace_calls[@]} calls of the two replaces, not 6"
{
  for n in "${replace_calls[@]}"; do
    restore_state
    printf 'MD R\\S%d\r\nSET LAST10CA_FAIL_AT=%d\r\nLAST10FT > R\\S%d\\CALL.TXT\r\n' "$n" "$n" "$n"
    printf 'IF ERRORLEVEL 1 ECHO 1 > R\\S%d\\ERROR.TXT\r\nSET LAST10CA_FAIL_AT=\r\n' "$n"
    keep_state "S$n"
  done
} >"$cut/dos/SHARED.BAT"
DOS_DATE="2026-12-25 21:00:00" dos_run "$cut/dos" "SET pcexpress=BOARD" "SET LAST10CA_FAIL_CODE=32" \
  "CALL SHARED.BAT"
for n in "${replace_calls[@]}"; do
  at="$cut/dos/R/S$n"
  left=$(cd "$at" && find . -type f ! -name LAST10CA.ANS ! -name LAST10CA.DAT ! -name CALL.TXT \
    ! -name ERROR.TXT -printf '%P ')
  if [ -s "$at/ERROR.TXT" ] || ! same "$at/LAST10CA.ANS" "$cut/ans1" ||
    ! same "$at/LAST10CA.DAT" "$cut/dat1" || [ -n "$left" ]; then
    fail "a sharing violation at $(tr -d '\r' <"$at/CALL.TXT"): not a whole run (errorlevel $(cat "$at/ERROR.TXT" 2>/dev/null || echo 0), left: $left)"
  fi
done
echo "DOS build: a sharing violation at each of the ${#replace_calls[@]} steps of the replaces was waited out"

# --- files that DOS passes over, and the explaining run ----------------------------
# A transfer log with the system attribute counts as missing, as a hidden
# one does: on a FAT floppy image (mattrib +s), the run writes what the
# Linux build writes without that log. And --explain on a board whose
# history file waits under its ~D! name (a replace that a reset cut)
# changes no file: only a writing run puts it in place.
new_case system
"$host/tools/make_sample_host" "$cases/system/dos/BOARD" >/dev/null
"$host/tools/make_sample_host" "$cases/system/linux/BOARD" >/dev/null
rm "$cases/system/linux/BOARD/UDLOG1.TXT"
floppy="$work/system.img"
mkfs.fat -C "$floppy" 1440 >/dev/null
mcopy -s -i "$floppy" "$cases/system/dos"/* ::/
mattrib -i "$floppy" +s ::/BOARD/UDLOG1.TXT
rm -rf "$cases/system/dos"/*
DOS_DATE="2026-12-25 12:00:00" dos_run "$cases/system/dos" "imgmount a \"$floppy\" -t floppy" A: \
  CLS "SET pcexpress=BOARD" "${dos_lines[@]}"
mcopy -s -n -i "$floppy" '::/*' "$cases/system/dos/"
chmod -R u+w "$cases/system/dos"
rm "$cases/system/dos/BOARD/UDLOG1.TXT"
run_linux system "2026-12-25 12:00:00"
compare system "a transfer log with the system attribute"
new_case explain
"$host/tools/make_sample_host" "$cases/explain/dos/BOARD" >/dev/null
cp "$cut/dat1" "$cases/explain/dos/BOARD/LAST10CA.DAT"
cp "$cut/dat2" "$cases/explain/dos/BOARD/LAST10CA.~D!"
(cd "$cases/explain/dos" && find . -type f -exec md5sum {} + | sort -k2) >"$work/explain.before"
DOS_DATE="2026-12-25 21:00:00" dos_run "$cases/explain/dos" "SET pcexpress=BOARD" \
  "LAST10CA --explain > EXPLAIN.TXT"
grep -q . "$cases/explain/dos/EXPLAIN.TXT" || fail "--explain said nothing"
rm "$cases/explain/dos/EXPLAIN.TXT"
(cd "$cases/explain/dos" && find . -type f -exec md5sum {} + | sort -k2) >"$work/explain.after"
cmp -s "$work/explain.before" "$work/explain.after" ||
  fail "--explain with a waiting history file changed files ($(diff "$work/explain.before" "$work/explain.after" | tr '\n' ' '))"
checked=$((checked + 2))

# --- the archive -----------------------------------------------------------------
# last10ca-<version>-dos.zip as a sysop gets it: its files and texts
# (scripts/check-archive-texts.sh), and its LAST10CA.EXE, unpacked, on the
# sample board.
(cd "$build" && cpack >/dev/null)
version=$(sed -n 's/^project(last10ca VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
zip="$build/last10ca-$version-dos.zip"
mkdir "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
archive_texts_of=packaging/dos
(cd "$work/unpacked" && failures=0 && . "$top/scripts/check-archive-texts.sh" &&
  exit "$failures") || failures=$((failures + $?))
new_case archive
cp "$work/unpacked/LAST10CA.EXE" "$cases/archive/dos/"
"$host/tools/make_sample_host" "$cases/archive/dos/BOARD" >/dev/null
"$host/tools/make_sample_host" "$cases/archive/linux/BOARD" >/dev/null
run_both archive "2026-12-25 12:00:00"
compare archive "the archive's LAST10CA.EXE on the sample board"

if [ "$failures" -ne 0 ]; then
  echo "DOS build: $failures problems" >&2
  exit 1
fi
echo "DOS build: LAST10CA.EXE under DOSBox wrote the Linux build's files in $checked runs; $(basename "$zip") passed its checks"
