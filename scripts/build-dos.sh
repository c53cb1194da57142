#!/usr/bin/env bash
# Builds the DOS programs with Debian's g++ (cmake/dos-real-mode.cmake) into
# build-dos/ or the directory given: LAST10CA.EXE, and ARITH.EXE, the
# arithmetic report of the soft-float runtime (src/dos/), in src/dos/ of
# the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-dos}
"$top/scripts/need-packages.sh" cmake make g++
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/dos-real-mode.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
echo "Built $build/src/dos/LAST10CA.EXE and $build/src/dos/ARITH.EXE"
