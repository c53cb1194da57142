// The entry points of the searches for each target (name_search.h says
// which exist) and the byte-at-a-time steps that every path shares: the
// portable search itself, and the full comparison at a place that a vector
// has picked. Texts are a pointer and a size, so that the vector code calls
// nothing of the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transfers/name_search.h"

namespace last10ca::kernels {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Where the handle search writes the places it finds.
struct FoundPlaces {
  std::uint32_t* places;
  std::size_t count;
  std::size_t most;
};

// Whether an active name stands at `at` once its first two bytes fit; the
// whole name is compared only then.
bool whole_name_at(const NameSearch& search, NameSet names, const char* text, std::size_t size,
                   std::size_t at);

// Each target's code has its own copy of these, inlined where they are
// called.
namespace {

// Whether the name's first and last bytes, bit 5 of each ignored, stand
// anywhere in the text where the name could, one place at a time.
inline bool may_hold_name_portable(const char* text, std::size_t size, const char* name,
                                   std::size_t length) {
  const unsigned first = static_cast<unsigned char>(name[0]) | 0x20u;
  const unsigned last = static_cast<unsigned char>(name[length - 1]) | 0x20u;
  for (std::size_t at = 0; at + length <= size; ++at) {
    if ((static_cast<unsigned char>(text[at]) | 0x20u) == first &&
        (static_cast<unsigned char>(text[at + length - 1]) | 0x20u) == last) {
      return true;
    }
  }
  return false;
}

// Of `names`, those whose first eight bytes at most stand at `bytes` (eight
// bytes to read), in any case of a to z: a necessary test, inlined, so
// that text which only begins like a name costs no call.
inline NameSet names_with_prefix_at(const NameSearch& search, NameSet names, const char* bytes) {
  std::uint64_t word;
  __builtin_memcpy(&word, bytes, sizeof word);
  NameSet kept = 0;
  for (; names != 0; names &= names - 1) {
    const NameTable::Prefix& prefix = search.table->prefixes[__builtin_ctz(names)];
    if (((word | prefix.fold) & prefix.care) == prefix.bytes) kept |= names & (~names + 1);
  }
  return kept;
}

// Whether an active name stands at `at`, in any case of a to z.
inline bool some_name_at(const NameSearch& search, const char* text, std::size_t size,
                         std::size_t at) {
  const NameTable& table = *search.table;
  NameSet names = table.first[static_cast<unsigned char>(text[at])] & search.active;
  if (names != 0 && at + 1 < size) names &= table.second[static_cast<unsigned char>(text[at + 1])];
  if (names != 0 && size - at >= sizeof(std::uint64_t)) {
    names = names_with_prefix_at(search, names, text + at);
  }
  return names != 0 && whole_name_at(search, names, text, size, at);
}

// Notes a place; whether `found` is full then.
inline bool note_place(FoundPlaces& found, std::size_t place) {
  found.places[found.count++] = static_cast<std::uint32_t>(place);
  return found.count == found.most;
}

// The places in [from, to) where an active name starts, last first, go to
// `found` until it is full; whether it is.
inline bool note_names_portable(const NameSearch& search, const char* text, std::size_t size,
                                std::size_t from, std::size_t to, FoundPlaces& found) {
  // Four bytes' first-byte entries at a time, and one branch on them all: a
  // branch on each byte would go wrong at every common letter that begins a
  // handle.
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text);
  const NameSet* const first = search.table->first;
  std::size_t at = to;
  while (at >= from + 4) {
    const NameSet any =
        first[bytes[at - 1]] | first[bytes[at - 2]] | first[bytes[at - 3]] | first[bytes[at - 4]];
    if ((any & search.active) != 0) {
      for (std::size_t place = at; place > at - 4;) {
        --place;
        if (some_name_at(search, text, size, place) && note_place(found, place)) return true;
      }
    }
    at -= 4;
  }
  while (at > from) {
    --at;
    if (some_name_at(search, text, size, at) && note_place(found, at)) return true;
  }
  return false;
}

// The index of the pair of bytes in bits 0 to 15 of `bytes`, the first
// lowest (higher bits do not matter), bit 5 of each ignored, in a table of
// 2^kBits: the pair itself where each pair has its own; in a smaller table,
// the top bits of its product with a constant, which spread the pairs of
// letters, digits and blanks over the table.
template <unsigned kBits>
std::size_t pair_index(std::uint32_t bytes) {
  constexpr std::uint32_t kMix = kBits == 16 ? 1u : 0x9e3bu;
  return ((bytes | 0x2020u) * (kMix << 16)) >> (32 - kBits);
}

// The entry of NameTable::pair_offsets.
inline std::size_t pair_entry_of(std::uint32_t bytes) {
  return pair_index<NameTable::kPairEntryBits>(bytes);
}

// The bytes at `at`, as many as `Word` holds, the first lowest.
template <class Word>
Word bytes_at(const unsigned char* at) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  Word word = 0;
  __builtin_memcpy(&word, at, sizeof word);
  return word;
}

