// The searches written once over a vector type V, included by each
// target's file (search_avx2.cpp, search_ssse3.cpp, search_neon.cpp), which
// compiles it for that target. V gives, all inlined:
//
//   kWidth            bytes per vector
//   kMaskBits         bits per byte in a mask (1 on x86-64, 4 on NEON)
//   Reg               the vector
//   load(p)           kWidth bytes from p, any alignment
//   splat(b)          b in every byte
//   both(a, b)        bitwise and
//   either(a, b)      bitwise or
//   equal(a, b)       0xff where the bytes are equal, else 0
//   low_nibble(a), high_nibble(a)   each byte's bits 0-3 and 4-7, as 0 to 15
//   Table, table(p)   a table of 16 bytes from p (32 for 256 bits: the 16
//                     twice over, once for each 128-bit lane)
//   look_up(t, a)     t[a] per byte, a from 0 to 15
//   look_up_byte(t, a)   t[a & 15] per byte a below 0x80; for a byte of 0x80
//                     or more, 0 or t[a & 15]
//   mask_of(a)        kMaskBits bits per byte, set where the byte is 0xff
//   nonzero_mask_of(a)   the same where the byte is not 0
//
// The searches have internal linkage, so no code built for one target is
// shared with the program's code for another; each target's entry points,
// TargetSearches<path>, are built only in that target's file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transfers/name_search.h"
#include "transfers/search_kernels.h"

namespace last10ca::kernels {
namespace {

template <class V>
constexpr std::uint64_t kPlaceBits = V::kMaskBits == 1 ? 1 : (std::uint64_t{1} << V::kMaskBits) - 1;

template <class V>
std::size_t lowest_place(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask)) / V::kMaskBits;
}

template <class V>
std::size_t highest_place(std::uint64_t mask) {
  return static_cast<std::size_t>(63 - __builtin_clzll(mask)) / V::kMaskBits;
}

template <class V>
std::uint64_t without_place(std::uint64_t mask, std::size_t place) {
  return mask & ~(kPlaceBits<V> << (place * V::kMaskBits));
}

// The mask without its lowest place: one instruction where a place is one
// bit.
template <class V>
std::uint64_t without_lowest_place(std::uint64_t mask) {
  return V::kMaskBits == 1 ? mask & (mask - 1) : without_place<V>(mask, lowest_place<V>(mask));
}

// The nibble tables of the three places, loaded once per search.
template <class V>
struct Tables {
  typename V::Table low[3];
  typename V::Table high[3];
};

template <class V>
Tables<V> tables_of(const NameSearch& search) {
  Tables<V> tables;
  for (std::size_t place = 0; place < 3; ++place) {
    tables.low[place] = V::table(search.nibbles[place].low);
    tables.high[place] = V::table(search.nibbles[place].high);
  }
  return tables;
}

// The buckets of the names that may have these bytes at the place. With
// kBytesUnder80, where no active name has a byte of 0x80 or more among its
// first three (NameSearch::bytes_under_80), the low nibble table is looked
// up with the bytes as they are: look_up_byte() answers 0 for such a byte,
// as the high nibble table does there.
template <class V, bool kBytesUnder80>
typename V::Reg buckets_of(const Tables<V>& tables, std::size_t place, const char* bytes) {
  const typename V::Reg text = V::load(bytes);
  const typename V::Reg low = kBytesUnder80 ? V::look_up_byte(tables.low[place], text)
                                            : V::look_up(tables.low[place], V::low_nibble(text));
  return V::both(low, V::look_up(tables.high[place], V::high_nibble(text)));
}

// Not 0 where a name may start at that byte of the vector at `at`.
template <class V, bool kBytesUnder80>
typename V::Reg name_buckets(const Tables<V>& tables, const char* at) {
  return V::both(V::both(buckets_of<V, kBytesUnder80>(tables, 0, at),
                         buckets_of<V, kBytesUnder80>(tables, 1, at + 1)),
                 buckets_of<V, kBytesUnder80>(tables, 2, at + 2));
}

// Bit b (kMaskBits bits b * kMaskBits on) set where a name may start at
// bytes + b, for the places of `kVectors` vectors.
template <class V, bool kBytesUnder80, std::size_t kVectors>
std::uint64_t name_places(const Tables<V>& tables, const char* bytes) {
  std::uint64_t places = 0;
  for (std::size_t i = 0; i < kVectors; ++i) {
    places |= V::nonzero_mask_of(name_buckets<V, kBytesUnder80>(tables, bytes + i * V::kWidth))
              << (i * V::kWidth * V::kMaskBits);
  }
  return places;
}

// The places among `places` from `block` on where a name stands, last
// first, go to `found` until it is full; whether it is. Inlined, so that
// a place that only begins like a name costs no call, and the tables stay
// in their registers.
template <class V>
[[gnu::always_inline]] inline bool note_names_among(const NameSearch& search, const char* text,
                                                    std::size_t size, std::size_t block,
                                                    std::uint64_t places, FoundPlaces& found) {
  while (places != 0) {
    const std::size_t place = highest_place<V>(places);
    if (some_name_at(search, text, size, block + place) && note_place(found, block + place)) {
      return true;
    }
    places = without_place<V>(places, place);
  }
  return false;
}

