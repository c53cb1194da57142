#!/usr/bin/env bash
# Runs the sample board through the x86-64 Linux build and through another
# build of the program, and checks that both write LAST10CA.ANS and
# last10ca.dat byte for byte alike: on the first run of 03-14-1996; after a
# line appended to node 4's log, on the next day's run; and once more that
# day with the caller log grown to a sparse file of 3 GiB that ends in the
# same calls (which must give the bulletin of the small log again).
#
#   scripts/compare-sample-board.sh DIR X86_64_BUILD HOME_PREFIX COMMAND...
#
# DIR is emptied and holds both boards; X86_64_BUILD is a build tree with
# src/last10ca and tools/make_sample_host built; HOME_PREFIX goes before the
# board's directory in pcexpress (Z: under Wine, else empty); COMMAND starts
# the other build's program, e.g. qemu-arm build-armhf/src/last10ca.
# faketime sets the clock; file times stay real, or Wine would take its
# prefix for outdated and rebuild it. With CLOCK=real (for a program that
# must not run under faketime, such as a Windows build under Wine, which
# libfaketime can keep from ever starting) both builds take the
# real date instead: the first run is today's, and the next day's run is
# today's too, after the history file on both boards has been dated back to
# yesterday, so that each build rolls its totals over to a new day alike.
# A run of the other build that has not ended after RUN_TIMEOUT seconds (300
# by default) is ended and fails the comparison, named as hung.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 DIR X86_64_BUILD HOME_PREFIX COMMAND..." >&2; exit 2; }
compare=$1
native=$2
home_prefix=$3
shift 3
export NO_FAKE_STAT=1

rm -rf "$compare"
for side in native other; do
  mkdir -p "$compare/$side/current"
  "$native/tools/make_sample_host" "$compare/$side/home"
done
clock=${CLOCK:-faked}
[ "$clock" = faked ] || [ "$clock" = real ] || { echo "CLOCK is faked or real" >&2 && exit 2; }
if [ "$clock" = real ] && [ "$(date +%H%M)" -ge 2355 ]; then
  # Every run of a comparison must fall on the same day.
  sleep $(($(date -d 'tomorrow 00:00:10' +%s) - $(date +%s)))
fi
# The command that sets the clock to the day given, before a program.
clock_of() {
  clock_command=()
  [ "$clock" = real ] || clock_command=(faketime "$1")
}
run_native() {
  clock_of "$1"
  (cd "$compare/native/current" &&
    pcexpress="$compare/native/home" "${clock_command[@]}" "$native/src/last10ca")
}
run_timeout=${RUN_TIMEOUT:-300}
run_other() {
  local code=0
  clock_of "$1"
  shift
  (cd "$compare/other/current" &&
    pcexpress="$home_prefix$compare/other/home" timeout -k 10 "$run_timeout" \
      "${clock_command[@]}" "$@") || code=$?
  if [ $code -eq 124 ] || [ $code -eq 137 ]; then
    echo "HUNG: ${clock_command[*]} $* did not end within $run_timeout s" >&2
    exit 1
  fi
  return $code
}
# Line 10 of the history file is the date of its totals of today.
date_history_back_a_day() {
  local history=$1 yesterday
  yesterday=$(date -d yesterday +%m-%d-%Y)
  sed -i "10s/^[0-9][0-9]-[0-9][0-9]-[0-9]\{4\}\r\$/$yesterday\r/" "$history"
  [ "$(sed -n 10p "$history")" = "$yesterday"$'\r' ] ||
    { echo "cannot date $history back to $yesterday" >&2 && exit 1; }
}
same=0
compare_runs() {
  local day=$1 file
  run_native "$day"
  run_other "$day" "${command[@]}"
  [ "$clock" = faked ] || day="$(date +%m-%d-%Y) (for $day)"
  for file in current/LAST10CA.ANS home/last10ca.dat; do
    if cmp "$compare/native/$file" "$compare/other/$file"; then
      echo "identical on $day$2: $file ($(wc -c <"$compare/native/$file") bytes)"
      same=$((same + 1))
    else
      echo "DIFFERENT on $day$2: $file" >&2
    fi
  done
}
command=("$@")
compare_runs "1996-03-14 23:59:00" ""
for side in native other; do
  printf '03-14-1996 23:20 DEADBEEF up BEEFMON2.ZIP conf:1 1700 cps\r\n' \
    >>"$compare/$side/home/UDLOG4.TXT"
  [ "$clock" = faked ] || date_history_back_a_day "$compare/$side/home/last10ca.dat"
done
compare_runs "1996-03-15 08:00:00" ""
if [ "$clock" = real ] && [ "$(sed -n 16p "$compare/native/home/last10ca.dat")" != "$(date -d yesterday +%m-%d-%Y)"$'\r' ]; then
  echo "the run after the history file's day did not roll its totals over to yesterday" >&2
  exit 1
fi

cp "$compare/native/current/LAST10CA.ANS" "$compare/small-log.ANS"
for side in native other; do
  log="$compare/$side/home/LASTCALL.DAT"
  truncate -s 3G "$log.large"
  cat "$log" >>"$log.large"
  mv "$log.large" "$log"
done
compare_runs "1996-03-15 08:00:00" ", caller log of $(stat -c %s "$log") bytes"
if ! cmp "$compare/small-log.ANS" "$compare/native/current/LAST10CA.ANS"; then
  echo "the 3 GiB caller log gave another bulletin than the small one" >&2
  exit 1
fi
if [ "$same" -ne 6 ]; then
  echo "$* wrote other files than the x86-64 build" >&2
  exit 1
fi
echo "$* wrote the same bytes as the x86-64 build"