inline std::size_t pair_entry(const unsigned char* bytes) {
  return pair_entry_of(bytes_at<std::uint16_t>(bytes));
}

// The bit of NameSearch::active_pairs for the pair at `bytes`.
inline std::size_t active_pair_bit(const unsigned char* bytes) {
  static_assert(NameSearch::kActivePairBits == 4096);
  return pair_index<12>(bytes_at<std::uint16_t>(bytes));
}

inline bool pair_of_active_name(const NameSearch& search, const unsigned char* bytes) {
  const std::size_t bit = active_pair_bit(bytes);
  return (search.active_pairs[bit / 8] >> (bit % 8) & 1u) != 0;
}

// Whether the pair at `place` is a name's first, as where a name starts:
// a test that spares most places the closer look.
inline bool pair_begins_name(const NameTable& table, const char* text, std::size_t place) {
  return (table.pair_offsets[pair_entry(reinterpret_cast<const unsigned char*>(text) + place)] &
          1u) != 0;
}

// The places that `offsets` (bits of NameTable::pair_offsets) name below
// the pair at `pair`, where an active name starts, go to `found`, last
// first, until it is full; whether it is.
inline bool note_names_before_pair(const NameSearch& search, const char* text, std::size_t size,
                                   std::size_t pair, unsigned offsets, FoundPlaces& found) {
  // Lowest offset first, so that the places come last first.
  for (; offsets != 0; offsets &= offsets - 1) {
    const auto offset = static_cast<std::size_t>(__builtin_ctz(offsets));
    if (offset > pair) return false;
    const std::size_t place = pair - offset;
    if (pair_begins_name(*search.table, text, place) && some_name_at(search, text, size, place) &&
        note_place(found, place)) {
      return true;
    }
  }
  return false;
}

// The portable path's stride: a pair of bytes is looked up every shortest
// - 1 places, kPairOffsets at most, so that each active name has one of its
// pairs at an offset below it.
inline std::size_t pair_stride(const NameSearch& search) {
  return search.shortest - 1 < NameTable::kPairOffsets ? search.shortest - 1
                                                       : NameTable::kPairOffsets;
}

// Texts shorter than this are lines, as the walk line by line looks at them.
inline constexpr std::size_t kShortText = 256;

