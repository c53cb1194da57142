#!/usr/bin/env bash
# The Windows build under Wine: cross-builds it (scripts/build-windows.sh),
# checks that last10ca.exe writes the same bulletin and history file as the
# Linux build for the sample board, and runs every test program under Wine.
# Everything stays in build-windows/ (or the directory given as the first
# argument), Wine's prefix included.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-windows}
"$top/scripts/need-packages.sh" cmake make g++ g++-mingw-w64-x86-64-posix googletest \
  wine wine64 faketime

"$top/scripts/build-windows.sh" "$build"

# The Linux build beside it, for the byte comparison and the sample board.
linux="$build/linux"
cmake -S "$top" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$linux" -j"$(nproc)" --target last10ca make_sample_host >/dev/null

# A private Wine prefix; no Mono or Gecko installer, no debug chatter.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX (takes a while the first time) ..."
fi
wineboot --init >/dev/null 2>&1
wineserver -w

# The sample board through both builds, on two days: the first run of
# 03-14-1996, then a line appended to node 4's log and the next day's run.
# faketime sets the clock for the Linux program and for Wine alike; file
# times stay real, or Wine would take its prefix for outdated and rebuild it.
# faketime returns once Wine's own processes of that session have ended too.
export NO_FAKE_STAT=1
compare="$build/compare"
rm -rf "$compare"
for side in linux windows; do
  mkdir -p "$compare/$side/current"
  "$linux/tools/make_sample_host" "$compare/$side/home"
done
run_linux() {
  (cd "$compare/linux/current" &&
    pcexpress="$compare/linux/home" faketime "$1" "$linux/src/last10ca")
}
run_windows() {
  (cd "$compare/windows/current" &&
    pcexpress="Z:$compare/windows/home" timeout 300 faketime "$1" wine "$build/src/last10ca.exe")
}
same=0
compare_runs() {
  local day=$1 file
  run_linux "$day"
  run_windows "$day"
  for file in current/LAST10CA.ANS home/last10ca.dat; do
    if cmp "$compare/linux/$file" "$compare/windows/$file"; then
      echo "identical on $day: $file ($(wc -c <"$compare/linux/$file") bytes)"
      same=$((same + 1))
    else
      echo "DIFFERENT on $day: $file" >&2
    fi
  done
}
compare_runs "1996-03-14 23:59:00"
for side in linux windows; do
  printf '03-14-1996 23:20 DEADBEEF up BEEFMON2.ZIP conf:1 1700 cps\r\n' \
    >>"$compare/$side/home/UDLOG4.TXT"
done
compare_runs "1996-03-15 08:00:00"
if [ "$same" -ne 4 ]; then
  echo "last10ca.exe under Wine and the Linux build wrote different files" >&2
  exit 1
fi
echo "last10ca.exe under Wine wrote the same bytes as the Linux build"

cd "$build"
ctest --output-on-failure -j"$(nproc)"
