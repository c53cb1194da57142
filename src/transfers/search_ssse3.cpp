// The searches on x86-64 CPUs with SSSE3, 16 bytes at a time; this file is
// compiled with -mssse3 and runs only where the CPU check found SSSE3.
#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "transfers/vector_search.h"

namespace last10ca::kernels {
namespace {

struct Ssse3 {
  static constexpr std::size_t kWidth = 16;
  static constexpr std::size_t kMaskBits = 1;
  using Reg = __m128i;
  static Reg load(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static Reg splat(std::uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static Reg both(Reg a, Reg b) { return _mm_and_si128(a, b); }
  static Reg either(Reg a, Reg b) { return _mm_or_si128(a, b); }
  static Reg equal(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
  static Reg low_nibble(Reg a) { return _mm_and_si128(a, _mm_set1_epi8(0x0f)); }
  static Reg high_nibble(Reg a) { return _mm_and_si128(_mm_srli_epi16(a, 4), _mm_set1_epi8(0x0f)); }
  using Table = __m128i;
  static Table table(const std::uint8_t* bytes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static Reg look_up(Table table, Reg a) { return _mm_shuffle_epi8(table, a); }
  // The shuffle takes the low four bits of each byte and gives 0 where bit 7
  // is set.
  static Reg look_up_byte(Table table, Reg a) { return look_up(table, a); }
  static std::uint64_t mask_of(Reg a) { return static_cast<std::uint32_t>(_mm_movemask_epi8(a)); }
  // A byte not 0 plus 0x7f, saturated, has bit 7 set; 0 plus 0x7f has not.
  static std::uint64_t nonzero_mask_of(Reg a) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(a, _mm_set1_epi8(0x7f))));
  }
};

}  // namespace

template <>
struct VectorOf<SimdPath::ssse3> {
  using type = Ssse3;
};

const SearchKernels kSsse3Kernels = target_kernels<SimdPath::ssse3>();

}  // namespace last10ca::kernels
