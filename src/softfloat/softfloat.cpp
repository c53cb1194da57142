/*
 * Computes IEEE 754 single and double arithmetic with integer operations on bit patterns, without
 * using floating-point hardware. The exported functions pick a format and hand over to templates,
 * which first settle NaNs, infinities and zeros and then unpack the finite operands into
 * significand and exponent. The integer result goes through round_and_pack, where rounding to
 * nearest, ties to even, takes place. Bits lost on the way are folded into a sticky lowest bit, so
 * that a result is rounded only once. Nothing is shared between calls, and no exception flags are
 * kept.
 */
#include "softfloat/softfloat.h"

#include <bit>
#include <type_traits>

namespace last10ca::softfloat {
namespace {

// The arithmetic is written once over a format: its bit pattern type, the
// bits of its fraction and of its exponent.
template <class B, int kFraction, int kExponent>
struct Format {
  using Bits = B;
  static constexpr int kWidth = 8 * sizeof(B);
  static constexpr int kFractionBits = kFraction;
  // 127 for single and 1023 for double; a stored exponent equal to the bias means 2^0.
  static constexpr int kBias = (1 << (kExponent - 1)) - 1;
  static constexpr int kMaxBiased = (1 << kExponent) - 1;  // infinities and NaNs
  static constexpr B kSign = B{1} << (kWidth - 1);
  static constexpr B kFractionMask = (B{1} << kFraction) - 1;
  // The fraction's top bit, which tells a quiet NaN from a signaling one.
  static constexpr B kQuiet = B{1} << (kFraction - 1);
  static constexpr B kInfinity = B{kMaxBiased} << kFraction;
  // The NaN for operations without a meaningful result, such as 0 / 0. Its sign bit is set:
  // 0xffc00000 in single.
  static constexpr B kDefaultNaN = kSign | kInfinity | kQuiet;
  // A significand being worked on has its leading bit here, with the bits
  // below the fraction's last one kept for rounding, the lowest of them
  // sticky: set when any bit shifted out was.
  static constexpr int kTop = kWidth - 2;
};

using SingleFormat = Format<Single, 23, 8>;
using DoubleFormat = Format<Double, 52, 11>;

// Shifts right but keeps a trace of what is lost in the lowest bit: 22 (binary 10110) shifted by 3
// gives 2, and the lost 110 turns it into 3. Without that trace a value just above a tie would be
// rounded as a tie.
template <class B>
B shift_right_sticky(B value, int count) {
  constexpr int kWidth = 8 * sizeof(B);
  if (count <= 0) return value;
  // A shift by the full width or more is undefined in C++, so it is answered here: only the sticky
  // bit is left.
  if (count >= kWidth) return value != 0 ? 1 : 0;
  return (value >> count) | ((value & ((B{1} << count) - 1)) != 0 ? 1 : 0);
}

// With the sign cleared, NaNs are the patterns above infinity's: the exponent field is full and
// the fraction is not 0.
template <class F>
bool is_nan(typename F::Bits value) {
  return (value & ~F::kSign) > F::kInfinity;
}

// Sets the quiet bit and leaves the sign and the rest of the payload as they were.
template <class F>
typename F::Bits quiet(typename F::Bits nan) {
  return nan | F::kQuiet;
}

// The NaN an operation on a and b gives, where either is one.
template <class F>
typename F::Bits nan_of(typename F::Bits a, typename F::Bits b) {
  // With two NaNs the first operand's is kept. The second is taken untested, so one of them must
  // be a NaN.
  return quiet<F>(is_nan<F>(a) ? a : b);
}

// A finite value that is not 0 as significand * 2^(exponent - kFractionBits),
// the significand's leading bit at kFractionBits (subnormals normalized).
template <class F>
struct Unpacked {
  typename F::Bits significand;
  int exponent;
};

// Takes finite values other than 0 only; callers sort out zeros and NaNs first. Single 1.5,
// 0x3fc00000, gives significand 0xc00000 and exponent 0.
template <class F>
Unpacked<F> unpack(typename F::Bits value) {
  using B = typename F::Bits;
  const int biased = static_cast<int>((value & ~F::kSign) >> F::kFractionBits);
  B significand = value & F::kFractionMask;
  // A normal number does not store its leading 1, so it is put back here.
  if (biased != 0) return {significand | (B{1} << F::kFractionBits), biased - F::kBias};
  // A subnormal is shifted up until its leading bit is where a normal one has it. The smallest
  // single, pattern 1, is shifted by 23 and gets exponent 1 - 127 - 23 = -149.
  const int shift = F::kFractionBits - (static_cast<int>(std::bit_width(significand)) - 1);
  return {significand << shift, 1 - F::kBias - shift};
}

// The stored exponent field: 0 for zeros and subnormals, kMaxBiased for infinities and NaNs.
template <class F>
int biased_exponent(typename F::Bits value) {
  return static_cast<int>((value & ~F::kSign) >> F::kFractionBits);
}

// Clearing the sign makes +0 and -0 alike.
template <class F>
bool is_zero(typename F::Bits value) {
  return (value & ~F::kSign) == 0;
}

template <class F>
bool is_infinite(typename F::Bits value) {
  return (value & ~F::kSign) == F::kInfinity;
}

// The value sign * significand * 2^(exponent - kTop), rounded to the
// format; `significand` is not 0 and its leading bit at kTop or below.
template <class F>
typename F::Bits round_and_pack(typename F::Bits sign, int exponent, typename F::Bits significand) {
  using B = typename F::Bits;
  // Moves the leading bit up to kTop and lowers the exponent by as much, so callers may pass a
  // significand that lost leading bits, as after a subtraction.
  const int leading = static_cast<int>(std::bit_width(significand)) - 1;
  significand <<= F::kTop - leading;
  exponent -= F::kTop - leading;
  int biased = exponent + F::kBias;
  // Too small for a normal number. Subnormals have the scale of stored exponent 1, hence the shift
  // by 1 - biased: a biased exponent of 0 shifts by one bit.
  if (biased <= 0) {
    significand = shift_right_sticky(significand, 1 - biased);
    biased = 0;
  }
  constexpr int kExtra = F::kTop - F::kFractionBits;
  constexpr B kHalf = B{1} << (kExtra - 1);
  // The bits below the fraction decide the rounding. Single has 7 of them, so half is 64.
  const B rest = significand & ((B{1} << kExtra) - 1);
  significand >>= kExtra;
  // Ties go to the even neighbour: a rest of 64 raises an odd significand and leaves an even one;
  // 65 raises both, which is why the sticky bit matters.
  if (rest > kHalf || (rest == kHalf && (significand & 1) != 0)) ++significand;
  // A subnormal that rounds up to the smallest normal gets its exponent
  // from the carry into the exponent field.
  if (biased == 0) return sign | significand;
  // Rounding up a significand of all ones carries into a new bit: 0xffffff becomes 0x1000000,
  // which is halved while the exponent goes up by one.
  if ((significand >> (F::kFractionBits + 1)) != 0) {
    significand >>= 1;
    ++biased;
  }
  // Tested after rounding, because the carry above can also push the largest exponent over the
  // limit.
  if (biased >= F::kMaxBiased) return sign | F::kInfinity;
  return sign | (B{static_cast<B>(biased)} << F::kFractionBits) | (significand & F::kFractionMask);
}

// a + b, or a - b.
template <class F>
typename F::Bits sum(typename F::Bits a, typename F::Bits b, bool subtract_b) {
  using B = typename F::Bits;
  const B sign_a = a & F::kSign;
  // Subtraction is addition with b's sign flipped. Only this copy is flipped, so a NaN in b is
  // returned with its own sign.
  const B sign_b = (b & F::kSign) ^ (subtract_b ? F::kSign : 0);
  if (is_nan<F>(a) || is_nan<F>(b)) return nan_of<F>(a, b);
  if (is_infinite<F>(a)) {
    // Infinities of opposite effective sign have no sum; otherwise the infinity in a wins.
    return is_infinite<F>(b) && sign_a != sign_b ? F::kDefaultNaN : a;
  }
  if (is_infinite<F>(b)) return sign_b | F::kInfinity;
  if (is_zero<F>(a)) {
    // 0 + 0 is -0 only when both are.
    if (is_zero<F>(b)) return sign_a & sign_b;
    // 0 + b is b, rebuilt with the effective sign so that 0 - 5 gives -5.
    return sign_b | (b & ~F::kSign);
  }
  if (is_zero<F>(b)) return a;
  Unpacked<F> x = unpack<F>(a);
  Unpacked<F> y = unpack<F>(b);
  B sign = sign_a;
  // Leading bits at kTop - 1: room for the carry of a sum.
  constexpr int kShift = F::kTop - 1 - F::kFractionBits;
  B big = x.significand << kShift;
  B small = y.significand << kShift;
  int exponent = x.exponent;
  int smaller_exponent = y.exponent;
  // Puts the larger magnitude in big, so the difference below cannot wrap, and gives the result
  // that operand's sign.
  if (y.exponent > x.exponent || (y.exponent == x.exponent && small > big)) {
    const B swapped = big;
    big = small;
    small = swapped;
    exponent = y.exponent;
    smaller_exponent = x.exponent;
    sign = sign_b;
  }
  // Aligns the smaller operand to the larger exponent; however far apart the two are, the sticky
  // bit still shows that something was added or taken away.
  small = shift_right_sticky(small, exponent - smaller_exponent);
  // The exponent is one higher because the leading bits are at kTop - 1, while round_and_pack
  // counts from kTop. For 1 + 1 the sum reaches kTop with exponent 1, which is 2.
  if (sign_a == sign_b) return round_and_pack<F>(sign, exponent + 1, big + small);
  const B difference = big - small;
  // Answered here because round_and_pack must not be given 0.
  if (difference == 0) return 0;  // x - x is +0
  return round_and_pack<F>(sign, exponent + 1, difference);
}

// The product of two significands of at most kWidth - 1 bits, as its high
// and low halves.
struct Wide32 {
  std::uint32_t high;
  std::uint32_t low;
};
struct Wide64 {
  std::uint64_t high;
  std::uint64_t low;
};

Wide32 wide_product(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t product = std::uint64_t{a} * b;
  return {static_cast<std::uint32_t>(product >> 32), static_cast<std::uint32_t>(product)};
}

// Builds the 128-bit product from four products of 32-bit halves, as standard C++ has no wider
// integer type.
Wide64 wide_product(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_low = a & 0xffffffff;
  const std::uint64_t a_high = a >> 32;
  const std::uint64_t b_low = b & 0xffffffff;
  const std::uint64_t b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t high_high = a_high * b_high;
  // Adds three values below 2^32, so it cannot overflow; what goes beyond 32 bits is carried into
  // the high half.
  const std::uint64_t middle = (low_low >> 32) + (low_high & 0xffffffff) + (high_low & 0xffffffff);
  return {high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
          (middle << 32) | (low_low & 0xffffffff)};
}

template <class F>
typename F::Bits multiply_values(typename F::Bits a, typename F::Bits b) {
  using B = typename F::Bits;
  const B sign = (a ^ b) & F::kSign;
  if (is_nan<F>(a) || is_nan<F>(b)) return nan_of<F>(a, b);
  if (is_infinite<F>(a) || is_infinite<F>(b)) {
    // Infinity times 0 has no value; any other product with an infinity is infinite.
    return is_zero<F>(a) || is_zero<F>(b) ? F::kDefaultNaN : sign | F::kInfinity;
  }
  if (is_zero<F>(a) || is_zero<F>(b)) return sign;
  const Unpacked<F> x = unpack<F>(a);
  const Unpacked<F> y = unpack<F>(b);
  // The product's leading bit is at 2 * kFractionBits or one above; shifted
  // down to kTop or one below, the bits shifted out sticky.
  constexpr int kShift = 2 * F::kFractionBits + 1 - F::kTop;
  const auto product = wide_product(x.significand, y.significand);
  // Joins the two halves into one word. For single the shift is 17, so a leading bit at 46 or 47
  // lands at 29 or 30.
  B significand = static_cast<B>(product.high << (F::kWidth - kShift)) | (product.low >> kShift);
  if ((product.low & ((B{1} << kShift) - 1)) != 0) significand |= 1;
  // The + 1 fits a product whose leading bit reaches kTop. 1.5 * 1.5 does: exponent 1 and a
  // significand of 1.125 make 2.25. A product one bit lower is put right by round_and_pack.
  return round_and_pack<F>(sign, x.exponent + y.exponent + 1, significand);
}

template <class F>
typename F::Bits divide_values(typename F::Bits a, typename F::Bits b) {
  using B = typename F::Bits;
  const B sign = (a ^ b) & F::kSign;
  if (is_nan<F>(a) || is_nan<F>(b)) return nan_of<F>(a, b);
  // The special cases depend on their order: with infinities gone, a divisor of 0 gives infinity
  // unless the dividend is 0 too.
  if (is_infinite<F>(a)) return is_infinite<F>(b) ? F::kDefaultNaN : sign | F::kInfinity;
  if (is_infinite<F>(b)) return sign;
  if (is_zero<F>(b)) return is_zero<F>(a) ? F::kDefaultNaN : sign | F::kInfinity;
  if (is_zero<F>(a)) return sign;
  const Unpacked<F> x = unpack<F>(a);
  const Unpacked<F> y = unpack<F>(b);
  B remainder = x.significand;
  int exponent = x.exponent - y.exponent;
  // Makes the first quotient bit a 1, which puts the quotient's leading bit at kTop. For 1 / 3 the
  // dividend is doubled and the exponent falls from -1 to -2: 1.333 * 2^-2.
  if (remainder < y.significand) {
    remainder <<= 1;
    --exponent;
  }
  // One quotient bit at a time, kTop + 1 of them, the remainder sticky.
  B quotient = 0;
  // Long division in binary. Before each step the remainder is below twice the divisor, so one
  // subtraction at most is needed.
  for (int bit = 0; bit <= F::kTop; ++bit) {
    quotient <<= 1;
    if (remainder >= y.significand) {
      remainder -= y.significand;
      quotient |= 1;
    }
    remainder <<= 1;
  }
  // A remainder left over means that the quotient goes on, so it must not pass for an exact tie.
  if (remainder != 0) quotient |= 1;
  return round_and_pack<F>(sign, exponent, quotient);
}

template <class F>
Order compare_values(typename F::Bits a, typename F::Bits b) {
  using B = typename F::Bits;
  // A NaN is unordered even against itself, so this comes before the test for equal patterns.
  if (is_nan<F>(a) || is_nan<F>(b)) return Order::unordered;
  // +0 and -0 differ in their patterns but are equal in value.
  if (is_zero<F>(a) && is_zero<F>(b)) return Order::equal;
  if (a == b) return Order::equal;
  const bool negative_a = (a & F::kSign) != 0;
  const bool negative_b = (b & F::kSign) != 0;
  if (negative_a != negative_b) return negative_a ? Order::less : Order::greater;
  const B magnitude_a = a & ~F::kSign;
  const B magnitude_b = b & ~F::kSign;
  const bool smaller = magnitude_a < magnitude_b;
  // Among negatives the larger magnitude is the lesser value: for -2 and -1, smaller is false and
  // negative_a true, which gives less.
  return smaller != negative_a ? Order::less : Order::greater;
}

// Turns a sign and an integer magnitude into the format, rounding where it has more bits than fit.
// A magnitude of 0 gives +0.
template <class F>
typename F::Bits of_magnitude(bool negative, std::uint64_t magnitude) {
  using B = typename F::Bits;
  if (magnitude == 0) return 0;
  const int leading = static_cast<int>(std::bit_width(magnitude)) - 1;
  // Into the format's bits with the leading one at kTop or below.
  const B significand = leading > F::kTop
                            ? static_cast<B>(shift_right_sticky(magnitude, leading - F::kTop))
                            : static_cast<B>(magnitude);
  // A magnitude that was not shifted counts in units of 1, which is exponent kTop. For 5 in
  // single, round_and_pack moves it up 28 bits and comes to exponent 2: 1.25 * 4.
  const int exponent = leading > F::kTop ? leading : F::kTop;
  return round_and_pack<F>(negative ? F::kSign : 0, exponent, significand);
}

// Converts by cutting off the fraction, towards zero. NaNs and values out of range give the type's
// smallest value.
template <class F, class I>
I integer_of(typename F::Bits value) {
  using U = std::make_unsigned_t<I>;
  // Formed in the unsigned type, where setting the top bit does not overflow.
  constexpr I kIndefinite = static_cast<I>(U{1} << (8 * sizeof(I) - 1));
  if (is_nan<F>(value)) return kIndefinite;
  if (is_zero<F>(value) || biased_exponent<F>(value) < F::kBias) return 0;  // below 1
  const Unpacked<F> x = unpack<F>(value);
  const bool negative = (value & F::kSign) != 0;
  // From 2^(bits - 1) on, the type's smallest value; -2^(bits - 1) is that
  // value too.
  if (x.exponent >= static_cast<int>(8 * sizeof(I)) - 1) return kIndefinite;
  const std::uint64_t significand = x.significand;
  // The significand counts in units of 2^(exponent - kFractionBits), and a right shift drops the
  // fraction: single 2.5 is 0xa00000 shifted right by 22, which is 2.
  const int shift = x.exponent - F::kFractionBits;
  const std::uint64_t magnitude = shift >= 0 ? significand << shift : significand >> -shift;
  return negative ? static_cast<I>(U{0} - static_cast<U>(magnitude)) : static_cast<I>(magnitude);
}

}  // namespace

Single add(Single a, Single b) {
  return sum<SingleFormat>(a, b, false);
}
Single subtract(Single a, Single b) {
  return sum<SingleFormat>(a, b, true);
}
Single multiply(Single a, Single b) {
  return multiply_values<SingleFormat>(a, b);
}
Single divide(Single a, Single b) {
  return divide_values<SingleFormat>(a, b);
}

Double add(Double a, Double b) {
  return sum<DoubleFormat>(a, b, false);
}
Double subtract(Double a, Double b) {
  return sum<DoubleFormat>(a, b, true);
}
Double multiply(Double a, Double b) {
  return multiply_values<DoubleFormat>(a, b);
}
Double divide(Double a, Double b) {
  return divide_values<DoubleFormat>(a, b);
}

Order compare(Single a, Single b) {
  return compare_values<SingleFormat>(a, b);
}
Order compare(Double a, Double b) {
  return compare_values<DoubleFormat>(a, b);
}

// Each single fits a double exactly, so nothing is rounded; subnormals become normal doubles. The
// shift of 29 is the difference between the two fraction widths, 52 - 23.
Double widen(Single value) {
  const Double sign = Double{value & SingleFormat::kSign} << 32;
  if (is_nan<SingleFormat>(value)) {
    return sign | DoubleFormat::kInfinity | DoubleFormat::kQuiet |
           (Double{value & SingleFormat::kFractionMask} << 29);
  }
  if (is_infinite<SingleFormat>(value)) return sign | DoubleFormat::kInfinity;
  if (is_zero<SingleFormat>(value)) return sign;
  const Unpacked<SingleFormat> x = unpack<SingleFormat>(value);
  // The mask takes off the leading 1, which lands on bit 52 and would otherwise spill into the
  // exponent field.
  return sign | (Double{static_cast<Double>(x.exponent + DoubleFormat::kBias)} << 52) |
         ((Double{x.significand} << 29) & DoubleFormat::kFractionMask);
}

Single narrow(Double value) {
  const Single sign = static_cast<Single>((value & DoubleFormat::kSign) >> 32);
  if (is_nan<DoubleFormat>(value)) {
    // Only the payload's upper 23 bits are kept. The quiet bit makes sure that the fraction is not
    // 0, which would read as infinity.
    return sign | SingleFormat::kInfinity | SingleFormat::kQuiet |
           static_cast<Single>((value & DoubleFormat::kFractionMask) >> 29);
  }
  if (is_infinite<DoubleFormat>(value)) return sign | SingleFormat::kInfinity;
  if (is_zero<DoubleFormat>(value)) return sign;
  const Unpacked<DoubleFormat> x = unpack<DoubleFormat>(value);
  // 53 significant bits into the single's 31, the rest sticky.
  const Single significand = static_cast<Single>(shift_right_sticky(x.significand, 53 - 31));
  // The shift by 22 has put the leading bit at 30, the single's kTop, so the exponent passes
  // unchanged. Overflow and subnormals are settled there.
  return round_and_pack<SingleFormat>(sign, x.exponent, significand);
}

Single single_of(std::int32_t value) {
  return single_of(std::int64_t{value});
}
Single single_of(std::uint32_t value) {
  return of_magnitude<SingleFormat>(false, value);
}
Single single_of(std::int64_t value) {
  // Negated as unsigned, because the smallest 64-bit value has no positive counterpart in the
  // signed type.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  return of_magnitude<SingleFormat>(value < 0, magnitude);
}
Single single_of(std::uint64_t value) {
  return of_magnitude<SingleFormat>(false, value);
}
Double double_of(std::int32_t value) {
  return double_of(std::int64_t{value});
}
Double double_of(std::uint32_t value) {
  return of_magnitude<DoubleFormat>(false, value);
}
Double double_of(std::int64_t value) {
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  return of_magnitude<DoubleFormat>(value < 0, magnitude);
}
Double double_of(std::uint64_t value) {
  return of_magnitude<DoubleFormat>(false, value);
}

std::int32_t int32_of(Single value) {
  return integer_of<SingleFormat, std::int32_t>(value);
}
std::int64_t int64_of(Single value) {
  return integer_of<SingleFormat, std::int64_t>(value);
}
std::int32_t int32_of(Double value) {
  return integer_of<DoubleFormat, std::int32_t>(value);
}
std::int64_t int64_of(Double value) {
  return integer_of<DoubleFormat, std::int64_t>(value);
}

Single floor(Single value) {
  using F = SingleFormat;
  const int biased = biased_exponent<F>(value);
  // From 2^23 on a single has no fraction bits. Zeros are returned as they are, which keeps -0.
  if (biased >= F::kBias + F::kFractionBits || is_zero<F>(value)) return value;  // whole, or NaN
  const bool negative = (value & F::kSign) != 0;
  if (biased < F::kBias) return negative ? 0xbf800000 : 0;  // below 1: -1 or +0
  // Masks the bits worth less than 1: for 2.5 (0x40200000) the mask is 0x3fffff, and clearing
  // those bits leaves 2.
  const Single fraction = F::kFractionMask >> (biased - F::kBias);
  if ((value & fraction) == 0) return value;
  const Single toward_zero = value & ~fraction;
  // Clearing bits moves towards zero, so a negative value needs one more step down: -2.5 becomes
  // -2, then -3.
  return negative ? subtract(toward_zero, Single{0x3f800000}) : toward_zero;
}

// The sign flips twice, so a NaN keeps its own.
Single ceil(Single value) {
  // The ceiling is minus the floor of the negated value: 0.5 goes through -0.5 and -1 to 1.
  return floor(value ^ SingleFormat::kSign) ^ SingleFormat::kSign;
}

// The remainder of a division truncated towards zero, computed exactly. It takes the sign of
// value; the divisor's sign has no effect.
Single fmod(Single value, Single divisor) {
  using F = SingleFormat;
  if (is_nan<F>(value) || is_nan<F>(divisor)) return nan_of<F>(value, divisor);
  if (is_infinite<F>(value) || is_zero<F>(divisor)) return F::kDefaultNaN;
  if (is_zero<F>(value) || is_infinite<F>(divisor)) return value;
  const Single sign = value & F::kSign;
  const Unpacked<F> x = unpack<F>(value);
  const Unpacked<F> y = unpack<F>(divisor);
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
    return value;
  }
  // The remainder of the significands, the divisor's shifted up to the
  // value's exponent, one bit at a time.
  std::uint32_t remainder = x.significand;
  // Each step keeps the remainder below twice the divisor. For 7 and 2 the single step leaves
  // 0xc00000, and the last subtraction 0x400000, which at 2^-22 is 1.
  for (int step = x.exponent - y.exponent; step > 0; --step) {
    if (remainder >= y.significand) remainder -= y.significand;
    remainder <<= 1;
  }
  if (remainder >= y.significand) remainder -= y.significand;
  // A multiple of the divisor gives a zero with the value's sign; round_and_pack could not take
  // the 0.
  if (remainder == 0) return sign;
  // remainder * 2^(y.exponent - kFractionBits), exact in the format.
  return round_and_pack<F>(sign, y.exponent - F::kFractionBits + F::kTop, remainder);
}

