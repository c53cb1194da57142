#!/usr/bin/env bash
# Lint of the program's sources in src/: clang-format (.clang-format) must
# leave every file as it is, and clang-tidy (.clang-tidy) must find nothing
# in the sources that this host compiles. The compile commands come from a
# build directory of its own (build-lint/, or $LAST10CA_LINT_BUILD_DIR),
# configured without the tests; nothing is compiled.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/need-packages.sh" clang-format clang-tidy cmake g++ make
build=${LAST10CA_LINT_BUILD_DIR:-$top/build-lint}
cd "$top"
status=0

mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}" || status=1

cmake -S "$top" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF >/dev/null
# Only what this host builds has a compile command (platform-win32.cpp is
# checked by clang-format alone here).
mapfile -t compiled < <(sed -n 's|^ *"file": "\('"$top"'/src/[^"]*\)".*|\1|p' \
  "$build/compile_commands.json" | LC_ALL=C sort -u)
[ ${#compiled[@]} -gt 0 ] || { echo "no sources of src/ in $build/compile_commands.json" >&2; exit 1; }
echo "clang-tidy: ${#compiled[@]} files"
if ! printf '%s\0' "${compiled[@]}" |
  xargs -0 -n 1 -P "$(nproc)" clang-tidy -p "$build" --quiet \
    2> >(grep -v 'warnings\? generated\.$' >&2); then
  status=1
fi
if [ $status -ne 0 ]; then
  echo "lint: problems found (above)" >&2
  exit 1
fi
echo "lint: clean"
