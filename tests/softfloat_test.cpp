// The integer arithmetic against the processor's own, bit for bit: every
// pair of edge values (zeros, subnormals, the smallest and largest normals,
// infinities, NaNs, values whose result is an exact half) and many random
// operands, for single and double precision. NaN results are compared bit
// for bit on x86 processors, whose rules the arithmetic follows; elsewhere
// only as NaNs.
#include "softfloat/softfloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#include <emmintrin.h>
#define X86_RULES 1
#else
#define X86_RULES 0
#endif

namespace {

namespace sf = last10ca::softfloat;

template <class T>
struct Bits;
template <>
struct Bits<float> {
  using Type = std::uint32_t;
};
template <>
struct Bits<double> {
  using Type = std::uint64_t;
};

template <class T>
typename Bits<T>::Type bits_of(T value) {
  return std::bit_cast<typename Bits<T>::Type>(value);
}

template <class T>
T value_of(typename Bits<T>::Type bits) {
  return std::bit_cast<T>(bits);
}

// The processor's results, kept out of the compiler's reach.
template <class T>
T hardware(char op, T a, T b) {
  volatile T x = a;
  volatile T y = b;
  switch (op) {
    case '+':
      return x + y;
    case '-':
      return x - y;
    case '*':
      return x * y;
    default:
      return x / y;
  }
}

template <class U>
U software(char op, U a, U b) {
  switch (op) {
    case '+':
      return sf::add(a, b);
    case '-':
      return sf::subtract(a, b);
    case '*':
      return sf::multiply(a, b);
    default:
      return sf::divide(a, b);
  }
}

template <class T>
bool is_nan_bits(typename Bits<T>::Type bits) {
  const T value = value_of<T>(bits);
  return value != value;
}

template <class T>
std::string hex(typename Bits<T>::Type bits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", static_cast<int>(2 * sizeof bits),
                static_cast<unsigned long long>(bits));
  return text;
}

// Where both operands are NaNs the processor's pick depends on the order the
// compiler gave them; then the result must be one of the two made quiet.
template <class T>
void expect_same(char op, typename Bits<T>::Type a, typename Bits<T>::Type b) {
  using U = typename Bits<T>::Type;
  const U expected = bits_of(hardware<T>(op, value_of<T>(a), value_of<T>(b)));
  const U got = software<U>(op, a, b);
  if (is_nan_bits<T>(expected) && (!X86_RULES || (is_nan_bits<T>(a) && is_nan_bits<T>(b)))) {
    EXPECT_TRUE(is_nan_bits<T>(got)) << hex<T>(a) << " " << op << " " << hex<T>(b);
    return;
  }
  EXPECT_EQ(hex<T>(got), hex<T>(expected)) << hex<T>(a) << " " << op << " " << hex<T>(b);
}

template <class T>
sf::Order hardware_order(T a, T b) {
  volatile T x = a;
  volatile T y = b;
  if (x < y) return sf::Order::less;
  if (x > y) return sf::Order::greater;
  if (x == y) return sf::Order::equal;
  return sf::Order::unordered;
}

// Edge values of a format: zeros, subnormals, normals about 1 and at the
// ends of the range, infinities, quiet and signalling NaNs, each with both
// signs.
template <class T>
std::vector<typename Bits<T>::Type> edge_values() {
  using U = typename Bits<T>::Type;
  using limits = std::numeric_limits<T>;
  std::vector<T> values = {0,
                           limits::denorm_min(),
                           2 * limits::denorm_min(),
                           3 * limits::denorm_min(),
                           limits::min() - limits::denorm_min(),
                           limits::min() / 2,
                           limits::min(),
                           limits::min() + limits::denorm_min(),
                           limits::epsilon(),
                           limits::epsilon() / 2,
                           static_cast<T>(0.1),
                           static_cast<T>(1) / 3,
                           static_cast<T>(0.5),
                           1,
                           1 + limits::epsilon(),
                           1 - limits::epsilon() / 2,
                           static_cast<T>(1.5),
                           2,
                           3,
                           10,
                           static_cast<T>(1e7),
                           static_cast<T>(16777215),
                           static_cast<T>(16777216),
                           static_cast<T>(16777217),
                           limits::max() / 2,
                           limits::max(),
                           limits::infinity()};
  std::vector<U> bits;
  for (T value : values) {
    bits.push_back(bits_of(value));
    bits.push_back(bits_of(-value));
  }
  constexpr int kFraction = limits::digits - 1;
  const U exponent_all = bits_of(limits::infinity());
  for (U nan : {exponent_all | (U{1} << (kFraction - 1)), exponent_all | 1,
                exponent_all | (U{1} << (kFraction - 1)) | 5}) {
    bits.push_back(nan);
    bits.push_back(nan | bits_of(static_cast<T>(-0.0)));
  }
  return bits;
}

