/*
 * Picks the widest search code that both this build and this CPU have, builds the tables it reads,
 * and forwards each search to it. What depends on the names alone is worked out once in a
 * NameTable; what depends on which of them are looked for is rebuilt in a NameSearch whenever that
 * set changes. The public functions turn views into plain pointers and call through the kernel
 * table of their path, so a path must be one this build has. The portable kernels, or the entries
 * to them, stand here too.
 */
#include "transfers/name_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "transfers/credit_rules.h"
#include "transfers/search_kernels.h"

namespace last10ca {

namespace kernels {

// Takes the candidate names from lowest index up and stops at the first that stands at the place;
// an empty set gives false. The caller learns that some name stands there, not which.
bool whole_name_at(const NameSearch& search, NameSet names, const char* text, std::size_t size,
                   std::size_t at) {
  const std::string_view whole(text, size);
  // names & (names - 1) clears the lowest set bit: 10100 in binary tests names[2], then names[4],
  // and ends at 0.
  for (; names != 0; names &= names - 1) {
    if (name_stands_at(whole, at,
                       search.table->names[static_cast<std::size_t>(std::countr_zero(names))])) {
      return true;
    }
  }
  return false;
}

bool line_starts_with(const LineStartSearch& search, const char* text, std::size_t size,
                      std::size_t at) {
  const std::string_view bytes = search.bytes;
  // The order of the tests matters: at == 0 keeps text[-1] from being read, and the length test
  // keeps memcmp inside the text. `at` must not be above `size`, or the unsigned difference wraps
  // round to a huge length.
  return (at == 0 || text[at - 1] == '\n') && size - at >= bytes.size() &&
         std::memcmp(text + at, bytes.data(), bytes.size()) == 0;
}

// Stops at the first picked byte with the library's byte search.
std::size_t find_line_start_portable(const LineStartSearch& search, const char* text,
                                     std::size_t size, std::size_t from) {
  const std::size_t first = search.picked[0];
  const char wanted = search.bytes[first];
  // `at` runs over places of the picked byte, not of line starts. With first = 3 and from = 10 the
  // search begins at 13, and a byte found at 20 means a line start at 17. So at - first never
  // falls below `from`, and a failed place costs one step on.
  for (std::size_t at = from + first; at < size; ++at) {
    const void* found = std::memchr(text + at, wanted, size - at);
    if (found == nullptr) return kNotFound;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    if (line_starts_with(search, text, size, at - first)) return at - first;
  }
  return kNotFound;
}

// Byte by byte, looking at each line closely costs no more than a test.
const SearchKernels kPortableKernels{
    [](const NameSearch& search, const char* text, std::size_t size, FoundPlaces& found) {
      // A name of one byte has no pair of bytes to look up, so a set that holds one is searched
      // place by place.
      if (search.shortest >= 2) return find_last_names_by_pairs(search, text, size, found);
      note_names_portable(search, text, size, 0, size, found);
      return found.count;
    },
    [](const char*, const std::uint32_t*, const std::uint32_t*, const FewNames* const*,
       std::size_t count, std::uint32_t* kept) {
      // Keeping each line is a valid answer, since the result may hold lines without a name but
      // must not miss one that has it.
      for (std::size_t i = 0; i < count; ++i) kept[i] = static_cast<std::uint32_t>(i);
      return count;
    },
    find_line_ends_portable, find_line_start_portable};

}  // namespace kernels

namespace {

// The tables of the paths that this build has, by path.
constexpr std::array<const kernels::SearchKernels*, 4> kCompiledKernels{
    &kernels::kPortableKernels,
#ifdef LAST10CA_SEARCH_SSSE3
    &kernels::kSsse3Kernels,
#else
    nullptr,
#endif
#ifdef LAST10CA_SEARCH_AVX2
    &kernels::kAvx2Kernels,
#else
    nullptr,
#endif
#ifdef LAST10CA_SEARCH_NEON
    &kernels::kNeonKernels,
#else
    nullptr,
#endif
};
// The kernel table is indexed by the enum's value, so a reordered enum would pair a path with
// another path's code; this stops the build instead.
static_assert(static_cast<int>(SimdPath::ssse3) == 1 && static_cast<int>(SimdPath::avx2) == 2 &&
              static_cast<int>(SimdPath::neon) == 3);

// The entry of a path that this build lacks is null and would be dereferenced here. Paths taken
// from search_paths_of_this_cpu have an entry.
const kernels::SearchKernels& kernels_of(SimdPath path) {
  return *kCompiledKernels[static_cast<std::size_t>(path)];
}

// The byte and, for a letter, its lower-case twin.
std::array<unsigned char, 2> both_cases(char upper_byte) {
  const auto byte = static_cast<unsigned char>(upper_byte);
  if (upper_byte >= 'A' && upper_byte <= 'Z') return {byte, static_cast<unsigned char>(byte + 32)};
  return {byte, byte};
}

// The text's bytes are looked up as they are, without bit 5 set first: a
// byte's bit 5 is bit 1 of its high nibble, so the high table answers both
// nibbles, with and without it, alike.
void add_nibbles(NameSearch::Nibbles& nibbles, unsigned char byte, std::uint8_t bucket) {
  // For 'K' (0x4B) the high nibble with bit 5 set is 6, and without it 4; both entries get the
  // bucket, so 'K' and 'k' (0x6B) pass. The low nibble, 11, is the same for both. Bytes that are
  // not letters get the same leniency, which the later compare of the name makes good.
  const unsigned high = (byte | 0x20u) >> 4;
  for (std::size_t lane : {0, 16}) {
    nibbles.low[lane + (byte & 15u)] |= bucket;
    nibbles.high[lane + high] |= bucket;
    nibbles.high[lane + (high & ~2u)] |= bucket;
  }
}

// Whether the CPU runs a path whose table this build has.
bool cpu_runs(SimdPath path) {
  switch (path) {
    case SimdPath::portable:
      return true;
    case SimdPath::ssse3:
    case SimdPath::avx2:
#if defined(LAST10CA_SEARCH_SSSE3) || defined(LAST10CA_SEARCH_AVX2)
      // Makes the CPU query valid even when the first call comes before the runtime's own
      // constructors have run; calling it again does no harm.
      __builtin_cpu_init();
      return path == SimdPath::avx2 ? __builtin_cpu_supports("avx2")
                                    : __builtin_cpu_supports("ssse3");
#else
      return false;
#endif
    case SimdPath::neon:
      return platform::cpu_has_neon();
  }
  return false;
}

// Bytes a step: what a cap of LAST10CA_SIMD compares.
std::size_t vector_width(SimdPath path) {
  switch (path) {
    case SimdPath::portable:
      return 0;
    case SimdPath::ssse3:
    case SimdPath::neon:
      return 16;
    case SimdPath::avx2:
      return 32;
  }
  return 0;
}

std::size_t found_or_npos(std::size_t at) {
  return at == kernels::kNotFound ? std::string_view::npos : at;
}

}  // namespace

std::vector<SimdPath> search_paths_of_this_cpu() {
  std::vector<SimdPath> paths;
  // Both tests are needed: in a build with AVX2 code alone, cpu_runs also says yes to SSSE3, whose
  // entry is null.
  for (SimdPath path : {SimdPath::portable, SimdPath::ssse3, SimdPath::neon, SimdPath::avx2}) {
    if (kCompiledKernels[static_cast<std::size_t>(path)] != nullptr && cpu_runs(path)) {
      paths.push_back(path);
    }
  }
  return paths;
}

// An empty `paths` gives the portable path. With portable, SSSE3 and AVX2 listed, "128" sets the
// limit to 16, so SSSE3 replaces portable and AVX2, at 32, is passed over. An unset cap equals
// neither string and leaves the limit at 32.
SimdPath capped_search_path(const std::vector<SimdPath>& paths,
                            const std::optional<std::string>& cap) {
  std::size_t widest = 32;
  if (cap == "none") widest = 0;
  if (cap == "128") widest = 16;
  SimdPath chosen = SimdPath::portable;
  for (SimdPath path : paths) {
    if (vector_width(path) <= widest && vector_width(path) >= vector_width(chosen)) chosen = path;
  }
  return chosen;
}

SimdPath search_path_of_run() {
  static const SimdPath path = capped_search_path(search_paths_of_this_cpu(),
                                                  platform::environment_variable("LAST10CA_SIMD"));
  return path;
}

namespace {

// "AB1" gives the bytes 61 62 31, the fold 20 20 00 and the care ff ff ff in hexadecimal, with
// zeros up to eight, so what follows a short name is ignored. Only letters are folded: setting bit
// 5 of any other byte would let a different character pass.
NameTable::Prefix prefix_of(std::string_view upper_name) {
  unsigned char bytes[8]{}, fold[8]{}, care[8]{};
  for (std::size_t i = 0; i < upper_name.size() && i < 8; ++i) {
    const auto byte = static_cast<unsigned char>(upper_name[i]);
    fold[i] = byte >= 'A' && byte <= 'Z' ? 0x20 : 0;
    bytes[i] = static_cast<unsigned char>(byte | fold[i]);
    care[i] = 0xff;
  }
  NameTable::Prefix prefix;
  // Copied in memory order, so the values match eight bytes of text loaded the same way, whatever
  // the CPU's byte order.
  std::memcpy(&prefix.bytes, bytes, 8);
  std::memcpy(&prefix.fold, fold, 8);
  std::memcpy(&prefix.care, care, 8);
  return prefix;
}

}  // namespace

// A name's index here is its bit in each NameSet and its place in `prefixes`, so more than 32
// names would overrun both. The first byte is read without a test, which is why no name may be
// empty.
std::unique_ptr<NameTable> name_table(const std::vector<std::string>& names) {
  auto made = std::make_unique<NameTable>();
  NameTable& table = *made;
  table.names = names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NameSet bit = NameSet{1} << i;
    table.prefixes[i] = prefix_of(names[i]);
    for (unsigned char byte : both_cases(names[i][0])) table.first[byte] |= bit;
    if (names[i].size() == 1) {
      // The text may go on with any byte after a one-byte name, so its bit must be in every entry
      // or a test of both bytes would drop it.
      for (NameSet& second : table.second) second |= bit;
    } else {
      for (unsigned char byte : both_cases(names[i][1])) table.second[byte] |= bit;
    }
    const auto* name = reinterpret_cast<const unsigned char*>(names[i].data());
    // "ABC" sets bit 0 in the entry of "AB" and bit 1 in that of "BC". A one-byte name sets
    // nothing, and the limit of eight offsets fits the entry's eight bits.
    for (std::size_t offset = 0; offset + 1 < names[i].size() && offset < NameTable::kPairOffsets;
         ++offset) {
      std::uint8_t& entry = table.pair_offsets[kernels::pair_entry(name + offset)];
      entry = static_cast<std::uint8_t>(entry | 1u << offset);
    }
  }
  return made;
}