// Rounds to the nearest integer with halves away from zero, unlike the ties to even of the
// arithmetic above: 2.5 gives 3 and -2.5 gives -3.
std::int32_t lround(Single value) {
  using F = SingleFormat;
  constexpr std::int32_t kIndefinite = static_cast<std::int32_t>(0x80000000u);
  if (is_nan<F>(value)) return kIndefinite;
  if (is_zero<F>(value) || biased_exponent<F>(value) < F::kBias - 1) return 0;  // below 1/2
  const Unpacked<F> x = unpack<F>(value);
  // Catches infinities as well, which unpack with exponent 128. -2^31 itself also ends here, and
  // the value returned is the right one.
  if (x.exponent >= 31) return kIndefinite;
  const bool negative = (value & F::kSign) != 0;
  // The magnitude with one bit below the point, plus a half, truncated.
  const int shift = F::kFractionBits - 1 - x.exponent;
  // Holds twice the magnitude, truncated. For 2.5 that is 5, and (5 + 1) >> 1 is 3; for 2.25 it is
  // 4, which gives 2.
  const std::uint64_t doubled =
      shift >= 0 ? std::uint64_t{x.significand} >> shift : std::uint64_t{x.significand} << -shift;
  const std::uint64_t magnitude = (doubled + 1) >> 1;
  if (magnitude > (negative ? 0x80000000u : 0x7fffffffu)) return kIndefinite;
  return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(magnitude))
                  : static_cast<std::int32_t>(magnitude);
}

}  // namespace last10ca::softfloat
