#!/usr/bin/env bash
# CI: builds the program and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (-DLAST10CA_SANITIZE=ON) in build-sanitize/ (or
# $LAST10CA_SANITIZE_BUILD) and runs the whole test suite. The end-to-end
# tests run the instrumented binary too, so a sanitizer report there fails
# its test as well.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${LAST10CA_SANITIZE_BUILD:-$top/build-sanitize}
"$top/scripts/need-packages.sh" @build @test-programs
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAST10CA_SANITIZE=ON \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
# faketime preloads its library ahead of the sanitizer runtime, which is
# harmless here. Exit code 86 marks a sanitizer report: no test expects it,
# so a report in a run of the binary fails that test even where the test
# expects the run to fail.
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86
cd "$build"
ctest --output-on-failure -j"$(nproc)"
