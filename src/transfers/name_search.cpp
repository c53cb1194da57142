#include "transfers/name_search.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define LAST10CA_HAS_AVX2_PATH 1
#include <immintrin.h>
#endif
// Every 64-bit ARM CPU has NEON (Advanced SIMD), so that path needs no check.
#if defined(__aarch64__) && defined(__ARM_NEON)
#define LAST10CA_HAS_NEON_PATH 1
#include <arm_neon.h>
#endif

namespace last10ca {
namespace {

SearchWidth chosen_width = widest_search_width();

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

unsigned char byte_of(char c) {
  return static_cast<unsigned char>(c);
}

// The byte and, for a letter, its lower-case twin.
std::array<unsigned char, 2> both_cases(char upper_byte) {
  const unsigned char byte = byte_of(upper_byte);
  if (upper_byte >= 'A' && upper_byte <= 'Z') return {byte, static_cast<unsigned char>(byte + 32)};
  return {byte, byte};
}

bool name_at(std::string_view text, std::size_t at, std::string_view name) {
  if (text.size() - at < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper(text[at + i]) != name[i]) return false;
  }
  return true;
}

// The active names that the bytes from `at` on may begin.
NameSet candidates_at(const NameSearch& search, std::string_view text, std::size_t at) {
  NameSet names = search.first[byte_of(text[at])] & search.active;
  if (names != 0 && at + 1 < text.size()) names &= search.second[byte_of(text[at + 1])];
  return names;
}

bool some_name_at(const NameSearch& search, std::string_view text, std::size_t at) {
  for (NameSet names = candidates_at(search, text, at); names != 0; names &= names - 1) {
    if (name_at(text, at, search.names[static_cast<std::size_t>(std::countr_zero(names))])) {
      return true;
    }
  }
  return false;
}

// The last place in [from, to) where an active name starts.
std::size_t find_last_portable(const NameSearch& search, std::string_view text, std::size_t from,
                               std::size_t to) {
  for (std::size_t at = to; at > from;) {
    --at;
    if (some_name_at(search, text, at)) return at;
  }
  return std::string_view::npos;
}

bool line_starts_with(const LineStartSearch& search, std::string_view text, std::size_t at) {
  return (at == 0 || text[at - 1] == '\n') && text.substr(at, search.bytes.size()) == search.bytes;
}

// Stops at the first picked byte with the library's byte search.
std::size_t find_line_start_portable(const LineStartSearch& search, std::string_view text,
                                     std::size_t from) {
  const std::size_t first = search.picked[0];
  const char wanted = search.bytes[first];
  for (std::size_t at = from + first; at < text.size(); ++at) {
    const void* found = std::memchr(text.data() + at, wanted, text.size() - at);
    if (found == nullptr) return std::string_view::npos;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (line_starts_with(search, text, at - first)) return at - first;
  }
  return std::string_view::npos;
}

#ifdef LAST10CA_HAS_AVX2_PATH

// The first line start at or after `at` in the 64 places from `block` that
// `places` marks (bit b for block + b), where the bytes stand; npos if none.
std::size_t line_start_among(const LineStartSearch& search, std::string_view text,
                             std::size_t block, std::uint64_t places) {
  for (; places != 0; places &= places - 1) {
    const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(places));
    if (line_starts_with(search, text, at)) return at;
  }
  return std::string_view::npos;
}

__attribute__((target("avx2"))) __m256i equal(const char* bytes, __m256i wanted) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), wanted);
}

// 64 places at a time: bit b set where the three picked bytes stand as they
// do in the bytes searched for, counted from block + b.
__attribute__((target("avx2"))) std::size_t find_line_start_avx2(const LineStartSearch& search,
                                                                 std::string_view text,
                                                                 std::size_t from) {
  constexpr std::size_t kBlock = 64;
  const std::size_t reach = *std::max_element(search.picked.begin(), search.picked.end()) + kBlock;
  if (text.size() < reach) return find_line_start_portable(search, text, from);
  const char* const data = text.data();
  const std::array<std::size_t, 3>& picked = search.picked;
  const __m256i first = _mm256_set1_epi8(search.bytes[search.picked[0]]);
  const __m256i second = _mm256_set1_epi8(search.bytes[search.picked[1]]);
  const __m256i third = _mm256_set1_epi8(search.bytes[search.picked[2]]);
  std::size_t block = from;
  for (; block + reach <= text.size(); block += kBlock) {
    const __m256i low = _mm256_and_si256(_mm256_and_si256(equal(data + block + picked[0], first),
                                                          equal(data + block + picked[1], second)),
                                         equal(data + block + picked[2], third));
    const __m256i high =
        _mm256_and_si256(_mm256_and_si256(equal(data + block + picked[0] + 32, first),
                                          equal(data + block + picked[1] + 32, second)),
                         equal(data + block + picked[2] + 32, third));
    const std::uint64_t places =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
        (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
    if (places == 0) continue;
    const std::size_t found = line_start_among(search, text, block, places);
    if (found != std::string_view::npos) return found;
  }
  return find_line_start_portable(search, text, block);
}

__attribute__((target("avx2"))) __m256i table(const std::array<std::uint8_t, 32>& bytes) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.data()));
}

