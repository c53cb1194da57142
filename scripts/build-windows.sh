#!/usr/bin/env bash
# Cross-builds last10ca.exe and the test programs for 64-bit Windows with
# Debian's MinGW-w64 into build-windows/ (or the directory given as the first
# argument). The .exe files are linked statically and need no DLL beside
# them: build-windows/src/last10ca.exe is the program to copy to the board.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-windows}
"$top/scripts/need-packages.sh" cmake make g++-mingw-w64-x86-64-posix googletest
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "Built $build/src/last10ca.exe"
