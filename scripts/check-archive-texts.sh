# Sourced by the archive checks (check-windows-archive.sh,
# check-dos-archive.sh) in the unpacked archive, with $top, $version,
# $archive_texts_of (packaging/windows or packaging/dos) and fail() set:
# the archive holds exactly LAST10CA.EXE, README.TXT, SYSOP.TXT,
# FILE_ID.DIZ (and LICENSE.TXT where the repository has a licence file);
# every text is plain ASCII with CR LF line ends, at most 79 characters a
# line, and is the repository's text (README.TXT:
# $archive_texts_of/README.TXT.in with the version filled in; SYSOP.TXT and
# LICENSE.TXT wrapped to that width); FILE_ID.DIZ has 10 lines of 45
# characters at most.
expected="FILE_ID.DIZ LAST10CA.EXE README.TXT SYSOP.TXT"
licence=""
for name in LICENSE LICENSE.md COPYING; do
  [ -f "$top/$name" ] && licence=$name && break
done
[ -z "$licence" ] || expected="FILE_ID.DIZ LAST10CA.EXE LICENSE.TXT README.TXT SYSOP.TXT"
listed=$(find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$expected " ] || fail "holds '$listed', not '$expected '"

# Every line of a text ends in CR LF; without the CRs it is the source file.
check_crlf() {
  local name=$1
  if LC_ALL=C grep -q $'[^\r]$\\|^$' "$name" || [ "$(tail -c 2 "$name" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    fail "$name has a line that does not end in CR LF"
  fi
}
# Printable ASCII and CR LF only: DOS TYPE and Notepad show it as it is.
check_ascii() {
  LC_ALL=C grep -q $'[^\r -~]' "$1" && fail "$1 holds a byte that is not printable ASCII"
  return 0
}
check_text() {
  local name=$1 source=$2
  [ -f "$name" ] || return 0
  check_crlf "$name"
  check_ascii "$name"
  cmp -s <(sed 's/\r$//' "$name") <(sed "s/@PROJECT_VERSION@/$version/g" "$source") ||
    fail "$name is not $source with CR LF line ends"
}
# At most 79 characters a line, as TYPE and EDIT show it on an 80-column
# screen.
check_width() {
  local longest
  longest=$(sed 's/\r$//' "$1" | awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }')
  [ "$longest" -le 79 ] || fail "$1 has a line of $longest characters, more than 79"
}
# The texts that the archive wraps to that width (cmake/crlf.cmake): the
# source's words, line by line, in no other order.
check_wrapped() {
  local name=$1 source=$2 wrapped
  [ -f "$name" ] || return 0
  check_crlf "$name"
  check_ascii "$name"
  check_width "$name"
  wrapped=$(mktemp)
  cmake -DINPUT="$source" -DOUTPUT="$wrapped" -P "$top/cmake/crlf.cmake"
  cmp -s "$name" "$wrapped" || fail "$name is not $source wrapped with CR LF line ends"
  cmp -s <(tr -d '\r' <"$name" | tr -s ' \n' '  ') <(tr -s ' \n' '  ' <"$source") ||
    fail "$name does not hold the words of $source as they stand"
  rm -f "$wrapped"
}
check_text README.TXT "$top/$archive_texts_of/README.TXT.in"
check_width README.TXT
check_wrapped SYSOP.TXT "$top/docs/SYSOP.md"
[ -z "$licence" ] || check_wrapped LICENSE.TXT "$top/$licence"
grep -q "^LAST10CA $version - " README.TXT || fail "README.TXT does not start with 'LAST10CA $version - '"

# FILE_ID.DIZ: at most 10 lines of at most 45 characters, naming the
# program and its version on its first line.
diz=FILE_ID.DIZ
if [ -f "$diz" ]; then
  check_crlf "$diz"
  check_ascii "$diz"
  lines=$(wc -l <"$diz")
  [ "$lines" -ge 1 ] && [ "$lines" -le 10 ] || fail "$diz has $lines lines, not 1 to 10"
  longest=$(sed 's/\r$//' "$diz" | awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }')
  [ "$longest" -le 45 ] || fail "$diz has a line of $longest characters, more than 45"
  head -n 1 "$diz" | grep -q "^LAST10CA $version " || fail "$diz does not start with 'LAST10CA $version '"
fi

