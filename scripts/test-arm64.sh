#!/usr/bin/env bash
# The ARM builds under qemu-user: 64-bit (arm64) and 32-bit (armhf), or only
# the architecture given as the first argument. Each is cross-built
# (scripts/build-arm64.sh) and must write the same bulletin and history file
# as the x86-64 build for the sample board, a 3 GiB caller log included
# (scripts/compare-sample-board.sh); then every test program runs under
# qemu, and CPack makes build-<architecture>/last10ca_<version>_<architecture>.deb
# (install_test unpacks such a package, runs its binary on the sample board
# and checks its hardening). Both are Release builds. The x86-64 build for the comparison goes to build-x86-64/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
architectures=(arm64 armhf)
[ $# -eq 0 ] || architectures=("$@")
"$top/scripts/need-packages.sh" @build g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user \
  @test-programs

native="$top/build-x86-64"
cmake -S "$top" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$native" -j"$(nproc)" --target last10ca make_sample_host >/dev/null

for architecture in "${architectures[@]}"; do
  case $architecture in
    arm64) qemu=qemu-aarch64 ;;
    armhf) qemu=qemu-arm ;;
    *) echo "usage: $0 [arm64|armhf]" >&2 && exit 2 ;;
  esac
  build="$top/build-$architecture"
  echo "=== $architecture: building"
  mkdir -p "$build"
  # A Release build, with Debian's hardening: the package is made from it.
  BUILD_TYPE=Release "$top/scripts/build-arm64.sh" "$architecture" "$build" >"$build/build.log" 2>&1 ||
    { cat "$build/build.log" >&2; exit 1; }
  echo "=== $architecture: the sample board against the x86-64 build"
  "$top/scripts/compare-sample-board.sh" "$build/compare" "$native" "" "$qemu" "$build/src/last10ca"
  echo "=== $architecture: the test programs under $qemu"
  (cd "$build" && ctest --output-on-failure --timeout 1200 -j"${JOBS:-$(nproc)}")
  rm -f "$build"/last10ca_*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
  for deb in "$build"/last10ca_*_"$architecture".deb; do
    echo "=== $architecture: $deb ($(dpkg-deb -f "$deb" Architecture))"
  done
done