NameSearch name_search(const NameTable& table, SimdPath path) {
  NameSearch search;
  search.table = &table;
  search.path = path;
  const std::size_t count = table.names.size();
  // Shifting a 32-bit value by 32 is undefined, so a full table gets its mask separately; three
  // names give 111 in binary.
  look_for(search, count == NameTable::kMostNames ? ~NameSet{0} : (NameSet{1} << count) - 1);
  return search;
}

namespace {

// The length of the shortest active name, which the portable path's stride
// follows.
std::size_t shortest_active_length(const NameSearch& search) {
  // Zero stands for "none yet" and is also the result when no name is active.
  std::size_t shortest = 0;
  for (std::size_t i = 0; i < search.table->names.size(); ++i) {
    const std::size_t length = search.table->names[i].size();
    if ((search.active & (NameSet{1} << i)) != 0 && (shortest == 0 || length < shortest)) {
      shortest = length;
    }
  }
  return shortest;
}

// The active names' pairs at each offset below the portable path's stride
// (NameSearch::active_pairs).
void fill_active_pairs(NameSearch& search) {
  std::fill(std::begin(search.active_pairs), std::end(search.active_pairs), std::uint8_t{0});
  const std::size_t stride = kernels::pair_stride(search);
  for (std::size_t i = 0; i < search.table->names.size(); ++i) {
    if ((search.active & (NameSet{1} << i)) == 0) continue;
    const auto* name = reinterpret_cast<const unsigned char*>(search.table->names[i].data());
    for (std::size_t offset = 0; offset < stride; ++offset) {
      const std::size_t bit = kernels::active_pair_bit(name + offset);
      // Bit 19, for example, is bit 3 of byte 2.
      search.active_pairs[bit / 8] =
          static_cast<std::uint8_t>(search.active_pairs[bit / 8] | 1u << (bit % 8));
    }
  }
}

}  // namespace

