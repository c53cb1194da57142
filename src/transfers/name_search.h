// The search of the transfer log scan for the callers' handles: all of them
// at once over a buffer of log text, each in either case of the letters a to
// z, without an upper-case copy of the text. A handle's first two bytes pick
// the places worth a closer look; only there is the whole handle compared.
//
// On x86-64 CPUs with AVX2 the places are found 32 bytes at a time, on
// 64-bit ARM CPUs with NEON 16 at a time; every other CPU, and the Windows
// build on one without AVX2, takes the portable path, which finds the same
// places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace last10ca {

using NameSet = std::uint32_t;  // bit i: names[i]

struct NameSearch {
  static constexpr std::size_t kMostNames = 32;
  std::vector<std::string> names;  // upper case, none empty, each once
  NameSet active = 0;              // the names looked for now
  // For each byte value, the names it may begin, and the names whose second
  // byte it may be (any byte for a name of one byte), in either case.
  std::array<NameSet, 256> first{};
  std::array<NameSet, 256> second{};
  // The vector path's nibble tables of the active names' first three bytes
  // (any byte past a name's end), for text bytes with bit 5 set, which makes
  // letters lower case: bit i % 8 for names[i], the 16 entries twice over,
  // once for each 128-bit lane.
  struct Nibbles {
    alignas(32) std::array<std::uint8_t, 32> low{};
    alignas(32) std::array<std::uint8_t, 32> high{};
  };
  std::array<Nibbles, 3> nibbles;
};

enum class SearchWidth { portable, avx2, neon };

// The widest path that this CPU runs.
SearchWidth widest_search_width();
// The path the searches take from now on; the widest by default. Asking for
// any but the portable or the widest gives the portable path.
void use_search_width(SearchWidth path);
SearchWidth search_width();

// `names` upper case, none empty, each once, at most kMostNames; all active.
NameSearch name_search(const std::vector<std::string>& names);
void look_for(NameSearch& search, NameSet names);

// Where the last place in `text` starts at which one of the active names
// stands, in any case of a to z; npos when there is none.
std::size_t find_last_name(const NameSearch& search, std::string_view text);

// The search for a line of log text that begins with given bytes: three of
// them, those rarest in a sample of the text, pick the places worth a full
// comparison.
struct LineStartSearch {
  std::string_view bytes;  // not empty, no LF
  std::array<std::size_t, 3> picked{};
};

LineStartSearch line_start_search(std::string_view bytes, std::string_view sample);
// The first place at or after `from` where a line of `text` begins with the
// bytes (a line begins at 0 and after each LF); npos when there is none.
std::size_t find_line_start(const LineStartSearch& search, std::string_view text, std::size_t from);

}  // namespace last10ca