// From the end backwards, 64 mask bits' worth of places at a time, then
// one vector at a time; each vector reads two bytes past its places, so the
// last two places of the text, and what is left before the first whole
// vector, go the portable way.
template <class V, bool kBytesUnder80>
std::size_t find_last_names(const NameSearch& search, const char* text, std::size_t size,
                            FoundPlaces& found) {
  constexpr std::size_t kBeyond = 2;
  constexpr std::size_t kVectors = 64 / (V::kWidth * V::kMaskBits);
  constexpr std::size_t kBlock = kVectors * V::kWidth;
  std::size_t to = size > kBeyond ? size - kBeyond : 0;
  if (note_names_portable(search, text, size, to, size, found)) return found.count;
  const Tables<V> tables = tables_of<V>(search);
  // A stretch of blocks at a time: the blocks with places are listed without
  // a branch, then looked at, since few blocks hold one and a branch on each
  // block would mostly guess wrong where they do.
  constexpr std::size_t kStretch = 32;
  struct Listed {
    std::size_t block;
    std::uint64_t places;
  } listed[kStretch];
  while (to >= kBlock) {
    const std::size_t blocks = to / kBlock < kStretch ? to / kBlock : kStretch;
    std::size_t count = 0;
    for (std::size_t i = 0; i < blocks; ++i) {
      to -= kBlock;
      listed[count] = {to, name_places<V, kBytesUnder80, kVectors>(tables, text + to)};
      count += listed[count].places != 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (note_names_among<V>(search, text, size, listed[i].block, listed[i].places, found)) {
        return found.count;
      }
    }
  }
  for (; to >= V::kWidth; to -= V::kWidth) {
    const std::size_t block = to - V::kWidth;
    const std::uint64_t places = name_places<V, kBytesUnder80, 1>(tables, text + block);
    if (places != 0 && note_names_among<V>(search, text, size, block, places, found)) {
      return found.count;
    }
  }
  // The first places, with a vector from the text's start whose last places
  // have been looked at already.
  if (to > 0 && size >= V::kWidth + kBeyond) {
    const std::uint64_t places = name_places<V, kBytesUnder80, 1>(tables, text) &
                                 ((std::uint64_t{1} << (to * V::kMaskBits)) - 1);
    note_names_among<V>(search, text, size, 0, places, found);
    return found.count;
  }
  note_names_portable(search, text, size, 0, to, found);
  return found.count;
}

// 64 mask bits at a time: as many vectors as fill them.
template <class V>
std::size_t find_line_start(const LineStartSearch& search, const char* text, std::size_t size,
                            std::size_t from) {
  constexpr std::size_t kVectors = 64 / (V::kWidth * V::kMaskBits);
  constexpr std::size_t kBlock = kVectors * V::kWidth;
  const std::size_t p0 = search.picked[0];
  const std::size_t p1 = search.picked[1];
  const std::size_t p2 = search.picked[2];
  const std::size_t furthest = p0 > p1 ? (p0 > p2 ? p0 : p2) : (p1 > p2 ? p1 : p2);
  const std::size_t reach = furthest + kBlock;
  const char* const wanted = search.bytes.data();
  const typename V::Reg first = V::splat(static_cast<std::uint8_t>(wanted[p0]));
  const typename V::Reg second = V::splat(static_cast<std::uint8_t>(wanted[p1]));
  const typename V::Reg third = V::splat(static_cast<std::uint8_t>(wanted[p2]));
  std::size_t block = from;
  for (; size >= reach && block <= size - reach; block += kBlock) {
    std::uint64_t places = 0;
    for (std::size_t i = 0; i < kVectors; ++i) {
      const char* const at = text + block + i * V::kWidth;
      const typename V::Reg all =
          V::both(V::both(V::equal(V::load(at + p0), first), V::equal(V::load(at + p1), second)),
                  V::equal(V::load(at + p2), third));
      places |= V::mask_of(all) << (i * V::kWidth * V::kMaskBits);
    }
    for (; places != 0;) {
      const std::size_t place = lowest_place<V>(places);
      if (line_starts_with(search, text, size, block + place)) return block + place;
      places = without_place<V>(places, place);
    }
  }
  return find_line_start_portable(search, text, size, block);
}