// The buckets whose names may have these bytes at the table's place.
__attribute__((target("avx2"))) __m256i buckets_of(const NameSearch::Nibbles& nibbles,
                                                   const char* bytes) {
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i folded = _mm256_or_si256(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), _mm256_set1_epi8(0x20));
  return _mm256_and_si256(
      _mm256_shuffle_epi8(table(nibbles.low), _mm256_and_si256(folded, nibble)),
      _mm256_shuffle_epi8(table(nibbles.high),
                          _mm256_and_si256(_mm256_srli_epi16(folded, 4), nibble)));
}

// Bit b set where a name may start at block + b: some name's bucket fits
// the three bytes from there (the Teddy method).
__attribute__((target("avx2"))) std::uint32_t block_candidates(const NameSearch& search,
                                                               const char* block) {
  const __m256i buckets =
      _mm256_and_si256(_mm256_and_si256(buckets_of(search.nibbles[0], block),
                                        buckets_of(search.nibbles[1], block + 1)),
                       buckets_of(search.nibbles[2], block + 2));
  const __m256i empty = _mm256_cmpeq_epi8(buckets, _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(empty));
}

// Blocks of 32 places from the end backwards; each block reads two bytes
// past its places, so the last two places of the text go the portable way.
__attribute__((target("avx2"))) std::size_t find_last_avx2(const NameSearch& search,
                                                           std::string_view text) {
  constexpr std::size_t kBeyond = 2;
  std::size_t to = text.size() > kBeyond ? text.size() - kBeyond : 0;
  const std::size_t last = find_last_portable(search, text, to, text.size());
  if (last != std::string_view::npos) return last;
  constexpr std::size_t kBlock = 32;
  while (to >= kBlock) {
    const std::size_t block = to - kBlock;
    for (std::uint32_t places = block_candidates(search, text.data() + block); places != 0;) {
      const int place = 31 - std::countl_zero(places);
      if (some_name_at(search, text, block + static_cast<std::size_t>(place))) {
        return block + static_cast<std::size_t>(place);
      }
      places &= ~(std::uint32_t{1} << place);
    }
    to = block;
  }
  return find_last_portable(search, text, 0, to);
}

#endif

#ifdef LAST10CA_HAS_NEON_PATH

// NEON has no byte mask; narrowing each 16-bit pair by 4 bits keeps a
// nibble per byte: bits 4b to 4b + 3 set where byte b of `lanes` is set.
std::uint64_t nibble_mask(uint8x16_t lanes) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(lanes), 4)), 0);
}

uint8x16_t equal(const char* bytes, uint8x16_t wanted) {
  return vceqq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(bytes)), wanted);
}

// 16 places at a time, as the AVX2 path takes 64.
std::size_t find_line_start_neon(const LineStartSearch& search, std::string_view text,
                                 std::size_t from) {
  constexpr std::size_t kBlock = 16;
  const std::size_t reach = *std::max_element(search.picked.begin(), search.picked.end()) + kBlock;
  if (text.size() < reach) return find_line_start_portable(search, text, from);
  const char* const data = text.data();
  const std::array<std::size_t, 3>& picked = search.picked;
  const uint8x16_t first = vdupq_n_u8(byte_of(search.bytes[picked[0]]));
  const uint8x16_t second = vdupq_n_u8(byte_of(search.bytes[picked[1]]));
  const uint8x16_t third = vdupq_n_u8(byte_of(search.bytes[picked[2]]));
  std::size_t block = from;
  for (; block + reach <= text.size(); block += kBlock) {
    const uint8x16_t places = vandq_u8(
        vandq_u8(equal(data + block + picked[0], first), equal(data + block + picked[1], second)),
        equal(data + block + picked[2], third));
    for (std::uint64_t mask = nibble_mask(places); mask != 0;) {
      const int place = std::countr_zero(mask) / 4;
      const std::size_t at = block + static_cast<std::size_t>(place);
      if (line_starts_with(search, text, at)) return at;
      mask &= ~(std::uint64_t{0xf} << (place * 4));
    }
  }
  return find_line_start_portable(search, text, block);
}

// The buckets whose names may have these bytes at the table's place; the
// tables' first 16 entries serve, one lane of NEON being 16 bytes.
uint8x16_t buckets_of(const NameSearch::Nibbles& nibbles, const char* bytes) {
  const uint8x16_t folded =
      vorrq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(bytes)), vdupq_n_u8(0x20));
  return vandq_u8(vqtbl1q_u8(vld1q_u8(nibbles.low.data()), vandq_u8(folded, vdupq_n_u8(0x0f))),
                  vqtbl1q_u8(vld1q_u8(nibbles.high.data()), vshrq_n_u8(folded, 4)));
}

