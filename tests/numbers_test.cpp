// The exact conversions against the C++ library's: std::to_chars for the
// seven significant digits and std::from_chars for reading, on the edges of
// the single range, on exact halves and on many random values.
#include "numbers/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using last10ca::numbers::read_decimal;
using last10ca::numbers::seven_digits;

float from_bits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

std::uint32_t bits_of(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

// The library's seven significant digits of `positive`, as "digits e exponent"
// with trailing zeros dropped.
std::string library_seven_digits(float positive) {
  char buffer[32];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, positive, std::chars_format::scientific, 6);
  std::string text(buffer, end);
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits + " e" + std::to_string(std::stoi(text.substr(e + 1)));
}

std::string own_seven_digits(float positive) {
  const auto seven = seven_digits(positive);
  return std::string(seven.digits, static_cast<std::size_t>(seven.count)) + " e" +
         std::to_string(seven.exponent);
}

// What reading gives: the value's bits, or "overflow" or "underflow".
std::string own_reading(const std::string& text) {
  const auto reading = read_decimal(text);
  if (reading.overflow) return "overflow";
  if (reading.underflow) return "underflow";
  return std::to_string(bits_of(reading.value));
}

// The same from the library: beyond the range it says only that, and the
// side is the one of the value's magnitude.
std::string library_reading(const std::string& text) {
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(end, text.data() + text.size()) << text;
  if (ec == std::errc::result_out_of_range) {
    return std::strtod(text.c_str(), nullptr) > 1 ? "overflow" : "underflow";
  }
  return std::to_string(bits_of(value));
}

void expect_seven_digits_as_the_library(float positive) {
  ASSERT_TRUE(std::isfinite(positive) && positive > 0) << positive;
  EXPECT_EQ(own_seven_digits(positive), library_seven_digits(positive))
      << "bits " << std::hex << bits_of(positive);
}

void expect_reading_as_the_library(const std::string& text) {
  EXPECT_EQ(own_reading(text), library_reading(text)) << text;
}

TEST(SevenDigits, ShowValuesAsTheLibraryDoes) {
  struct Case {
    float value;
    const char* shown;
  };
  // Rounded to seven digits, an exact half to the even digit.
  for (const Case& c :
       {Case{1, "1 e0"}, Case{1234.5f, "12345 e3"}, Case{0.001f, "1 e-3"},
        Case{16777215, "1677722 e7"}, Case{10000005, "1 e7"}, Case{10000015, "1000002 e7"},
        Case{1234567.5f, "1234568 e6"}, Case{1234566.5f, "1234566 e6"}, Case{9999999.5f, "1 e7"},
        Case{std::numeric_limits<float>::max(), "3402823 e38"},
        Case{std::numeric_limits<float>::denorm_min(), "1401298 e-45"}}) {
    EXPECT_EQ(own_seven_digits(c.value), c.shown) << c.value;
    expect_seven_digits_as_the_library(c.value);
  }
}

TEST(SevenDigits, AgreeWithTheLibraryOnEveryExponentAndEdge) {
  // Every power of two, its neighbours, and the largest mantissa of each
  // exponent; every subnormal bit.
  for (std::uint32_t biased = 0; biased < 255; ++biased) {
    for (std::uint32_t fraction : {0u, 1u, 2u, 0x400000u, 0x7ffffeu, 0x7fffffu}) {
      const std::uint32_t bits = (biased << 23) | fraction;
      if (bits != 0) expect_seven_digits_as_the_library(from_bits(bits));
    }
  }
  for (int bit = 0; bit < 23; ++bit) expect_seven_digits_as_the_library(from_bits(1u << bit));
  // Around each power of ten: the nearest singles and a few steps beside.
  for (int power = -45; power <= 38; ++power) {
    const float near = std::strtof(("1e" + std::to_string(power)).c_str(), nullptr);
    std::uint32_t bits = bits_of(near);
    for (std::uint32_t step = bits > 4 ? bits - 4 : 1; step <= bits + 4; ++step) {
      if (from_bits(step) < std::numeric_limits<float>::infinity()) {
        expect_seven_digits_as_the_library(from_bits(step));
      }
    }
  }
  // Whole numbers past seven digits, whose eighth digit is an exact half.
  for (std::uint32_t whole = 10'000'005; whole < 16'777'216; whole += 1'000'010) {
    expect_seven_digits_as_the_library(static_cast<float>(whole));
  }
}