// 64 mask bits at a time, then the portable way for the rest.
template <class V>
std::size_t find_line_ends(const char* text, std::size_t size, std::size_t from,
                           std::uint32_t* ends, std::size_t most) {
  constexpr std::size_t kVectors = 64 / (V::kWidth * V::kMaskBits);
  constexpr std::size_t kBlock = kVectors * V::kWidth;
  const typename V::Reg line_end = V::splat('\n');
  std::size_t count = 0;
  std::size_t block = from;
  for (; size >= kBlock && block <= size - kBlock; block += kBlock) {
    std::uint64_t places = 0;
    for (std::size_t i = 0; i < kVectors; ++i) {
      places |= V::mask_of(V::equal(V::load(text + block + i * V::kWidth), line_end))
                << (i * V::kWidth * V::kMaskBits);
    }
    for (; places != 0; places = without_lowest_place<V>(places)) {
      ends[count++] = static_cast<std::uint32_t>(block + lowest_place<V>(places));
      if (count == most) return count;
    }
  }
  return count + find_line_ends_portable(text, size, block, ends + count, most - count);
}

// Bit b (kMaskBits bits on) set where the name's first byte stands at
// text + at + b and its last byte `length` - 1 bytes on, bit 5 (a letter's
// case) of each ignored.
template <class V>
std::uint64_t first_and_last_bytes(const char* text, std::size_t at, std::size_t length,
                                   typename V::Reg first, typename V::Reg last) {
  const typename V::Reg case_bit = V::splat(0x20);
  return V::mask_of(V::both(V::equal(V::either(V::load(text + at), case_bit), first),
                            V::equal(V::either(V::load(text + at + length - 1), case_bit), last)));
}

// Whether the name's first and last bytes, bit 5 of each ignored, stand
// where the name could, anywhere in the text: a vector of places at a time,
// the last places with a vector that ends at the last place. A text with
// fewer places than a vector goes the portable way. Nothing is called, so
// that the loop over a batch of lines keeps its state in registers.
template <class V>
bool may_hold_name(const char* text, std::size_t size, const char* name, std::size_t length) {
  if (size < length) return false;
  const std::size_t places = size - length + 1;
  if (places < V::kWidth) return may_hold_name_portable(text, size, name, length);
  const typename V::Reg first = V::splat(static_cast<std::uint8_t>(name[0] | 0x20));
  const typename V::Reg last = V::splat(static_cast<std::uint8_t>(name[length - 1] | 0x20));
  // A return from the loop, not a second condition in it: with one, GCC
  // kept the loop's flags in memory.
  for (std::size_t at = 0; at + V::kWidth < places; at += V::kWidth) {
    if (first_and_last_bytes<V>(text, at, length, first, last) != 0) return true;
  }
  return first_and_last_bytes<V>(text, places - V::kWidth, length, first, last) != 0;
}

template <class V>
bool may_hold_one_of(const char* line, std::size_t size, const FewNames& names) {
  for (std::size_t i = 0; i < names.count; ++i) {
    if (may_hold_name<V>(line, size, names.bytes[i], names.length[i])) return true;
  }
  return names.count == 0;
}

template <class V>
std::size_t lines_to_look_at(const char* text, const std::uint32_t* starts,
                             const std::uint32_t* ends, const FewNames* const* names,
                             std::size_t count, std::uint32_t* kept) {
  std::size_t kept_count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    kept[kept_count] = static_cast<std::uint32_t>(i);
    kept_count += static_cast<std::size_t>(
        names[i] == nullptr ||
        may_hold_one_of<V>(text + starts[i], ends[i] - starts[i], *names[i]));
  }
  return kept_count;
}

}  // namespace

// Each target's file names its vector type here and then defines its
// table with target_kernels().
template <SimdPath path>
struct VectorOf;

template <SimdPath path>
constexpr SearchKernels target_kernels() {
  return SearchKernels{
      &TargetSearches<path>::find_last_names, &TargetSearches<path>::lines_to_look_at,
      &TargetSearches<path>::find_line_ends, &TargetSearches<path>::find_line_start};
}

template <SimdPath path>
std::size_t TargetSearches<path>::find_last_names(const NameSearch& search, const char* text,
                                                  std::size_t size, FoundPlaces& found) {
  using V = typename VectorOf<path>::type;
  return search.bytes_under_80 ? kernels::find_last_names<V, true>(search, text, size, found)
                               : kernels::find_last_names<V, false>(search, text, size, found);
}

template <SimdPath path>
std::size_t TargetSearches<path>::lines_to_look_at(const char* text, const std::uint32_t* starts,
                                                   const std::uint32_t* ends,
                                                   const FewNames* const* names, std::size_t count,
                                                   std::uint32_t* kept) {
  return kernels::lines_to_look_at<typename VectorOf<path>::type>(text, starts, ends, names, count,
                                                                  kept);
}

template <SimdPath path>
std::size_t TargetSearches<path>::find_line_ends(const char* text, std::size_t size,
                                                 std::size_t from, std::uint32_t* ends,
                                                 std::size_t most) {
  return kernels::find_line_ends<typename VectorOf<path>::type>(text, size, from, ends, most);
}

template <SimdPath path>
std::size_t TargetSearches<path>::find_line_start(const LineStartSearch& search, const char* text,
                                                  std::size_t size, std::size_t from) {
  return kernels::find_line_start<typename VectorOf<path>::type>(search, text, size, from);
}

}  // namespace last10ca::kernels
