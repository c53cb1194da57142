#include "numbers/numbers.h"

#include <bit>
#include <cstdint>

namespace last10ca::numbers {
namespace {

// An unsigned integer of 32-bit limbs, least significant first. The largest
// that a conversion makes is a 120-digit number shifted left by 149 bits and
// by 24 more in the division, under 600 bits.
constexpr int kLimbs = 24;

struct Big {
  std::uint32_t limb[kLimbs] = {};
  int size = 0;  // limbs in use; the top one is not 0
};

Big big_of(std::uint32_t value) {
  Big big;
  big.limb[0] = value;
  big.size = value != 0 ? 1 : 0;
  return big;
}

void multiply_add(Big& big, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (int i = 0; i < big.size; ++i) {
    const std::uint64_t product = std::uint64_t{big.limb[i]} * factor + carry;
    big.limb[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) big.limb[big.size++] = static_cast<std::uint32_t>(carry);
}

void multiply_by_power_of_ten(Big& big, int power) {
  for (; power >= 9; power -= 9) multiply_add(big, 1'000'000'000, 0);
  constexpr std::uint32_t kSmallPowers[] = {1,       10,        100,        1'000,      10'000,
                                            100'000, 1'000'000, 10'000'000, 100'000'000};
  if (power > 0) multiply_add(big, kSmallPowers[power], 0);
}

void shift_left(Big& big, int bits) {
  if (big.size == 0 || bits == 0) return;
  const int limbs = bits / 32;
  const int rest = bits % 32;
  int size = big.size + limbs;
  if (rest != 0) {
    big.limb[size] = 0;
    for (int i = big.size - 1; i >= 0; --i) {
      big.limb[i + limbs + 1] |= big.limb[i] >> (32 - rest);
      big.limb[i + limbs] = big.limb[i] << rest;
    }
    if (big.limb[size] != 0) ++size;
  } else {
    for (int i = big.size - 1; i >= 0; --i) big.limb[i + limbs] = big.limb[i];
  }
  for (int i = 0; i < limbs; ++i) big.limb[i] = 0;
  big.size = size;
}

void shift_right_one(Big& big) {
  for (int i = 0; i < big.size; ++i) {
    const std::uint32_t above = i + 1 < big.size ? big.limb[i + 1] : 0;
    big.limb[i] = (big.limb[i] >> 1) | (above << 31);
  }
  if (big.size > 0 && big.limb[big.size - 1] == 0) --big.size;
}

int compare(const Big& a, const Big& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

// a - b, for a at least b.
void subtract(Big& a, const Big& b) {
  std::uint32_t borrow = 0;
  for (int i = 0; i < a.size; ++i) {
    const std::uint64_t taken = std::uint64_t{i < b.size ? b.limb[i] : 0} + borrow;
    borrow = a.limb[i] < taken ? 1 : 0;
    a.limb[i] = static_cast<std::uint32_t>(a.limb[i] - taken);
  }
  while (a.size > 0 && a.limb[a.size - 1] == 0) --a.size;
}

int bit_length(const Big& big) {
  if (big.size == 0) return 0;
  return (big.size - 1) * 32 + static_cast<int>(std::bit_width(big.limb[big.size - 1]));
}

// The quotient of `remainder` by `divisor`, which stays as the remainder;
// the quotient has at most `bits` bits (at most 31).
std::uint32_t divide(Big& remainder, const Big& divisor, int bits) {
  Big shifted = divisor;
  shift_left(shifted, bits - 1);
  std::uint32_t quotient = 0;
  for (int bit = bits - 1; bit >= 0; --bit) {
    if (compare(remainder, shifted) >= 0) {
      subtract(remainder, shifted);
      quotient |= std::uint32_t{1} << bit;
    }
    shift_right_one(shifted);
  }
  return quotient;
}

// Whether the quotient just taken rounds up: the remainder is more than half
// the divisor, or an exact half (above it where digits were dropped) with an
// odd quotient.
bool rounds_up(Big& remainder, const Big& divisor, std::uint32_t quotient, bool dropped) {
  shift_left(remainder, 1);
  const int half = compare(remainder, divisor);
  return half > 0 || (half == 0 && (dropped || (quotient & 1) != 0));
}

// A value as r / s: the numerator and the denominator.
struct Ratio {
  Big r;
  Big s;
};

// m * 2^e.
Ratio ratio_of(std::uint32_t m, int e) {
  Ratio ratio{big_of(m), big_of(1)};
  shift_left(e >= 0 ? ratio.r : ratio.s, e >= 0 ? e : -e);
  return ratio;
}

// The significant digits of a decimal number, at most kKept of them, and the
// power of ten that makes them its value.
constexpr int kKept = 120;  // more than the 113 of any single's halfway point

struct DecimalDigits {
  char digits[kKept];
  int count = 0;
  bool dropped = false;  // nonzero digits past the kept ones
  long long scale = 0;   // value = digits * 10^scale
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

DecimalDigits digits_of(std::string_view number) {
  DecimalDigits decimal;
  std::size_t at = 0;
  bool after_point = false;
  for (; at < number.size() && (is_digit(number[at]) || number[at] == '.'); ++at) {
    const char c = number[at];
    if (c == '.') {
      after_point = true;
    } else if (decimal.count == 0 && c == '0') {
      decimal.scale -= after_point ? 1 : 0;
    } else if (decimal.count < kKept) {
      decimal.digits[decimal.count++] = c;
      decimal.scale -= after_point ? 1 : 0;
    } else {
      decimal.dropped = decimal.dropped || c != '0';
      decimal.scale += after_point ? 0 : 1;
    }
  }
  if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
    ++at;
    const bool negative = at < number.size() && number[at] == '-';
    if (at < number.size() && (number[at] == '-' || number[at] == '+')) ++at;
    long long power = 0;
    for (; at < number.size() && is_digit(number[at]); ++at) {
      // Past a billion the value is far outside the single range either way.
      if (power < 1'000'000'000) power = power * 10 + (number[at] - '0');
    }
    decimal.scale += negative ? -power : power;
  }
  return decimal;
}

float float_of_bits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

}  // namespace

SevenDigits seven_digits(float positive) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(positive);
  const int biased = static_cast<int>(bits >> 23);
  const std::uint32_t m = biased == 0 ? bits & 0x7fffff : (bits & 0x7fffff) | 0x800000;
  const int e = (biased == 0 ? 1 : biased) - 150;  // positive = m * 2^e
  // The power of ten of the first digit: log10(2) is about 1233 / 4096, then
  // one step up or down where that was off.
  int exponent = ((e + static_cast<int>(std::bit_width(m)) - 1) * 1233) >> 12;
  for (;;) {
    Ratio ratio = ratio_of(m, e);
    if (exponent <= 6) {
      multiply_by_power_of_ten(ratio.r, 6 - exponent);
    } else {
      multiply_by_power_of_ten(ratio.s, exponent - 6);
    }
    // r / s must lie in [10^6, 10^7).
    Big bound = ratio.s;
    multiply_by_power_of_ten(bound, 7);
    if (compare(ratio.r, bound) >= 0) {
      ++exponent;
      continue;
    }
    bound = ratio.s;
    multiply_by_power_of_ten(bound, 6);
    if (compare(ratio.r, bound) < 0) {
      --exponent;
      continue;
    }
    std::uint32_t q = divide(ratio.r, ratio.s, 24);
    if (rounds_up(ratio.r, ratio.s, q, false)) ++q;
    if (q == 10'000'000) {
      q = 1'000'000;
      ++exponent;
    }
    SevenDigits seven{};
    seven.exponent = exponent;
    for (int i = 6; i >= 0; --i, q /= 10) seven.digits[i] = static_cast<char>('0' + q % 10);
    seven.count = 7;
    while (seven.count > 1 && seven.digits[seven.count - 1] == '0') --seven.count;
    return seven;
  }
}

Reading read_decimal(std::string_view number) {
  const DecimalDigits decimal = digits_of(number);
  if (decimal.count == 0) return {0.0f};
  // The power of ten of the first digit: from 10^39 on every value is past
  // the largest single (3.4E+38), below 10^-46 every value rounds to 0
  // (half the smallest single is 7.0E-46).
  const long long first = decimal.scale + decimal.count - 1;
  if (first > 38) return {0.0f, true};
  if (first < -46) return {0.0f, false, true};
  const int scale = static_cast<int>(decimal.scale);
  if (!decimal.dropped && decimal.count <= 7 && scale == 0) {
    std::uint32_t whole = 0;  // below 10^7: exact as a single
    for (int i = 0; i < decimal.count; ++i) whole = whole * 10 + (decimal.digits[i] - '0');
    return {static_cast<float>(whole)};
  }
  Ratio ratio{big_of(0), big_of(1)};
  for (int i = 0; i < decimal.count; ++i) multiply_add(ratio.r, 10, decimal.digits[i] - '0');
  multiply_by_power_of_ten(scale >= 0 ? ratio.r : ratio.s, scale >= 0 ? scale : -scale);

  // The value is q * 2^-shift with q in [2^23, 2^24), or below 2^23 at the
  // smallest exponent (a subnormal single, shift 149).
  int shift = 23 - (bit_length(ratio.r) - bit_length(ratio.s));
  Big r;
  Big s;
  for (;;) {
    if (shift > 149) shift = 149;
    r = ratio.r;
    s = ratio.s;
    shift_left(shift >= 0 ? r : s, shift >= 0 ? shift : -shift);
    Big low = s;
    shift_left(low, 23);
    if (shift < 149 && compare(r, low) < 0) {
      ++shift;
      continue;
    }
    Big high = s;
    shift_left(high, 24);
    if (compare(r, high) >= 0) {
      --shift;
      continue;
    }
    break;
  }
  std::uint32_t q = divide(r, s, 24);
  if (rounds_up(r, s, q, decimal.dropped)) ++q;
  if (q == std::uint32_t{1} << 24) {
    q >>= 1;
    --shift;
  }
  if (q == 0) return {0.0f, false, true};
  if (q < std::uint32_t{1} << 23) return {float_of_bits(q)};  // subnormal
  const int biased = 23 - shift + 127;
  if (biased >= 255) return {0.0f, true};
  return {
      float_of_bits((static_cast<std::uint32_t>(biased) << 23) | (q - (std::uint32_t{1} << 23)))};
}

}  // namespace last10ca::numbers