TEST(SevenDigits, AgreeWithTheLibraryOnRandomValues) {
  std::mt19937 random(20261226);
  std::uniform_int_distribution<std::uint32_t> bits(1, 0x7f7fffff);
  for (int i = 0; i < 300'000; ++i) expect_seven_digits_as_the_library(from_bits(bits(random)));
  // Values of the sizes a board has: whole numbers and halves.
  std::uniform_int_distribution<std::uint32_t> whole(1, 100'000'000);
  for (int i = 0; i < 100'000; ++i) {
    expect_seven_digits_as_the_library(static_cast<float>(whole(random)));
    expect_seven_digits_as_the_library(static_cast<float>(whole(random) % 4'000'000) + 0.5f);
  }
}

TEST(ReadDecimal, ReadsNumbersAsTheLibraryDoes) {
  for (const char* text : {"0",
                           "000",
                           "0.0",
                           ".5",
                           "5.",
                           "1",
                           "14",
                           "05",
                           "1234567",
                           "16777216",
                           "16777217",
                           "0.1",
                           "1024.5",
                           "3.4028235E+38",
                           "3.40282356e38",
                           "3.40282357e38",
                           "3.4028236e38",
                           "1e39",
                           "1e38",
                           "1.17549435E-38",
                           "1e-40",
                           "1e-45",
                           "1.4e-45",
                           "7e-46",
                           "7.1e-46",
                           "7.006492321624085e-46",
                           "7.006492321624086e-46",
                           "1e-46",
                           "1e-50",
                           "0e999999999999",
                           "1e-999999999999",
                           "1e+999999999999",
                           "000000000000000000000000001",
                           "1.000000000e0",
                           "9999999999999999999999999999999999999999",
                           ".0000000000000000000000000000000000000001"}) {
    expect_reading_as_the_library(text);
  }
  EXPECT_EQ(read_decimal("14").value, 14.0f);
  EXPECT_EQ(read_decimal("0.1").value, 0.1f);
  EXPECT_TRUE(read_decimal("1e39").overflow);
  EXPECT_TRUE(read_decimal("1e-50").underflow);
  EXPECT_FALSE(read_decimal("0e-50").underflow) << "0 is no underflow";
}

// The exact decimal text of a double (every single's halfway point is one).
std::string exact_text(double value) {
  char buffer[1100];
  std::snprintf(buffer, sizeof buffer, "%.800e", value);
  std::string text(buffer);
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  while (mantissa.back() == '0') mantissa.pop_back();
  return mantissa + text.substr(e);
}

TEST(ReadDecimal, HalfwayPointsGoToTheEvenSingleAndAnythingBesideThemAway) {
  std::mt19937 random(1226);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x7f7fffff);
  std::vector<std::uint32_t> singles = {0, 1, 2, 0x7fffff, 0x800000, 0x7f7ffffe, 0x7f7fffff};
  for (int i = 0; i < 3000; ++i) singles.push_back(bits(random));
  for (std::uint32_t below : singles) {
    const double low = from_bits(below);
    const double high = below == 0x7f7fffff ? std::ldexp(1.0, 128) : from_bits(below + 1);
    const std::string half = exact_text((low + high) / 2);
    expect_reading_as_the_library(half);
    // A digit past the exact half, or one less at its end, decides the side.
    const std::size_t e = half.find('e');
    expect_reading_as_the_library(half.substr(0, e) + "0000000000001" + half.substr(e));
    std::string less = half;
    less[e - 1] = static_cast<char>(less[e - 1] - 1);
    expect_reading_as_the_library(less);
    // A long tail of digits past the ones kept: nonzero, or all zeros.
    expect_reading_as_the_library(half.substr(0, e) + std::string(300, '0') + "1" + half.substr(e));
    expect_reading_as_the_library(half.substr(0, e) + std::string(300, '0') + half.substr(e));
  }
}

TEST(ReadDecimal, AgreesWithTheLibraryOnRandomTexts) {
  std::mt19937 random(26);
  std::uniform_int_distribution<int> length(1, 30);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-70, 60);
  std::uniform_int_distribution<int> form(0, 3);
  for (int i = 0; i < 200'000; ++i) {
    std::string text;
    const int digits = length(random);
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + digit(random));
    switch (form(random)) {
      case 0:
        break;
      case 1:
        text.insert(static_cast<std::size_t>(digit(random)) % (text.size() + 1), ".");
        break;
      case 2:
        text += "e" + std::to_string(exponent(random));
        break;
      default: {
        text.insert(static_cast<std::size_t>(digit(random)) % (text.size() + 1), ".");
        const int power = exponent(random);
        text += (power >= 0 && digit(random) < 5 ? "E+" : "E") + std::to_string(power);
        break;
      }
    }
    if (text == "." || text.front() == 'e' || text.rfind(".e", 0) == 0 ||
        text.rfind(".E", 0) == 0) {
      continue;
    }
    expect_reading_as_the_library(text);
  }
}

}  // namespace
