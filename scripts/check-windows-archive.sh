#!/usr/bin/env bash
# Checks a Windows release archive as a sysop gets it:
#
#   scripts/check-windows-archive.sh ARCHIVE.zip LINUX_BUILD
#
# ARCHIVE is last10ca-<version>-win32.zip or -win64.zip; LINUX_BUILD is a
# build tree of the Linux program with src/last10ca and
# tools/make_sample_host built. Wine must be set up (WINEPREFIX and, for the
# 32-bit archive, a 32-bit prefix). The archive holds exactly LAST10CA.EXE,
# README.TXT, SYSOP.TXT, FILE_ID.DIZ (and LICENSE.TXT where the repository
# has a licence file); every text is plain ASCII with CR LF line ends, and
# is the repository's text (README.TXT: packaging/windows/README.TXT.in with
# the version filled in); FILE_ID.DIZ has 10 lines of 45 characters at most; the .exe is
# stripped, relocatable (ASLR) and marked for DEP, for Windows XP (32-bit:
# XP SP3, subsystem 5.1; 64-bit: XP x64, 5.2), imports only functions that
# XP has, and writes the sample board's bulletin byte for byte as the Linux
# build does.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ARCHIVE.zip LINUX_BUILD" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
archive=$(realpath "$1")
linux=$(realpath "$2")
version=$(sed -n 's/^project(last10ca VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
case $(basename "$archive") in
  "last10ca-$version-win32.zip") kind=win32 objdump=i686-w64-mingw32-objdump format=pei-i386 subsystem=5.1 ;;
  "last10ca-$version-win64.zip") kind=win64 objdump=x86_64-w64-mingw32-objdump format=pei-x86-64 subsystem=5.2 ;;
  *) echo "not the name of a release archive of version $version: $archive" >&2 && exit 1 ;;
esac
failures=0
fail() {
  echo "$kind archive: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/last10ca-archive.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/unpacked"
unzip -q "$archive" -d "$work/unpacked"
cd "$work/unpacked"

# --- the files and texts -------------------------------------------------------
archive_texts_of=packaging/windows
. "$top/scripts/check-archive-texts.sh"

# --- the program ---------------------------------------------------------------
exe=LAST10CA.EXE
headers=$("$objdump" -p "$exe")
"$objdump" -f "$exe" | grep -q "file format $format\$" || fail "$exe is not $format"
has_header() { grep -Eq "$1" <<<"$headers" || fail "$exe: no $2 in its PE header"; }
has_header $'^\t+DYNAMIC_BASE$' "DYNAMIC_BASE (ASLR)"
has_header $'^\t+NX_COMPAT$' "NX_COMPAT (DEP)"
[ "$kind" = win32 ] || has_header $'^\t+HIGH_ENTROPY_VA$' "HIGH_ENTROPY_VA (64-bit ASLR)"
has_header "^MajorSubsystemVersion"$'\t'"${subsystem%.*}\$" "major subsystem version ${subsystem%.*}"
has_header "^MinorSubsystemVersion"$'\t'"${subsystem#*.}\$" "minor subsystem version ${subsystem#*.}"
has_header "^MajorOSystemVersion"$'\t'"${subsystem%.*}\$" "major OS version ${subsystem%.*}"
has_header "^MinorOSystemVersion"$'\t'"${subsystem#*.}\$" "minor OS version ${subsystem#*.}"
# A relocatable image keeps its base relocations; a stripped one has no
# symbol table and no debug sections.
"$objdump" -h "$exe" | grep -q ' \.reloc ' || fail "$exe has no .reloc section: Windows cannot move it"
"$objdump" -h "$exe" | grep -q ' \.debug_' && fail "$exe has debug sections: not stripped"
has_header $'^\tsymbols stripped$' "'symbols stripped' characteristic"
"$objdump" -t "$exe" | grep -q '^\[' && fail "$exe has a symbol table: not stripped"

# Imports: none of the functions that came after XP, and nothing that is
# not in the list of the XP functions it may import.
imports=$(awk '/DLL Name:/ { dll = $3 } /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll, $3 }' <<<"$headers")
[ -n "$imports" ] || fail "$exe: no imports found"
later='GetTickCount64|GetFileInformationByHandleEx|SetFileInformationByHandle|CreateSymbolicLink[AW]|GetFinalPathNameByHandle[AW]|InitializeSRWLock|(Acquire|Release|TryAcquire)SRWLock(Exclusive|Shared)|InitializeConditionVariable|SleepConditionVariable(CS|SRW)|Wake(All)?ConditionVariable|InitOnce[A-Za-z]*|Fls(Alloc|Free|GetValue|SetValue)|GetSystemTimePreciseAsFileTime|CreateFile2|Create(Event|Mutex|Semaphore)Ex[AW]|GetCurrentProcessorNumber|GetThreadId|CancelIoEx|GetErrorMode|SetThreadErrorMode|[A-Za-z]*LocaleName[A-Za-z]*|[A-Za-z]*Ex(Ex)?W?Locale|CompareStringEx|LCMapStringEx|GetLocaleInfoEx|GetDynamicTimeZoneInformation|QueryFullProcessImageName[AW]|CreateThreadpool[A-Za-z]*|_[a-z0-9]+_s|[a-z]+_s|_fseeki64|_ftelli64|_get_errno|_set_errno|_configthreadlocale|_set_invalid_parameter_handler'
while read -r dll function; do
  if grep -Eqx "$later" <<<"$function"; then
    fail "$exe imports $function from $dll, which Windows XP does not have"
  elif ! grep -qx "$dll $function" "$top/tests/windows/xp-imports.txt"; then
    fail "$exe imports $dll $function, not in tests/windows/xp-imports.txt (is it on XP?)"
  fi
done <<<"$imports"

# The sample board: the unpacked program writes the Linux build's bulletin,
# both at today's date.
for side in linux windows; do
  mkdir -p "$work/$side/current"
  "$linux/tools/make_sample_host" "$work/$side/home"
done
(cd "$work/linux/current" && pcexpress="$work/linux/home" "$linux/src/last10ca")
code=0
(cd "$work/windows/current" && pcexpress="Z:$work/windows/home" timeout -k 10 120 wine "$work/unpacked/$exe") ||
  code=$?
if [ $code -eq 124 ] || [ $code -eq 137 ]; then
  fail "HUNG: $exe under Wine did not end within 120 s on the sample board"
elif [ $code -ne 0 ]; then
  fail "$exe failed on the sample board (exit $code)"
fi
cmp "$work/linux/current/LAST10CA.ANS" "$work/windows/current/LAST10CA.ANS" ||
  fail "$exe wrote another bulletin than the Linux build"
cmp "$work/linux/home/last10ca.dat" "$work/windows/home/last10ca.dat" ||
  fail "$exe wrote another history file than the Linux build"
version_line=$(timeout -k 10 60 wine "$work/unpacked/$exe" --version | tr -d '\r') ||
  fail "$exe --version under Wine failed or hung (60 s)"
[ "$version_line" = "last10ca $version" ] || fail "$exe --version says '$version_line'"

if [ "$failures" -ne 0 ]; then
  echo "$(basename "$archive"): $failures problems" >&2
  exit 1
fi
echo "$(basename "$archive"): $(echo "$expected" | wc -w) files, $exe for Windows $subsystem" \
  "with ASLR and DEP, $(wc -l <<<"$imports") imports all on XP, the Linux build's bulletin"
