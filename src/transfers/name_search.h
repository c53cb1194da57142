// The searches of the transfer log scan: for the callers' handles, all of
// them at once over a buffer of log text, each in either case of the letters
// a to z, without an upper-case copy of the text; and for the line that
// begins with the resume line's bytes.
//
// The handle search looks at each place's first three bytes: a nibble
// table per byte says which names may stand there (the Teddy method), and
// only at such places are a handle's first eight bytes compared, in one
// step, and then, where they stand, the whole handle. The line search checks
// three bytes of the resume line, the rarest in a sample of the log, and
// compares the whole line only where all three stand.
//
// Each search is written once over a vector of compile-time width
// (vector_search.h) and compiled for every target this build has: AVX2 (32
// bytes) and SSSE3 (16 bytes) on x86-64, NEON (16 bytes) on ARM. SSSE3 and not
// plain SSE2 makes the 16-byte x86-64 path, because the nibble tables need its
// byte shuffle (PSHUFB); every x86-64 CPU since 2006 but the first Athlon 64
// and Phenom generations has it, and those take the portable path, which
// finds the same places one byte at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifndef LAST10CA_PAIR_ENTRY_BITS
#define LAST10CA_PAIR_ENTRY_BITS 16
#endif

namespace last10ca {

enum class SimdPath { portable, ssse3, avx2, neon };

// Every path that this build has and this CPU runs, the portable one first.
std::vector<SimdPath> search_paths_of_this_cpu();
// The widest of them, capped by a LAST10CA_SIMD value: "none" gives the
// portable path, "128" the widest of at most 16 bytes, "256" (or a cap above
// the CPU) the widest; no value, or any other, leaves the widest.
SimdPath capped_search_path(const std::vector<SimdPath>& paths,
                            const std::optional<std::string>& cap);
// The path of this run: the widest, capped by the environment variable
// LAST10CA_SIMD, worked out at the first call and kept for the run.
SimdPath search_path_of_run();

using NameSet = std::uint32_t;  // bit i: names[i]

// What the names are, for every search among them: made once, and shared
// by the searches of a run, which differ only in the names they look for.
struct NameTable {
  static constexpr std::size_t kMostNames = 32;
  std::vector<std::string> names;  // upper case, none empty, each once
  // For each byte value, the names it may begin, and the names whose second
  // byte it may be (any byte for a name of one byte), in either case.
  NameSet first[256]{};
  NameSet second[256]{};
  // Each name's first eight bytes at most, for a test of a place in one
  // compare before the whole name: bytes | fold, over the bytes of `care`,
  // equals `bytes` where the name may stand. `fold` has bit 5 of each letter,
  // so either case passes; other bytes must be as they are.
  struct Prefix {
    std::uint64_t bytes = 0;
    std::uint64_t fold = 0;
    std::uint64_t care = 0;
  };
  Prefix prefixes[kMostNames]{};
  // The portable path's test of places: for each pair of bytes, bit 5 of
  // each ignored, bit j set where a name has such a pair at offset j, for j
  // below kPairOffsets. A name that starts at a place has its pairs at that
  // place and at each of the next ones, so of every shortest - 1 pairs of
  // the text (kPairOffsets at most) one is looked up, and its bits say the
  // places where a name may start. Each pair has an entry of its own; the
  // DOS build's table of 2,048 entries (LAST10CA_PAIR_ENTRY_BITS 11) mixes
  // them.
  static constexpr unsigned kPairEntryBits = LAST10CA_PAIR_ENTRY_BITS;
  static_assert(kPairEntryBits >= 8 && kPairEntryBits <= 16);
  static constexpr std::size_t kPairEntries = std::size_t{1} << kPairEntryBits;
  static constexpr std::size_t kPairOffsets = 8;
  std::uint8_t pair_offsets[kPairEntries]{};
};

// `names` upper case, none empty, each once, at most kMostNames. On the
// heap: larger than the DOS build's stack.
std::unique_ptr<NameTable> name_table(const std::vector<std::string>& names);

// A search for some of a table's names: what depends on which of them are
// looked for.
struct NameSearch {
  static constexpr std::size_t kMostNames = NameTable::kMostNames;
  using Prefix = NameTable::Prefix;
  // The vector paths' nibble tables of the active names' first three bytes
  // (any byte past a name's end), in either case: the high nibble's entry
  // answers alike with and without bit 5 (a letter's case), so the text is
  // looked up as it stands. Bit i % 8 for names[i], the 16 entries twice over,
  // once for each 128-bit lane of a 256-bit vector. Plain arrays, so that
  // the vector code touches no library code.
  struct Nibbles {
    alignas(32) std::uint8_t low[32];
    alignas(32) std::uint8_t high[32];
  };
  Nibbles nibbles[3]{};
  // The active names' own pairs, for a text as short as a line: a bit for
  // each pair (bit 5 of each byte ignored, mixed into kActivePairBits) that
  // an active name has at an offset below the stride. A line of a busy
  // board holds some caller's handle, whose pairs the table of all names
  // has; these let the handles of callers not looked for pass.
  static constexpr std::size_t kActivePairBits = 4096;
  std::uint8_t active_pairs[kActivePairBits / 8]{};
  const NameTable* table = nullptr;  // outlives the search
  NameSet active = 0;                // the names looked for now
  std::size_t shortest = 0;          // the shortest active name's length
  // No active name has a byte of 0x80 or more among its first three, and
  // none is shorter than three (which would let any byte follow it).
  bool bytes_under_80 = false;
  SimdPath path = SimdPath::portable;
};

// The search for all of the table's names.
NameSearch name_search(const NameTable& table, SimdPath path);
void look_for(NameSearch& search, NameSet names);

// The places in `text` (no longer than 4 GiB) where one of the active
// names starts, in any case of a to z, last first: as many as `places`
// holds at most, written to it; how many there are. The search stops once
// `places` is full.
std::size_t find_last_names(const NameSearch& search, std::string_view text,
                            std::span<std::uint32_t> places);
// The last of them; npos when there is none.
std::size_t find_last_name(const NameSearch& search, std::string_view text);

// Up to kFewNames names, as plain bytes for the vector code: a line is
// looked for each of them alone, by the name's first and last bytes, which
// costs less than the nibble tables over a text as short as a line; the
// rules then judge the few lines where both stand.
inline constexpr std::size_t kFewNames = 4;
struct FewNames {
  std::size_t count = 0;  // 0 for more names than kFewNames, or on the portable path
  const char* bytes[kFewNames]{};
  std::size_t length[kFewNames]{};
};
// The active names of a search, pointing into its table.
FewNames few_names(const NameSearch& search);

// Of the lines [starts[i], ends[i]) of `text`, i < count, the ones worth a
// close look: each where the first and last bytes of one of names[i], bit 5
// (a letter's case) of each ignored, stand as far apart as in the name, and
// each whose names[i] is null or has no names (there is no telling). Every
// line that holds one of its names in any case of a to z is among them.
// Their i go to `kept` in order; how many there are.
std::size_t lines_to_look_at(SimdPath path, std::string_view text, const std::uint32_t* starts,
                             const std::uint32_t* ends, const FewNames* const* names,
                             std::size_t count, std::uint32_t* kept);

// The places of the LFs in `text` from `from` on, in order, at most `most`
// of them, written to `ends` (text no longer than 4 GiB); how many there are.
std::size_t find_line_ends(SimdPath path, std::string_view text, std::size_t from,
                           std::uint32_t* ends, std::size_t most);

// The search for a line of log text that begins with given bytes: three of
// them, those rarest in a sample of the text, pick the places worth a full
// comparison.
struct LineStartSearch {
  SimdPath path = SimdPath::portable;
  std::string_view bytes;  // not empty, no LF
  std::array<std::size_t, 3> picked{};
};

LineStartSearch line_start_search(std::string_view bytes, std::string_view sample, SimdPath path);
// Whether the three picked bytes stand at their places from `at` on, which
// holds at least as many bytes as the search's.
inline bool picked_bytes_stand(const LineStartSearch& search, const char* at) {
  const auto [p0, p1, p2] = search.picked;
  return at[p0] == search.bytes[p0] && at[p1] == search.bytes[p1] && at[p2] == search.bytes[p2];
}
// The first place at or after `from` where a line of `text` begins with the
// bytes (a line begins at 0 and after each LF); npos when there is none.
std::size_t find_line_start(const LineStartSearch& search, std::string_view text, std::size_t from);

}  // namespace last10ca
