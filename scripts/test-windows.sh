#!/usr/bin/env bash
# Both Windows builds under Wine: 64-bit (win64, in build-windows/) and
# 32-bit (win32, in build-windows-i686/), or only those given as arguments.
# Each is cross-built as a Release build (scripts/build-windows.sh), must
# write the same bulletin and history file as the Linux build for the sample
# board and its next day (scripts/compare-sample-board.sh), runs every test
# program under Wine, and CPack makes its release archive,
# last10ca-<version>-win64.zip or -win32.zip, which
# scripts/check-windows-archive.sh unpacks and checks; cpack must refuse to
# make one of a build of another type.
# Each build has its own Wine prefix inside its directory (a 32-bit one for
# win32). The Linux build for the comparisons goes to build-windows-linux/.
# No Wine process ever runs under faketime: on some machines Wine under
# libfaketime hangs at its start, 64-bit and 32-bit alike, so both builds
# are compared at the real date, their next day given by a history file
# dated yesterday. Every Wine step is bounded: one that hangs fails within
# minutes, naming what hung.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
targets=(win64 win32)
[ $# -eq 0 ] || targets=("$@")
jobs=${JOBS:-$(nproc)}
"$top/scripts/need-packages.sh" @build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64 unzip @test-programs
if [[ " ${targets[*]} " == *" win32 "* ]]; then
  # Debian's 32-bit Wine comes from the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "32-bit Wine needs the i386 architecture. Add it with:" >&2
      echo "  sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
      exit 1
    fi
    dpkg --add-architecture i386
    apt-get update -qq
  fi
  "$top/scripts/need-packages.sh" wine32:i386
fi

linux="$top/build-windows-linux"
cmake -S "$top" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$linux" -j"$jobs" --target last10ca make_sample_host >/dev/null

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# bounded SECONDS WHAT COMMAND...: runs COMMAND; when it has not ended after
# SECONDS, ends it and fails, naming WHAT.
bounded() {
  local seconds=$1 what=$2 code=0
  shift 2
  timeout -k 10 "$seconds" "$@" || code=$?
  if [ $code -eq 124 ] || [ $code -eq 137 ]; then
    echo "HUNG: $what did not end within $seconds s ($*)" >&2
    exit 1
  fi
  return $code
}
for target in "${targets[@]}"; do
  case $target in
    win64) build="$top/build-windows" winearch=win64 ;;
    win32) build="$top/build-windows-i686" winearch=win32 ;;
    *) echo "usage: $0 [win64|win32]..." >&2 && exit 2 ;;
  esac
  echo "=== $target: building (Release)"
  mkdir -p "$build"
  BUILD_TYPE=Release "$top/scripts/build-windows.sh" "$target" "$build" >"$build/build.log" 2>&1 ||
    { cat "$build/build.log" >&2; exit 1; }

  if [ "$target" = win32 ]; then
    # Its entry asks the processor for SSE2 before anything else runs: the
    # entry's object uses no SSE or MMX register, and the .exe starts there.
    object="$build/src/CMakeFiles/last10ca.dir/platform/entry-win32-i686.cpp.obj"
    code=$(i686-w64-mingw32-objdump -d "$object")
    exe="$build/src/last10ca.exe"
    start=$(i686-w64-mingw32-objdump -f "$exe" | awk '/start address/ { print $3 }')
    first=$(i686-w64-mingw32-objdump -d --start-address="$start" --stop-address=$((start + 64)) "$exe" |
      awk '/^ +[0-9a-f]+:/ { print } /\tjmp +0x/ { exit }')
    if ! grep -q cpuid <<<"$code" || grep -qE '%x?mm[0-9]' <<<"$code" || ! grep -q cpuid <<<"$first"; then
      echo "win32: the entry does not ask for SSE2 first, or uses SSE itself:" >&2
      echo "$code" "$first" >&2
      exit 1
    fi
    echo "=== $target: the entry asks the processor for SSE2, using none itself"
  fi

  export WINEPREFIX="$build/wineprefix" WINEARCH=$winearch
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "=== $target: creating the Wine prefix $WINEPREFIX (takes a while the first time)"
  fi
  bounded 600 "wineboot --init of $WINEPREFIX" wineboot --init >/dev/null 2>&1
  bounded 300 "wineserver -w after wineboot" wineserver -w
  bounded 120 "$target: last10ca.exe --version under Wine" wine "$build/src/last10ca.exe" --version

  echo "=== $target: the sample board against the Linux build"
  CLOCK=real RUN_TIMEOUT=120 "$top/scripts/compare-sample-board.sh" "$build/compare" "$linux" Z: \
    wine "$build/src/last10ca.exe"

  echo "=== $target: the test programs under Wine"
  # ctest names a test program that hangs past its limit.
  (cd "$build" && ctest --output-on-failure --timeout 600 -j"$jobs")

  echo "=== $target: the release archive"
  rm -f "$build"/last10ca-*.zip
  (cd "$build" && cpack -G ZIP >/dev/null)
  "$top/scripts/check-windows-archive.sh" "$build"/last10ca-*-"$target".zip "$linux"
  not_release="$build/not-release"
  CONFIGURE_ONLY=1 BUILD_TYPE=RelWithDebInfo "$top/scripts/build-windows.sh" "$target" "$not_release" \
    >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }
  rm -f "$not_release"/last10ca-*.zip
  if (cd "$not_release" && cpack -G ZIP >"$not_release/cpack.log" 2>&1) ||
    ! tr -s ' \n' '  ' <"$not_release/cpack.log" | grep -q "made from Release builds only; this build is RelWithDebInfo" ||
    compgen -G "$not_release/last10ca-*.zip" >/dev/null; then
    echo "$target: cpack of a RelWithDebInfo build did not refuse with its message:" >&2
    cat "$not_release/cpack.log" >&2
    exit 1
  fi
  echo "=== $target: cpack refuses a RelWithDebInfo build"
  wineserver -k >/dev/null 2>&1 || true
done
