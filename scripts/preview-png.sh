#!/usr/bin/env bash
# Renders a bulletin to a PNG picture the way a caller's DOS screen shows it:
# 80 columns in the code page 437 VGA font (ansilove).
#
#   scripts/preview-png.sh [BULLETIN [PICTURE]]
#       BULLETIN defaults to LAST10CA.ANS in the current directory, PICTURE to
#       the bulletin's name with .png in place of .ANS.
#   scripts/preview-png.sh --sample [PICTURE]
#       builds last10ca, runs it on a fresh copy of the sample four-node board
#       (tools/make_sample_host) and renders that bulletin; PICTURE defaults
#       to docs/sample-bulletin.png, the picture in the README.
#
# The build directory is build/ in the repository, or $LAST10CA_BUILD_DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/need-packages.sh" ansilove

render() {
  # -c 80: the bulletin is laid out for 80 columns; -f 80x25: the IBM VGA
  # font of code page 437; -q: no chatter on success.
  ansilove -q -c 80 -f 80x25 -o "$2" "$1"
}

if [ "${1:-}" = "--sample" ]; then
  picture=${2:-$top/docs/sample-bulletin.png}
  build=${LAST10CA_BUILD_DIR:-$top/build}
  "$top/scripts/need-packages.sh" cmake g++ make
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$build" -j"$(nproc)" --target last10ca make_sample_host >/dev/null
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/board" "$scratch/bulletins"
  "$build/tools/make_sample_host" "$scratch/board"
  # A fresh board has no history file, so the picture is the same every time.
  (cd "$scratch/bulletins" && pcexpress="$scratch/board" "$build/src/last10ca")
  render "$scratch/bulletins/LAST10CA.ANS" "$picture"
else
  bulletin=${1:-LAST10CA.ANS}
  picture=${2:-${bulletin%.*}.png}
  render "$bulletin" "$picture"
fi
echo "$picture"
