// The searches on x86-64 CPUs with AVX2, 32 bytes at a time; this file is
// compiled with -mavx2 and runs only where the CPU check found AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "transfers/vector_search.h"

namespace last10ca::kernels {
namespace {

struct Avx2 {
  static constexpr std::size_t kWidth = 32;
  static constexpr std::size_t kMaskBits = 1;
  using Reg = __m256i;
  static Reg load(const char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  }
  static Reg splat(std::uint8_t byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  static Reg both(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg either(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  static Reg equal(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
  static Reg low_nibble(Reg a) { return _mm256_and_si256(a, _mm256_set1_epi8(0x0f)); }
  static Reg high_nibble(Reg a) {
    return _mm256_and_si256(_mm256_srli_epi16(a, 4), _mm256_set1_epi8(0x0f));
  }
  using Table = __m256i;
  static Table table(const std::uint8_t* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
  }
  static Reg look_up(Table table, Reg a) { return _mm256_shuffle_epi8(table, a); }
  // The shuffle takes the low four bits of each byte and gives 0 where bit 7
  // is set.
  static Reg look_up_byte(Table table, Reg a) { return look_up(table, a); }
  static std::uint64_t mask_of(Reg a) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(a));
  }
  // A byte not 0 plus 0x7f, saturated, has bit 7 set; 0 plus 0x7f has not.
  static std::uint64_t nonzero_mask_of(Reg a) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_adds_epu8(a, _mm256_set1_epi8(0x7f))));
  }
};

}  // namespace

template <>
struct VectorOf<SimdPath::avx2> {
  using type = Avx2;
};

const SearchKernels kAvx2Kernels = target_kernels<SimdPath::avx2>();

}  // namespace last10ca::kernels