// May be called again on the same search to change the names: everything derived from the old set
// is cleared or overwritten. The shortest length must be set before the pairs are filled, because
// their stride follows it.
void look_for(NameSearch& search, NameSet names) {
  search.active = names;
  search.shortest = shortest_active_length(search);
  if (search.path == SimdPath::portable) fill_active_pairs(search);
  search.bytes_under_80 = true;
  for (NameSearch::Nibbles& nibbles : search.nibbles) nibbles = {};
  for (std::size_t i = 0; i < search.table->names.size(); ++i) {
    if ((names & (NameSet{1} << i)) == 0) continue;
    const std::string& name = search.table->names[i];
    // Names eight apart share a bucket: names[1] and names[9] both use bit 1. A bucket found in
    // the text therefore only narrows the choice.
    const auto bucket = static_cast<std::uint8_t>(1u << (i % 8));
    if (name.size() < std::size(search.nibbles)) search.bytes_under_80 = false;
    for (std::size_t place = 0; place < std::size(search.nibbles); ++place) {
      if (place < name.size()) {
        if (static_cast<unsigned char>(name[place]) >= 0x80) search.bytes_under_80 = false;
        add_nibbles(search.nibbles[place],
                    static_cast<unsigned char>(static_cast<unsigned char>(name[place]) | 0x20u),
                    bucket);
        continue;
      }
      // The bytes 0x00, 0x11 and so on to 0xFF have each low and each high nibble once, so past
      // the end of a short name any byte of text passes. Without this, a name of one or two bytes
      // would be found only before certain bytes.
      for (unsigned nibble = 0; nibble < 16; ++nibble) {
        add_nibbles(search.nibbles[place], static_cast<unsigned char>(nibble * 17), bucket);
      }
    }
  }
}

