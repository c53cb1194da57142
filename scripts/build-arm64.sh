#!/usr/bin/env bash
# Cross-builds last10ca and the test programs for ARM Linux with Debian's
# cross compilers: 64-bit (arm64, the default) or 32-bit (armhf) as the first
# argument, into build-<architecture>/ (or the directory given as the second
# argument). The binaries are linked statically: build-arm64/src/last10ca is
# the program to copy to a 64-bit Raspberry Pi OS, build-armhf/src/last10ca
# the one for the 32-bit system. BUILD_TYPE sets the build type (default
# RelWithDebInfo; the packages come from Release builds).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
architecture=${1:-arm64}
case $architecture in
  arm64) triple=aarch64-linux-gnu ;;
  armhf) triple=arm-linux-gnueabihf ;;
  *) echo "usage: $0 [arm64|armhf] [build directory]" >&2 && exit 2 ;;
esac
build=${2:-$top/build-$architecture}
"$top/scripts/need-packages.sh" cmake make "g++-$triple" qemu-user googletest
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$triple.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
echo "Built $build/src/last10ca"
