// The arithmetic report: floating-point operations, conversions, 64-bit
// division and the decimal conversions on many operands, reduced to a line
// of hashes per kind. The DOS build computes it with its soft-float runtime
// and the host with its processor; scripts/test-dos.sh compares the two
// reports, which must be the same text.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numbers/numbers.h"

namespace arithmetic_report {

// Reproducible operands: xorshift64.
struct Random {
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// FNV-1a over the bytes of each value.
struct Hash {
  std::uint64_t value = 0xcbf29ce484222325u;
  template <class T>
  void add(T item) {
    unsigned char bytes[sizeof item];
    std::memcpy(bytes, &item, sizeof item);
    for (unsigned char byte : bytes) value = (value ^ byte) * 0x100000001b3u;
  }
};

// Operands that are not NaNs (where both are, which one an operation gives
// depends on the compiler's order): any exponent but the top one, and a
// sixteenth of them near each other, where sums cancel.
inline float single_operand(Random& random) {
  std::uint32_t bits = static_cast<std::uint32_t>(random.next());
  if (((bits >> 23) & 0xff) == 0xff) bits ^= 0x00800000u;
  return std::bit_cast<float>(bits);
}

inline double double_operand(Random& random) {
  std::uint64_t bits = random.next();
  if (((bits >> 52) & 0x7ff) == 0x7ff) bits ^= std::uint64_t{1} << 52;
  return std::bit_cast<double>(bits);
}

// The volatile copies keep the compiler from working anything out itself.
template <class Line>
void report(Line line, int count) {
  Random random;
  Hash single_sums, single_products, single_quotients, single_order;
  Hash double_sums, double_products, double_quotients, double_order;
  Hash widened, narrowed, to_integer, from_integer, divisions, library, decimal;
  for (int i = 0; i < count; ++i) {
    volatile float a = single_operand(random);
    volatile float b = single_operand(random);
    if (i % 16 == 0) b = std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) + (i & 7) - 3);
    single_sums.add(a + b);
    single_sums.add(a - b);
    single_products.add(a * b);
    single_quotients.add(a / b);
    single_order.add(static_cast<int>(a < b) | static_cast<int>(a <= b) << 1 |
                     static_cast<int>(a == b) << 2 | static_cast<int>(a != b) << 3 |
                     static_cast<int>(a > b) << 4 | static_cast<int>(a >= b) << 5);
    volatile double x = double_operand(random);
    volatile double y = double_operand(random);
    if (i % 16 == 0) y = std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + (i & 7) - 3);
    double_sums.add(x + y);
    double_sums.add(x - y);
    double_products.add(x * y);
    double_quotients.add(x / y);
    double_order.add(static_cast<int>(x < y) | static_cast<int>(x <= y) << 1 |
                     static_cast<int>(x == y) << 2 | static_cast<int>(x > y) << 4);
    widened.add(static_cast<double>(a));
    narrowed.add(static_cast<float>(x));
    // Whole numbers of every size, and values about the integer range.
    const std::uint64_t whole = random.next() >> (random.next() % 64);
    volatile std::int32_t narrow_whole = static_cast<std::int32_t>(whole);
    volatile std::int64_t wide_whole = static_cast<std::int64_t>(whole);
    from_integer.add(static_cast<float>(narrow_whole));
    from_integer.add(static_cast<float>(wide_whole));
    from_integer.add(static_cast<float>(static_cast<std::uint32_t>(whole)));
    from_integer.add(static_cast<double>(narrow_whole));
    from_integer.add(static_cast<double>(wide_whole));
    from_integer.add(static_cast<double>(static_cast<std::uint32_t>(whole)));
    volatile float in_range = static_cast<float>(narrow_whole) / 3;
    to_integer.add(static_cast<std::int32_t>(in_range));
    to_integer.add(static_cast<std::int64_t>(in_range));
    volatile double wide_in_range = static_cast<double>(wide_whole) / 7;
    to_integer.add(static_cast<std::int32_t>(static_cast<double>(narrow_whole) / 3));
    to_integer.add(static_cast<std::int64_t>(wide_in_range));
    const std::uint64_t divisor = (random.next() >> (random.next() % 64)) | 1;
    divisions.add(whole / divisor);
    divisions.add(whole % divisor);
    divisions.add(wide_whole / static_cast<std::int64_t>(divisor | 0x8000000000000000u));
    divisions.add(wide_whole % static_cast<std::int64_t>(divisor));
    // The C library's functions the program uses, on values whole numbers
    // have.
    volatile float clock = static_cast<float>(static_cast<std::uint32_t>(whole) % 240000) / 100;
    library.add(std::floor(clock));
    library.add(std::fmod(std::floor(clock), 2.0f));
    library.add(static_cast<std::int32_t>(std::lround(clock * 60)));
    // The decimal conversions: seven digits, and reading them back.
    const float positive = std::fabs(a);
    if (positive > 0 && positive < std::bit_cast<float>(0x7f800000u)) {
      const auto seven = last10ca::numbers::seven_digits(positive);
      decimal.add(seven.exponent);
      char text[16];
      std::memcpy(text, seven.digits, static_cast<std::size_t>(seven.count));
      text[seven.count] = 'e';
      int at = seven.count + 1;
      int exponent = seven.exponent - seven.count + 1;
      if (exponent < 0) text[at++] = '-';
      const int magnitude = exponent < 0 ? -exponent : exponent;
      if (magnitude >= 10) text[at++] = static_cast<char>('0' + magnitude / 10);
      text[at++] = static_cast<char>('0' + magnitude % 10);
      for (int d = 0; d < at; ++d) decimal.add(text[d]);
      const auto reading =
          last10ca::numbers::read_decimal(std::string_view(text, static_cast<std::size_t>(at)));
      decimal.add(reading.value);
      decimal.add(reading.overflow);
    }
  }
  line("single sums", single_sums.value);
  line("single products", single_products.value);
  line("single quotients", single_quotients.value);
  line("single comparisons", single_order.value);
  line("double sums", double_sums.value);
  line("double products", double_products.value);
  line("double quotients", double_quotients.value);
  line("double comparisons", double_order.value);
  line("widened", widened.value);
  line("narrowed", narrowed.value);
  line("to integers", to_integer.value);
  line("from integers", from_integer.value);
  line("64-bit division", divisions.value);
  line("floor fmod lround", library.value);
  line("decimal digits", decimal.value);
}

// "name: 0123456789abcdef" and a CR LF.
inline std::size_t format_line(char* out, const char* name, std::uint64_t hash) {
  std::size_t at = 0;
  for (const char* c = name; *c != 0; ++c) out[at++] = *c;
  out[at++] = ':';
  out[at++] = ' ';
  for (int shift = 60; shift >= 0; shift -= 4) out[at++] = "0123456789abcdef"[(hash >> shift) & 15];
  out[at++] = '\r';
  out[at++] = '\n';
  return at;
}

}  // namespace arithmetic_report
