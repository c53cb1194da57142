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

// Whether an active name stands at `at` once its first two bytes fit; the
// whole name is compared only then.
bool whole_name_at(const NameSearch& search, NameSet names, const char* text, std::size_t size,
                   std::size_t at);

// Each target's code has its own copy of these two, inlined where they are
// called.
namespace {

// Whether an active name stands at `at`, in any case of a to z.
inline bool some_name_at(const NameSearch& search, const char* text, std::size_t size,
                         std::size_t at) {
  NameSet names = search.first[static_cast<unsigned char>(text[at])] & search.active;
  if (names != 0 && at + 1 < size) names &= search.second[static_cast<unsigned char>(text[at + 1])];
  return names != 0 && whole_name_at(search, names, text, size, at);
}

// The last place in [from, to) where an active name starts.
inline std::size_t find_last_name_portable(const NameSearch& search, const char* text,
                                           std::size_t size, std::size_t from, std::size_t to) {
  for (std::size_t at = to; at > from;) {
    --at;
    if (some_name_at(search, text, size, at)) return at;
  }
  return kNotFound;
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

// The searches of one vector target: written once in vector_search.h and
// built only in that target's source file (search_avx2.cpp,
// search_ssse3.cpp, search_neon.cpp), the one compiled for its CPU.
template <SimdPath path>
struct TargetSearches {
  static std::size_t find_last_name(const NameSearch& search, const char* text, std::size_t size);
  static std::size_t find_line_ends(const char* text, std::size_t size, std::size_t from,
                                    std::uint32_t* ends, std::size_t most);
  static std::size_t find_line_start(const LineStartSearch& search, const char* text,
                                     std::size_t size, std::size_t from);
};

}  // namespace last10ca::kernels