template <class T>
void expect_every_edge_pair_as_the_processor() {
  const auto edges = edge_values<T>();
  for (char op : {'+', '-', '*', '/'}) {
    for (auto a : edges) {
      for (auto b : edges) expect_same<T>(op, a, b);
    }
  }
}

// Random operands: any bits; close exponents, where sums cancel and round;
// and subnormal results.
template <class T>
void expect_random_operands_as_the_processor(int count) {
  using U = typename Bits<T>::Type;
  constexpr int kFraction = std::numeric_limits<T>::digits - 1;
  std::mt19937_64 random(1226);
  for (int i = 0; i < count; ++i) {
    const U a = static_cast<U>(random());
    U b = static_cast<U>(random());
    switch (i % 4) {
      case 1:  // b's exponent within a few of a's
        b = (a & ~((U{1} << kFraction) - 1)) + ((b % 7) << kFraction) - (U{3} << kFraction) +
            (b & ((U{1} << kFraction) - 1));
        break;
      case 2:  // b a few units in the last place from a, either sign
        b = (a + (b % 9) - 4) ^ (random() % 2 ? bits_of(static_cast<T>(-0.0)) : 0);
        break;
      case 3:  // tiny: results about the subnormal range
        b = b >> 2;
        break;
      default:
        break;
    }
    for (char op : {'+', '-', '*', '/'}) expect_same<T>(op, a, b);
    EXPECT_EQ(sf::compare(a, b), hardware_order(value_of<T>(a), value_of<T>(b)))
        << hex<T>(a) << " <=> " << hex<T>(b);
  }
}

TEST(SoftFloatSingle, EveryEdgePairAsTheProcessor) {
  expect_every_edge_pair_as_the_processor<float>();
}

TEST(SoftFloatDouble, EveryEdgePairAsTheProcessor) {
  expect_every_edge_pair_as_the_processor<double>();
}

