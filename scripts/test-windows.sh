#!/usr/bin/env bash
# The Windows build under Wine: cross-builds it (scripts/build-windows.sh),
# checks that last10ca.exe writes the same bulletin and history file as the
# Linux build for the sample board (scripts/compare-sample-board.sh), and runs
# every test program under Wine.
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

# The sample board through both builds (scripts/compare-sample-board.sh).
# faketime sets the clock for the Linux program and for Wine alike, and
# returns once Wine's own processes of that session have ended too.
"$top/scripts/compare-sample-board.sh" "$build/compare" "$linux" Z: wine "$build/src/last10ca.exe"

cd "$build"
ctest --output-on-failure -j"$(nproc)"