std::size_t find_last_names(const NameSearch& search, std::string_view text,
                            std::span<std::uint32_t> places) {
  // Lets the kernels count on at least one name to look for and room for at least one place.
  if (search.active == 0 || places.empty()) return 0;
  kernels::FoundPlaces found{places.data(), 0, places.size()};
  return kernels_of(search.path).find_last_names(search, text.data(), text.size(), found);
}

std::size_t find_last_name(const NameSearch& search, std::string_view text) {
  std::uint32_t place = 0;
  // Places come last first and the search stops when the room is used up, so room for one yields
  // the last place without searching the rest.
  return find_last_names(search, text, {&place, 1}) == 1 ? place : std::string_view::npos;
}

std::size_t lines_to_look_at(SimdPath path, std::string_view text, const std::uint32_t* starts,
                             const std::uint32_t* ends, const FewNames* const* names,
                             std::size_t count, std::uint32_t* kept) {
  return kernels_of(path).lines_to_look_at(text.data(), starts, ends, names, count, kept);
}

// The portable path has no cheaper way for a few names than for many.
FewNames few_names(const NameSearch& search) {
  FewNames few;
  // The empty result, with a count of 0, makes lines_to_look_at keep the lines it is given for, so
  // nothing is lost.
  if (search.path == SimdPath::portable ||
      std::popcount(search.active) > static_cast<int>(kFewNames)) {
    return few;
  }
  for (NameSet names = search.active; names != 0; names &= names - 1) {
    const std::string& name =
        search.table->names[static_cast<std::size_t>(std::countr_zero(names))];
    // Points into the table's own strings, so the result must not outlive the table, nor may the
    // names be changed meanwhile.
    few.bytes[few.count] = name.data();
    few.length[few.count] = name.size();
    ++few.count;
  }
  return few;
}

std::size_t find_line_ends(SimdPath path, std::string_view text, std::size_t from,
                           std::uint32_t* ends, std::size_t most) {
  return kernels_of(path).find_line_ends(text.data(), text.size(), from, ends, most);
}

// The picked bytes are the three rarest in the sample, the line's first
// bytes among equals; a shorter line repeats its last. One pass over the
// line keeps the three best so far, as a stable sort by count would order
// them.
LineStartSearch line_start_search(std::string_view bytes, std::string_view sample, SimdPath path) {
  // Bytes are counted exactly, upper and lower case apart, as the line is compared exactly too. An
  // empty sample makes all counts equal and so picks the line's first bytes. The result views
  // `bytes` without copying, so these must outlive it.
  std::array<std::size_t, 256> counts{};
  for (char c : sample) ++counts[static_cast<unsigned char>(c)];
  const auto count_at = [&](std::size_t i) { return counts[static_cast<unsigned char>(bytes[i])]; };
  LineStartSearch search{path, bytes, {}};
  std::size_t kept = 0;  // the best places so far, in order
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::size_t at = std::min(kept, search.picked.size());
    while (at > 0 && count_at(i) < count_at(search.picked[at - 1])) --at;
    // Not rarer than any of the three already kept.
    if (at == search.picked.size()) continue;
    // Moves the less rare places down from the end; when three are kept, the last drops out. For
    // "ABCD" with counts 5, 1, 3, 1 the places go from 0, to 1 0, to 1 2 0, and then to 1 3 2.
    for (std::size_t j = std::min(kept, search.picked.size() - 1); j > at; --j) {
      search.picked[j] = search.picked[j - 1];
    }
    search.picked[at] = i;
    kept = std::min(kept + 1, search.picked.size());
  }
  // A line of one byte ends with the places 0 0 0, so a test of all three stays inside the line.
  // The test of `kept` guards the index below it when `bytes` is empty.
  for (std::size_t i = kept; kept > 0 && i < search.picked.size(); ++i) {
    search.picked[i] = search.picked[kept - 1];
  }
  return search;
}

std::size_t find_line_start(const LineStartSearch& search, std::string_view text,
                            std::size_t from) {
  return found_or_npos(
      kernels_of(search.path).find_line_start(search, text.data(), text.size(), from));
}

}  // namespace last10ca
