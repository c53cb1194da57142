// The searches on ARM CPUs with NEON (Advanced SIMD), 16 bytes at a time.
// Every 64-bit ARM CPU has it; a 32-bit build compiles this file with
// -mfpu=neon and runs it only where the CPU reports NEON.
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "transfers/vector_search.h"

namespace last10ca::kernels {
namespace {

struct Neon {
  static constexpr std::size_t kWidth = 16;
  // NEON has no byte mask; narrowing each 16-bit pair by 4 bits keeps a
  // nibble per byte.
  static constexpr std::size_t kMaskBits = 4;
  using Reg = uint8x16_t;
  static Reg load(const char* bytes) {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(bytes));
  }
  static Reg splat(std::uint8_t byte) { return vdupq_n_u8(byte); }
  static Reg both(Reg a, Reg b) { return vandq_u8(a, b); }
  static Reg either(Reg a, Reg b) { return vorrq_u8(a, b); }
  static Reg equal(Reg a, Reg b) { return vceqq_u8(a, b); }
  static Reg low_nibble(Reg a) { return vandq_u8(a, vdupq_n_u8(0x0f)); }
  static Reg high_nibble(Reg a) { return vshrq_n_u8(a, 4); }
#ifdef __aarch64__
  using Table = uint8x16_t;
  static Table table(const std::uint8_t* bytes) {
    return vld1q_u8(bytes);
  }
  static Reg look_up(Table table, Reg a) {
    return vqtbl1q_u8(table, a);
  }
#else
  using Table = uint8x8x2_t;
  static Table table(const std::uint8_t* bytes) {
    return {{vld1_u8(bytes), vld1_u8(bytes + 8)}};
  }
  static Reg look_up(Table table, Reg a) {
    return vcombine_u8(vtbl2_u8(table, vget_low_u8(a)), vtbl2_u8(table, vget_high_u8(a)));
  }
#endif
  // The table look-up gives 0 for an index past the table, so the nibble is
  // taken first.
  static Reg look_up_byte(Table table, Reg a) {
    return look_up(table, low_nibble(a));
  }
  static std::uint64_t mask_of(Reg a) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(a), 4)), 0);
  }
  static std::uint64_t nonzero_mask_of(Reg a) {
    return mask_of(vtstq_u8(a, a));
  }
};

}  // namespace

template <>
struct VectorOf<SimdPath::neon> {
  using type = Neon;
};

const SearchKernels kNeonKernels = target_kernels<SimdPath::neon>();

}  // namespace last10ca::kernels
