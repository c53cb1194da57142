#!/usr/bin/env bash
# Puts parts of a DOS program into code segments of their own, for code
# larger than the 64 KB that one segment holds:
#
#   split-code.sh OUT_DIR FIRST.a SECOND.a [THIRD.a] -- LIBRARIES...
#
# Each archive holds the objects of a segment; LIBRARIES are what else the
# program is linked with, whose code goes into the first segment. Writes OUT_DIR/segment_b.o (and segment_c.o), which
# src/dos/dos.ld places after the first, and OUT_DIR/a_stubs.o.
#
# Every function that a later segment's objects define is renamed there
# ("__seg_b_" + its name, "__seg_c_" ...): each segment keeps its own
# copies of the inline and template code that several use. A call across
# goes through a stub in the caller's segment, which jumps far to the other
# (far_call.inc). Data is not renamed: every segment uses the one data
# segment, and each global variable is one. Code with no data of its own (the libraries named in `pure`) is
# copied into each later segment instead of being called across.
set -euo pipefail
out=$1
shift
lists=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  lists+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
libraries=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work="$out/split"
rm -rf "$work"
mkdir -p "$work"
letters=(a b c)
[ "${#lists[@]}" -ge 2 ] && [ "${#lists[@]}" -le "${#letters[@]}" ] ||
  { echo "split-code.sh: two or three segments" >&2 && exit 2; }
pure=()
for library in "${libraries[@]}"; do
  case $(basename "$library") in
    liblast10ca_dos_pure.a | liblast10ca_softfloat.a) pure+=("$library") ;;
  esac
done

fail() {
  echo "split-code.sh: $*" >&2
  exit 1
}

# The pure code that is copied must hold no data: each segment would have
# its own.
for library in "${pure[@]}"; do
  if nm --defined-only "$library" | awk '$2 ~ /^[DdBbCVv]$/ { found = 1 } END { exit !found }'; then
    fail "$library defines data, so it cannot be copied into another segment"
  fi
done

# Each segment's objects linked into one; the first's names: its functions
# and data, with its libraries'.
for i in "${!lists[@]}"; do
  letter=${letters[$i]}
  if [ "$i" -eq 0 ]; then
    ld -m elf_i386 -r -o "$work/a0.o" --whole-archive "${lists[$i]}"
  else
    # Its inline and template code becomes its own: no group is left for
    # the final link to merge with the first segment's copies.
    ld -m elf_i386 -r --force-group-allocation -o "$work/${letter}0.o" \
      --whole-archive "${lists[$i]}" --no-whole-archive --start-group "${pure[@]}" --end-group
  fi
  nm -u "$work/${letter}0.o" | awk '{ print $2 }' | sort -u >"$work/${letter}_undefined"
done
{
  nm --defined-only -g "$work/a0.o"
  for library in "${libraries[@]}"; do nm --defined-only -g "$library" 2>/dev/null || true; done
} >"$work/a_names"
awk 'NF == 3 && $2 ~ /^[TW]$/ { print $3 }' "$work/a_names" | sort -u >"$work/a_functions"
awk 'NF == 3 && $2 ~ /^[DdBbRrCVvG]$/ { print $3 }' "$work/a_names" | sort -u >"$work/data"
for letter in "${letters[@]:1:${#lists[@]}-1}"; do
  nm --defined-only -g "$work/${letter}0.o" | awk '$2 ~ /^[TW]$/ { print $3 }' |
    sort -u >"$work/${letter}_functions"
  nm --defined-only -g "$work/${letter}0.o" | awk '$2 ~ /^[DdBbRrCVvG]$/ { print $3 }' >>"$work/data"
done
sort -u -o "$work/data" "$work/data"

# stubs SEGMENT: the stubs of the functions that SEGMENT calls in others,
# each "NAME FUNCTION TARGET" (the target segment's letter), on standard
# output. A function comes from the first segment that has it.
stubs() {
  local own=$1 letter
  comm -23 "$work/${own}_undefined" "$work/data" >"$work/${own}_calls"
  # The first segment's libraries, the pure ones too, are its own.
  if [ "$own" = a ]; then
    comm -23 "$work/a_calls" "$work/a_functions" >"$work/a_rest"
    mv "$work/a_rest" "$work/a_calls"
  fi
  for letter in "${letters[@]:0:${#lists[@]}}"; do
    [ "$letter" = "$own" ] && continue
    comm -12 "$work/${own}_calls" "$work/${letter}_functions" | while read -r name; do
      if [ "$own" = a ]; then stub=$name; else stub=__seg_${own}_$name; fi
      if [ "$letter" = a ]; then target=$name; else target=__seg_${letter}_$name; fi
      echo "$stub $target $letter $name"
    done
    comm -23 "$work/${own}_calls" "$work/${letter}_functions" >"$work/${own}_rest"
    mv "$work/${own}_rest" "$work/${own}_calls"
  done
  # The first segment's libraries define what is left of its own calls.
  if [ "$own" != a ]; then
    [ ! -s "$work/${own}_calls" ] ||
      fail "segment $own names what no segment defines: $(head -n 5 "$work/${own}_calls" | tr '\n' ' ')"
  fi
}

stub_file() {
  local own=$1
  printf '        .section .note.GNU-stack, "", @progbits\n        .code16\n'
  printf '#include "far_call.inc"\n        .text\n'
  [ "$own" = a ] || printf '        far_call_entry dos_far_call_%s\n' "$own"
  awk -v own="$own" '{ printf "        far_call_stub %s, %s, dos_enter_%s, dos_segment_%s\n", $1, $2, $3, own }' \
    "$work/${own}_stubs"
}

for letter in "${letters[@]:0:${#lists[@]}}"; do
  stubs "$letter" >"$work/${letter}_stubs"
  stub_file "$letter" >"$work/${letter}_stubs.S"
  gcc -m16 -c -I"$here" -o "$work/${letter}_stubs.o" "$work/${letter}_stubs.S"
done
cp "$work/a_stubs.o" "$out/a_stubs.o"
for letter in "${letters[@]:1:${#lists[@]}-1}"; do
  {
    awk -v p="__seg_${letter}_" '{ print $1, p $1 }' "$work/${letter}_functions"
    awk '{ print $4, $1 }' "$work/${letter}_stubs"
  } >"$work/${letter}_renames"
  # The statics of inline functions, which every segment that uses them
  # defines (unique symbols, no longer in groups): constant ones are each
  # segment's own, renamed too; a variable one would be two, which the
  # program cannot have.
  objdump -t "$work/${letter}0.o" | awk '$2 == "u" { print $4, $NF }' >"$work/${letter}_statics"
  if awk '$1 !~ /^\.rodata/ { found = 1 } END { exit !found }' "$work/${letter}_statics"; then
    fail "segment $letter has a variable static of an inline function: $(awk '$1 !~ /^\.rodata/ { print $2 }' "$work/${letter}_statics" | head -n 3 | tr '\n' ' ')"
  fi
  awk -v p="__seg_${letter}_" '{ print $2, p $2 }' "$work/${letter}_statics" >>"$work/${letter}_renames"
  objcopy --redefine-syms="$work/${letter}_renames" "$work/${letter}0.o" "$work/${letter}1.o"
  ld -m elf_i386 -r -o "$out/segment_${letter}.o" "$work/${letter}1.o" "$work/${letter}_stubs.o"
done
for letter in "${letters[@]:0:${#lists[@]}}"; do
  echo "split-code.sh: segment $letter calls $(wc -l <"$work/${letter}_stubs") functions of others"
done
