#!/usr/bin/env bash
# Cross-builds last10ca.exe and the test programs for Windows with Debian's
# MinGW-w64: 64-bit (win64, the default) or 32-bit (win32) as the first
# argument, into build-windows/ or build-windows-i686/ (or the directory
# given as the second argument), of the build type BUILD_TYPE (default
# RelWithDebInfo; a Release build is the one `cpack` makes the archive of).
# With CONFIGURE_ONLY=1 it configures the build directory and builds nothing.
# The .exe files are linked statically and need no DLL beside them:
# src/last10ca.exe in the build directory is the program to copy to the board.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-win64}
case $target in
  win64) toolchain=mingw-w64-x86_64 package=g++-mingw-w64-x86-64-posix default=build-windows ;;
  win32) toolchain=mingw-w64-i686 package=g++-mingw-w64-i686-posix default=build-windows-i686 ;;
  *) echo "usage: $0 [win64|win32] [build directory]" >&2 && exit 2 ;;
esac
build=${2:-$top/$default}
"$top/scripts/need-packages.sh" cmake make "$package" googletest
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
[ "${CONFIGURE_ONLY:-0}" = 1 ] && exit 0
cmake --build "$build" -j"${JOBS:-$(nproc)}"
echo "Built $build/src/last10ca.exe"
