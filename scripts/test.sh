#!/usr/bin/env bash
# Builds last10ca with its tests and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/need-packages.sh" cmake g++ make pkg-config googletest libgtest-dev libvterm-dev dosbox nasm faketime util-linux dpkg-dev man-db systemd strace time
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$top/build-test" -j"$(nproc)"
cd "$top/build-test"
ctest --output-on-failure -j"$(nproc)"
