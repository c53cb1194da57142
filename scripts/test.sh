#!/usr/bin/env bash
# Builds last10ca with its tests (in build-test/) and runs them: every test
# but the slow suites below, which CI runs as a step of their own.
#
#   scripts/test.sh           the developer's loop: every test but the slow ones
#   scripts/test.sh --slow    only the slow ones
#   scripts/test.sh --all     all of them
#
# The slow suites (scripts/slow-tests.regex): the packages (a Release build
# configured and built inside the test, the Debian package) and the fault
# injection at every offset or every call of a run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
slow=$(cat "$top/scripts/slow-tests.regex")
case ${1:-} in
  "") select=(-E "$slow") ;;
  --slow) select=(-R "$slow") ;;
  --all) select=() ;;
  *) echo "usage: $0 [--slow|--all]" >&2 && exit 2 ;;
esac
"$top/scripts/need-packages.sh" @build @test-programs
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$top/build-test" -j"$(nproc)"
cd "$top/build-test"
ctest --output-on-failure -j"$(nproc)" "${select[@]}"