TEST(SoftFloatSingle, RandomOperandsAsTheProcessor) {
  expect_random_operands_as_the_processor<float>(400'000);
}

TEST(SoftFloatDouble, RandomOperandsAsTheProcessor) {
  expect_random_operands_as_the_processor<double>(400'000);
}

TEST(SoftFloat, CompareZerosAndNaNs) {
  const auto single_edges = edge_values<float>();
  for (auto a : single_edges) {
    for (auto b : single_edges) {
      EXPECT_EQ(sf::compare(a, b), hardware_order(value_of<float>(a), value_of<float>(b)))
          << hex<float>(a) << " <=> " << hex<float>(b);
    }
  }
  const auto double_edges = edge_values<double>();
  for (auto a : double_edges) {
    for (auto b : double_edges) {
      EXPECT_EQ(sf::compare(a, b), hardware_order(value_of<double>(a), value_of<double>(b)))
          << hex<double>(a) << " <=> " << hex<double>(b);
    }
  }
}

void expect_narrowed_as_the_processor(std::uint64_t bits) {
  const float expected = static_cast<float>(value_of<double>(bits));
  const std::uint32_t got = sf::narrow(bits);
  if (expected != expected && !X86_RULES) {
    EXPECT_TRUE(is_nan_bits<float>(got)) << hex<double>(bits);
  } else {
    EXPECT_EQ(hex<float>(got), hex<float>(bits_of(expected))) << hex<double>(bits);
  }
}

TEST(SoftFloat, WidenAndNarrowAsTheProcessor) {
  for (auto single : edge_values<float>()) {
    const double expected = value_of<float>(single);
    if (expected != expected && !X86_RULES) continue;
    EXPECT_EQ(hex<double>(sf::widen(single)), hex<double>(bits_of(expected))) << hex<float>(single);
  }
  for (auto bits : edge_values<double>()) expect_narrowed_as_the_processor(bits);
  // Halfway between two singles, and beside it; and about the single range.
  for (double value : {1.0 + std::ldexp(1.0, -24), 1.0 + 3 * std::ldexp(1.0, -24),
                       1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -52), 3.4028235677973366e38,
                       3.4028235677973362e38, 1.1754942807573643e-38, 7.006492321624085e-46,
                       7.006492321624087e-46, 1.401298464324817e-45}) {
    expect_narrowed_as_the_processor(bits_of(value));
    expect_narrowed_as_the_processor(bits_of(-value));
  }
  std::mt19937_64 random(26);
  for (int i = 0; i < 300'000; ++i) {
    const auto single = static_cast<std::uint32_t>(random());
    const double expected = value_of<float>(single);
    if (expected == expected) {
      EXPECT_EQ(hex<double>(sf::widen(single)), hex<double>(bits_of(expected)));
    }
    // Doubles within and about the single range.
    const std::uint64_t bits = random();
    expect_narrowed_as_the_processor((bits & 0x800fffffffffffffull) |
                                     ((0x340 + (bits >> 52) % 0x180) << 52));
    expect_narrowed_as_the_processor(bits);
  }
}

TEST(SoftFloat, IntegersToValuesAsTheProcessor) {
  std::vector<std::int64_t> integers = {0,
                                        1,
                                        -1,
                                        2,
                                        3,
                                        7,
                                        10,
                                        16777215,
                                        16777216,
                                        16777217,
                                        16777219,
                                        2147483647,
                                        -2147483647 - 1,
                                        (std::int64_t{1} << 53) + 1,
                                        (std::int64_t{1} << 62) - 1,
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::min()};
  std::mt19937_64 random(12);
  for (int i = 0; i < 200'000; ++i) {
    integers.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
  }
  for (std::int64_t value : integers) {
    const auto narrow = static_cast<std::int32_t>(value);
    const auto unsigned_narrow = static_cast<std::uint32_t>(value);
    const auto unsigned_wide = static_cast<std::uint64_t>(value);
    EXPECT_EQ(sf::single_of(narrow), bits_of(static_cast<float>(narrow))) << narrow;
    EXPECT_EQ(sf::single_of(unsigned_narrow), bits_of(static_cast<float>(unsigned_narrow)));
    EXPECT_EQ(sf::single_of(value), bits_of(static_cast<float>(value))) << value;
    EXPECT_EQ(sf::single_of(unsigned_wide), bits_of(static_cast<float>(unsigned_wide)));
    EXPECT_EQ(sf::double_of(narrow), bits_of(static_cast<double>(narrow)));
    EXPECT_EQ(sf::double_of(unsigned_narrow), bits_of(static_cast<double>(unsigned_narrow)));
    EXPECT_EQ(sf::double_of(value), bits_of(static_cast<double>(value))) << value;
    EXPECT_EQ(sf::double_of(unsigned_wide), bits_of(static_cast<double>(unsigned_wide)));
  }
}

#if X86_RULES
// The processor's truncating conversions, which give the type's smallest
// value where the result does not fit.
std::int32_t hardware_int32(float value) {
  return _mm_cvttss_si32(_mm_set_ss(value));
}
std::int32_t hardware_int32(double value) {
  return _mm_cvttsd_si32(_mm_set_sd(value));
}
#endif

// In range, the conversion toward zero that C++ defines; beyond it (x86
// only, where the processor's answer is known) the processor's.
template <class T>
void expect_integers_of_values_as_the_processor() {
  using U = typename Bits<T>::Type;
  std::vector<U> values = edge_values<T>();
  for (T value :
       {static_cast<T>(2147483520.0), static_cast<T>(2147483648.0), static_cast<T>(-2147483648.0),
        static_cast<T>(-2147483904.0), static_cast<T>(0.999), static_cast<T>(-0.999),
        static_cast<T>(1234.75), static_cast<T>(-1234.75), static_cast<T>(9.2233720368547758e18),
        static_cast<T>(-9.2233720368547758e18)}) {
    values.push_back(bits_of(value));
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 200'000; ++i) {
    // Exponents of values from below 1 to beyond 2^64.
    constexpr int kFraction = std::numeric_limits<T>::digits - 1;
    constexpr int kBias = std::numeric_limits<T>::max_exponent - 1;
    const U fraction = static_cast<U>(random()) & ((U{1} << kFraction) - 1);
    const U exponent = static_cast<U>(kBias - 2 + random() % 68);
    values.push_back((exponent << kFraction) | fraction | (random() % 2 ? bits_of(T{-0.0}) : 0));
  }
  for (U bits : values) {
    const T value = value_of<T>(bits);
    const bool fits_32 =
        value > static_cast<T>(-2147483649.0) && value < static_cast<T>(2147483648.0);
    const bool fits_64 = value >= static_cast<T>(-9.2233720368547758e18) &&
                         value < static_cast<T>(9.2233720368547758e18);
    if (fits_32) {
      EXPECT_EQ(sf::int32_of(bits), static_cast<std::int32_t>(value)) << hex<T>(bits);
    } else {
#if X86_RULES
      EXPECT_EQ(sf::int32_of(bits), hardware_int32(value)) << hex<T>(bits);
#endif
    }
    if (fits_64) {
      EXPECT_EQ(sf::int64_of(bits), static_cast<std::int64_t>(value)) << hex<T>(bits);
    } else {
      EXPECT_EQ(sf::int64_of(bits), std::numeric_limits<std::int64_t>::min()) << hex<T>(bits);
    }
  }
}

TEST(SoftFloatSingle, IntegersOfValuesAsTheProcessor) {
  expect_integers_of_values_as_the_processor<float>();
}

TEST(SoftFloatDouble, IntegersOfValuesAsTheProcessor) {
  expect_integers_of_values_as_the_processor<double>();
}

// lroundf's result by its definition: the whole part, and one more away
// from zero where what is left is at least a half (both exact in single
// precision). Not the C library's: MinGW's gives 1 for 0.49999997.
long nearest_halves_away(float value) {
  const float whole = std::trunc(value);
  const float rest = std::fabs(value - whole);
  const long away = rest >= 0.5f ? (value < 0 ? -1 : 1) : 0;
  return static_cast<long>(whole) + away;
}

// The C library's floorf, ceilf and fmodf on the same values, and lroundf
// by its definition: edge values, whole numbers and halves, and random ones.
TEST(SoftFloatSingle, FloorCeilFmodAndLroundAsTheLibrary) {
  std::vector<std::uint32_t> values = edge_values<float>();
  for (float value :
       {0.5f,           -0.5f,  1.5f,    -1.5f,      2.5f,        -2.5f,      0.49999997f,
        -0.49999997f,   1e-40f, -1e-40f, 8388607.5f, -8388607.5f, 8388608.0f, 2147483520.0f,
        -2147483648.0f, 59.0f,  2359.0f, 100.0f,     3.0f,        7.0f}) {
    values.push_back(bits_of(value));
  }
  std::mt19937_64 random(99);
  for (int i = 0; i < 200'000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    // Half of them of the sizes whole numbers have, where the three differ.
    values.push_back(i % 2 ? bits : (bits & 0x807fffff) | ((0x70 + (bits >> 23) % 0x30) << 23));
  }
  for (std::uint32_t bits : values) {
    const float value = value_of<float>(bits);
    const float floored = std::floor(value);
    if (floored == floored) {
      EXPECT_EQ(hex<float>(sf::floor(bits)), hex<float>(bits_of(floored))) << hex<float>(bits);
    } else {
      EXPECT_TRUE(is_nan_bits<float>(sf::floor(bits)));
    }
    const float ceiled = std::ceil(value);
    if (ceiled == ceiled) {
      EXPECT_EQ(hex<float>(sf::ceil(bits)), hex<float>(bits_of(ceiled))) << hex<float>(bits);
    } else {
      EXPECT_TRUE(is_nan_bits<float>(sf::ceil(bits)));
    }
    if (std::fabs(value) < 2147483520.0f) {
      EXPECT_EQ(sf::lround(bits), nearest_halves_away(value)) << hex<float>(bits);
    }
    for (float divisor :
         {2.0f, 100.0f, 60.0f, -3.0f, 0.1f, 1e-38f, value_of<float>(bits ^ 0x5a5a5a)}) {
      const float expected = std::fmod(value, divisor);
      const std::uint32_t got = sf::fmod(bits, bits_of(divisor));
      if (expected == expected) {
        EXPECT_EQ(hex<float>(got), hex<float>(bits_of(expected)))
            << "fmod(" << hex<float>(bits) << ", " << hex<float>(bits_of(divisor)) << ")";
      } else {
        EXPECT_TRUE(is_nan_bits<float>(got));
      }
    }
  }
}

}  // namespace
