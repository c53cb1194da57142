#!/usr/bin/env bash
# Builds the DOS programs with Debian's g++ (cmake/dos-real-mode.cmake), a
# Release build, into build-dos/ or the directory given: LAST10CA.EXE
# (copied to the top of the build directory), and in src/dos/ of the build
# the test programs of scripts/test-dos.sh: LAST10FT.EXE (LAST10CA.EXE with
# DOS calls that fail or end it at a chosen one), ARITH.EXE (the arithmetic
# report of the soft-float runtime) and WCL.EXE (DOS's wc -l).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-dos}
"$top/scripts/need-packages.sh" cmake make g++
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/dos-real-mode.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
# The program at the top of the build directory too, where a sysop looks.
cp "$build/src/dos/LAST10CA.EXE" "$build/LAST10CA.EXE"
echo "Built $build/LAST10CA.EXE (and in $build/src/dos/: LAST10FT.EXE, ARITH.EXE, WCL.EXE)"