// The places in the text where an active name starts, last first, go to
// `found` until it is full; how many there are. Every stride places from
// the end one pair of bytes is looked up, two at a time with one branch on
// both, and only the places their entries name are looked at closely:
// lookups a few bytes apart, none of which waits for another. For names of
// two bytes and more.
inline std::size_t find_last_names_by_pairs(const NameSearch& search, const char* text,
                                            std::size_t size, FoundPlaces& found) {
  if (size < search.shortest) return found.count;
  const std::size_t stride = pair_stride(search);
  const unsigned within_stride = (1u << stride) - 1;
  const std::uint8_t* const pair_offsets = search.table->pair_offsets;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text);
  const auto looked_at_alone = [&](std::size_t pair) {
    const unsigned offsets = pair_offsets[pair_entry(bytes + pair)] & within_stride;
    return note_names_before_pair(search, text, size, pair, offsets, found);
  };
  std::size_t pair = size - search.shortest;
  // A line: only where its pair is one of the active names' own.
  if (size < kShortText) {
    for (;; pair -= stride) {
      if (pair_of_active_name(search, bytes + pair) && looked_at_alone(pair)) return found.count;
      if (pair < stride) return found.count;
    }
  }
  // The last pairs alone where four bytes from them pass the text's end;
  // then two pairs at a time, each read with the two bytes after it, which
  // the entry passes over.
  for (; pair + sizeof(std::uint32_t) > size; pair -= stride) {
    if (looked_at_alone(pair) || pair < stride) return found.count;
  }
  for (; pair >= 2 * stride; pair -= 2 * stride) {
    const unsigned later =
        pair_offsets[pair_entry_of(bytes_at<std::uint32_t>(bytes + pair))] & within_stride;
    const unsigned earlier =
        pair_offsets[pair_entry_of(bytes_at<std::uint32_t>(bytes + pair - stride))] & within_stride;
    if ((later | earlier) != 0 &&
        (note_names_before_pair(search, text, size, pair, later, found) ||
         note_names_before_pair(search, text, size, pair - stride, earlier, found))) {
      return found.count;
    }
  }
  for (;; pair -= stride) {
    if (looked_at_alone(pair) || pair < stride) break;
  }
  return found.count;
}

// The LFs in [from, size), at most `most`, written to `ends` in order; how
// many there are.
inline std::size_t find_line_ends_portable(const char* text, std::size_t size, std::size_t from,
                                           std::uint32_t* ends, std::size_t most) {
  std::size_t count = 0;
  for (std::size_t at = from; at < size && count < most; ++at) {
    const void* found = __builtin_memchr(text + at, '\n', size - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    ends[count++] = static_cast<std::uint32_t>(at);
  }
  return count;
}

}  // namespace

// Whether a line begins at `at` with the bytes searched for.
bool line_starts_with(const LineStartSearch& search, const char* text, std::size_t size,
                      std::size_t at);
std::size_t find_line_start_portable(const LineStartSearch& search, const char* text,
                                     std::size_t size, std::size_t from);

// The searches of one path, as a table: the path is chosen once, and every
// search calls through its path's table. Each vector target's source file
// (search_avx2.cpp, search_ssse3.cpp, search_neon.cpp), the one compiled for
// its CPU, defines its table; name_search.cpp the portable one, and the list
// of the tables this build has.
struct SearchKernels {
  std::size_t (*find_last_names)(const NameSearch& search, const char* text, std::size_t size,
                                 FoundPlaces& found);
  std::size_t (*lines_to_look_at)(const char* text, const std::uint32_t* starts,
                                  const std::uint32_t* ends, const FewNames* const* names,
                                  std::size_t count, std::uint32_t* kept);
  std::size_t (*find_line_ends)(const char* text, std::size_t size, std::size_t from,
                                std::uint32_t* ends, std::size_t most);
  std::size_t (*find_line_start)(const LineStartSearch& search, const char* text, std::size_t size,
                                 std::size_t from);
};

extern const SearchKernels kPortableKernels;
extern const SearchKernels kSsse3Kernels;
extern const SearchKernels kAvx2Kernels;
extern const SearchKernels kNeonKernels;

// The searches of one vector target: written once in vector_search.h and
// built only in that target's source file, for its table.
template <SimdPath path>
struct TargetSearches {
  static std::size_t find_last_names(const NameSearch& search, const char* text, std::size_t size,
                                     FoundPlaces& found);
  static std::size_t lines_to_look_at(const char* text, const std::uint32_t* starts,
                                      const std::uint32_t* ends, const FewNames* const* names,
                                      std::size_t count, std::uint32_t* kept);
  static std::size_t find_line_ends(const char* text, std::size_t size, std::size_t from,
                                    std::uint32_t* ends, std::size_t most);
  static std::size_t find_line_start(const LineStartSearch& search, const char* text,
                                     std::size_t size, std::size_t from);
};

}  // namespace last10ca::kernels