// Blocks of 16 places from the end backwards, as the AVX2 path takes 32.
std::size_t find_last_neon(const NameSearch& search, std::string_view text) {
  constexpr std::size_t kBeyond = 2;
  std::size_t to = text.size() > kBeyond ? text.size() - kBeyond : 0;
  const std::size_t last = find_last_portable(search, text, to, text.size());
  if (last != std::string_view::npos) return last;
  constexpr std::size_t kBlock = 16;
  while (to >= kBlock) {
    const std::size_t block = to - kBlock;
    const char* const bytes = text.data() + block;
    const uint8x16_t buckets = vandq_u8(
        vandq_u8(buckets_of(search.nibbles[0], bytes), buckets_of(search.nibbles[1], bytes + 1)),
        buckets_of(search.nibbles[2], bytes + 2));
    for (std::uint64_t mask = nibble_mask(vtstq_u8(buckets, buckets)); mask != 0;) {
      const int place = (63 - std::countl_zero(mask)) / 4;
      if (some_name_at(search, text, block + static_cast<std::size_t>(place))) {
        return block + static_cast<std::size_t>(place);
      }
      mask &= ~(std::uint64_t{0xf} << (place * 4));
    }
    to = block;
  }
  return find_last_portable(search, text, 0, to);
}

#endif

void add_nibbles(NameSearch::Nibbles& nibbles, unsigned char byte, std::uint8_t bucket) {
  for (std::size_t lane : {0, 16}) {
    nibbles.low[lane + (byte & 15u)] |= bucket;
    nibbles.high[lane + (byte >> 4)] |= bucket;
  }
}

}  // namespace

SearchWidth widest_search_width() {
#ifdef LAST10CA_HAS_AVX2_PATH
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SearchWidth::avx2;
#endif
#ifdef LAST10CA_HAS_NEON_PATH
  return SearchWidth::neon;
#endif
  return SearchWidth::portable;
}

void use_search_width(SearchWidth path) {
  chosen_width = path == widest_search_width() ? path : SearchWidth::portable;
}

SearchWidth search_width() {
  return chosen_width;
}

NameSearch name_search(const std::vector<std::string>& names) {
  NameSearch search;
  search.names = names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NameSet bit = NameSet{1} << i;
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
  search.nibbles = {};
  for (std::size_t i = 0; i < search.names.size(); ++i) {
    if ((names & (NameSet{1} << i)) == 0) continue;
    const std::string& name = search.names[i];
    const auto bucket = static_cast<std::uint8_t>(1u << (i % 8));
    for (std::size_t place = 0; place < search.nibbles.size(); ++place) {
      if (place < name.size()) {
        add_nibbles(search.nibbles[place], static_cast<unsigned char>(byte_of(name[place]) | 0x20u),
                    bucket);
        continue;
      }
      for (unsigned nibble = 0; nibble < 16; ++nibble) {
        add_nibbles(search.nibbles[place], static_cast<unsigned char>(nibble * 17), bucket);
      }
    }
  }
}

std::size_t find_last_name(const NameSearch& search, std::string_view text) {
  if (search.active == 0) return std::string_view::npos;
#ifdef LAST10CA_HAS_AVX2_PATH
  if (chosen_width == SearchWidth::avx2) return find_last_avx2(search, text);
#endif
#ifdef LAST10CA_HAS_NEON_PATH
  if (chosen_width == SearchWidth::neon) return find_last_neon(search, text);
#endif
  return find_last_portable(search, text, 0, text.size());
}

// The picked bytes are the three rarest in the sample, the line's first
// bytes among equals; a shorter line repeats its last.
LineStartSearch line_start_search(std::string_view bytes, std::string_view sample) {
  std::array<std::size_t, 256> counts{};
  for (char c : sample) ++counts[byte_of(c)];
  std::vector<std::size_t> order(bytes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return counts[byte_of(bytes[a])] < counts[byte_of(bytes[b])];
  });
  LineStartSearch search{bytes, {}};
  for (std::size_t i = 0; i < search.picked.size(); ++i) {
    search.picked[i] = order[std::min(i, order.size() - 1)];
  }
  return search;
}

std::size_t find_line_start(const LineStartSearch& search, std::string_view text,
                            std::size_t from) {
#ifdef LAST10CA_HAS_AVX2_PATH
  if (chosen_width == SearchWidth::avx2) return find_line_start_avx2(search, text, from);
#endif
#ifdef LAST10CA_HAS_NEON_PATH
  if (chosen_width == SearchWidth::neon) return find_line_start_neon(search, text, from);
#endif
  return find_line_start_portable(search, text, from);
}

}  // namespace last10ca
