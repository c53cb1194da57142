#include "transfers/name_search.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/platform.h"
#include "transfers/credit_rules.h"
#include "transfers/search_kernels.h"

namespace last10ca {

namespace kernels {

bool whole_name_at(const NameSearch& search, NameSet names, const char* text, std::size_t size,
                   std::size_t at) {
  const std::string_view whole(text, size);
  for (; names != 0; names &= names - 1) {
    if (name_stands_at(whole, at,
                       search.names[static_cast<std::size_t>(std::countr_zero(names))])) {
      return true;
    }
  }
  return false;
}

bool line_starts_with(const LineStartSearch& search, const char* text, std::size_t size,
                      std::size_t at) {
  const std::string_view bytes = search.bytes;
  return (at == 0 || text[at - 1] == '\n') && size - at >= bytes.size() &&
         std::memcmp(text + at, bytes.data(), bytes.size()) == 0;
}

// Stops at the first picked byte with the library's byte search.
std::size_t find_line_start_portable(const LineStartSearch& search, const char* text,
                                     std::size_t size, std::size_t from) {
  const std::size_t first = search.picked[0];
  const char wanted = search.bytes[first];
  for (std::size_t at = from + first; at < size; ++at) {
    const void* found = std::memchr(text + at, wanted, size - at);
    if (found == nullptr) return kNotFound;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    if (line_starts_with(search, text, size, at - first)) return at - first;
  }
  return kNotFound;
}

}  // namespace kernels

namespace {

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
  const unsigned high = (byte | 0x20u) >> 4;
  for (std::size_t lane : {0, 16}) {
    nibbles.low[lane + (byte & 15u)] |= bucket;
    nibbles.high[lane + high] |= bucket;
    nibbles.high[lane + (high & ~2u)] |= bucket;
  }
}

bool cpu_has(SimdPath path) {
  switch (path) {
    case SimdPath::portable:
      return true;
    case SimdPath::ssse3:
#ifdef LAST10CA_SEARCH_SSSE3
      __builtin_cpu_init();
      return __builtin_cpu_supports("ssse3");
#else
      return false;
#endif
    case SimdPath::avx2:
#ifdef LAST10CA_SEARCH_AVX2
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case SimdPath::neon:
#if defined(LAST10CA_SEARCH_NEON) && defined(__aarch64__)
      return true;
#elif defined(LAST10CA_SEARCH_NEON)
      // A 32-bit ARM CPU may lack it; the system tells.
      return platform::cpu_reports_neon();
#else
      return false;
#endif
  }
  return false;
}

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
  for (SimdPath path : {SimdPath::portable, SimdPath::ssse3, SimdPath::neon, SimdPath::avx2}) {
    if (cpu_has(path)) paths.push_back(path);
  }
  return paths;
}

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

const char* search_path_name(SimdPath path) {
  switch (path) {
    case SimdPath::portable:
      return "portable";
    case SimdPath::ssse3:
      return "SSSE3";
    case SimdPath::avx2:
      return "AVX2";
    case SimdPath::neon:
      return "NEON";
  }
  return "portable";
}

namespace {

NameSearch::Prefix prefix_of(std::string_view upper_name) {
  unsigned char bytes[8]{}, fold[8]{}, care[8]{};
  for (std::size_t i = 0; i < upper_name.size() && i < 8; ++i) {
    const auto byte = static_cast<unsigned char>(upper_name[i]);
    fold[i] = byte >= 'A' && byte <= 'Z' ? 0x20 : 0;
    bytes[i] = static_cast<unsigned char>(byte | fold[i]);
    care[i] = 0xff;
  }
  NameSearch::Prefix prefix;
  std::memcpy(&prefix.bytes, bytes, 8);
  std::memcpy(&prefix.fold, fold, 8);
  std::memcpy(&prefix.care, care, 8);
  return prefix;
}

}  // namespace

NameSearch name_search(const std::vector<std::string>& names, SimdPath path) {
  NameSearch search;
  search.path = path;
  search.names = names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NameSet bit = NameSet{1} << i;
    search.prefixes[i] = prefix_of(names[i]);
    for (unsigned char byte : both_cases(names[i][0])) search.first[byte] |= bit;
    if (names[i].size() == 1) {
      for (NameSet& second : search.second) second |= bit;
    } else {
      for (unsigned char byte : both_cases(names[i][1])) search.second[byte] |= bit;
    }
  }
  look_for(search,
           names.size() == NameSearch::kMostNames ? ~NameSet{0} : (NameSet{1} << names.size()) - 1);
  return search;
}

void look_for(NameSearch& search, NameSet names) {
  search.active = names;
  search.bytes_under_80 = true;
  for (NameSearch::Nibbles& nibbles : search.nibbles) nibbles = {};
  for (std::size_t i = 0; i < search.names.size(); ++i) {
    if ((names & (NameSet{1} << i)) == 0) continue;
    const std::string& name = search.names[i];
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
      for (unsigned nibble = 0; nibble < 16; ++nibble) {
        add_nibbles(search.nibbles[place], static_cast<unsigned char>(nibble * 17), bucket);
      }
    }
  }
}

