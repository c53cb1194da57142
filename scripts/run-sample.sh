#!/usr/bin/env bash
# Builds last10ca, writes the sample home directory of a four-node board into
# build/sample-host, runs the program on it in the current directory and
# shows the bulletin. LAST10CA.ANS stays in the current directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/need-packages.sh" cmake g++ make libc-bin
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target last10ca make_sample_host >/dev/null
home="$top/build/sample-host"
rm -rf "$home"
"$top/build/tools/make_sample_host" "$home"
pcexpress="$home" "$top/build/src/last10ca"
"$top/scripts/show-bulletin.sh" LAST10CA.ANS
echo "Bulletin written to $(pwd)/LAST10CA.ANS; the board's files are in $home"