std::size_t find_last_names(const NameSearch& search, std::string_view text,
                            std::span<std::uint32_t> places) {
  if (search.active == 0 || places.empty()) return 0;
  const char* const data = text.data();
  const std::size_t size = text.size();
  kernels::FoundPlaces found{places.data(), 0, places.size()};
  switch (search.path) {
#ifdef LAST10CA_SEARCH_AVX2
    case SimdPath::avx2:
      return kernels::TargetSearches<SimdPath::avx2>::find_last_names(search, data, size, found);
#endif
#ifdef LAST10CA_SEARCH_SSSE3
    case SimdPath::ssse3:
      return kernels::TargetSearches<SimdPath::ssse3>::find_last_names(search, data, size, found);
#endif
#ifdef LAST10CA_SEARCH_NEON
    case SimdPath::neon:
      return kernels::TargetSearches<SimdPath::neon>::find_last_names(search, data, size, found);
#endif
    default:
      kernels::note_names_portable(search, data, size, 0, size, found);
      return found.count;
  }
}

std::size_t find_last_name(const NameSearch& search, std::string_view text) {
  std::uint32_t place = 0;
  return find_last_names(search, text, {&place, 1}) == 1 ? place : std::string_view::npos;
}

// A build without vector paths (32-bit x86) uses neither the text nor the
// lines.
std::size_t lines_to_look_at(SimdPath path, [[maybe_unused]] std::string_view text,
                             [[maybe_unused]] const std::uint32_t* starts,
                             [[maybe_unused]] const std::uint32_t* ends,
                             [[maybe_unused]] const FewNames* const* names, std::size_t count,
                             std::uint32_t* kept) {
  [[maybe_unused]] const char* const data = text.data();
  switch (path) {
#ifdef LAST10CA_SEARCH_AVX2
    case SimdPath::avx2:
      return kernels::TargetSearches<SimdPath::avx2>::lines_to_look_at(data, starts, ends, names,
                                                                       count, kept);
#endif
#ifdef LAST10CA_SEARCH_SSSE3
    case SimdPath::ssse3:
      return kernels::TargetSearches<SimdPath::ssse3>::lines_to_look_at(data, starts, ends, names,
                                                                        count, kept);
#endif
#ifdef LAST10CA_SEARCH_NEON
    case SimdPath::neon:
      return kernels::TargetSearches<SimdPath::neon>::lines_to_look_at(data, starts, ends, names,
                                                                       count, kept);
#endif
    default:
      // Byte by byte, looking at each line closely costs no more.
      for (std::size_t i = 0; i < count; ++i) kept[i] = static_cast<std::uint32_t>(i);
      return count;
  }
}

// The portable path has no cheaper way for a few names than for many.
FewNames few_names(const NameSearch& search) {
  FewNames few;
  if (search.path == SimdPath::portable ||
      std::popcount(search.active) > static_cast<int>(kFewNames)) {
    return few;
  }
  for (NameSet names = search.active; names != 0; names &= names - 1) {
    const std::string& name = search.names[static_cast<std::size_t>(std::countr_zero(names))];
    few.bytes[few.count] = name.data();
    few.length[few.count] = name.size();
    ++few.count;
  }
  return few;
}

std::size_t find_line_ends(SimdPath path, std::string_view text, std::size_t from,
                           std::uint32_t* ends, std::size_t most) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  switch (path) {
#ifdef LAST10CA_SEARCH_AVX2
    case SimdPath::avx2:
      return kernels::TargetSearches<SimdPath::avx2>::find_line_ends(data, size, from, ends, most);
#endif
#ifdef LAST10CA_SEARCH_SSSE3
    case SimdPath::ssse3:
      return kernels::TargetSearches<SimdPath::ssse3>::find_line_ends(data, size, from, ends, most);
#endif
#ifdef LAST10CA_SEARCH_NEON
    case SimdPath::neon:
      return kernels::TargetSearches<SimdPath::neon>::find_line_ends(data, size, from, ends, most);
#endif
    default:
      return kernels::find_line_ends_portable(data, size, from, ends, most);
  }
}

// The picked bytes are the three rarest in the sample, the line's first
// bytes among equals; a shorter line repeats its last.
LineStartSearch line_start_search(std::string_view bytes, std::string_view sample, SimdPath path) {
  std::array<std::size_t, 256> counts{};
  for (char c : sample) ++counts[static_cast<unsigned char>(c)];
  std::vector<std::size_t> order(bytes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return counts[static_cast<unsigned char>(bytes[a])] <
           counts[static_cast<unsigned char>(bytes[b])];
  });
  LineStartSearch search{path, bytes, {}};
  for (std::size_t i = 0; i < search.picked.size(); ++i) {
    search.picked[i] = order[std::min(i, order.size() - 1)];
  }
  return search;
}

std::size_t find_line_start(const LineStartSearch& search, std::string_view text,
                            std::size_t from) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  switch (search.path) {
#ifdef LAST10CA_SEARCH_AVX2
    case SimdPath::avx2:
      return found_or_npos(
          kernels::TargetSearches<SimdPath::avx2>::find_line_start(search, data, size, from));
#endif
#ifdef LAST10CA_SEARCH_SSSE3
    case SimdPath::ssse3:
      return found_or_npos(
          kernels::TargetSearches<SimdPath::ssse3>::find_line_start(search, data, size, from));
#endif
#ifdef LAST10CA_SEARCH_NEON
    case SimdPath::neon:
      return found_or_npos(
          kernels::TargetSearches<SimdPath::neon>::find_line_start(search, data, size, from));
#endif
    default:
      return found_or_npos(kernels::find_line_start_portable(search, data, size, from));
  }
}

}  // namespace last10ca
