// The number value of a text, and the number text of the value it gives.
// The value must be the decimal number the text begins with, rounded once to
// single precision as the C library's strtof reads it; "Overflow" exactly
// when that rounded number lies beyond the single range; and the number text of the value
// must read back as the same value within its seven digits.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text.h"
#include "fuzz_support.h"

namespace {

using namespace last10ca;
using fuzzing::visible;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t digits_from(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// The number a text begins with once blanks, tabs and line feeds are
// skipped, as text: sign, digits, point and fraction, exponent. Empty when
// the text begins with no number.
std::string leading_number(std::string_view text) {
  std::size_t at = text.find_first_not_of(" \t\n");
  if (at == std::string_view::npos) return "";
  const std::size_t begin = at;
  if (text[at] == '+' || text[at] == '-') ++at;
  const std::size_t whole_end = digits_from(text, at);
  std::size_t end = whole_end;
  bool any_digit = whole_end > at;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fraction_end = digits_from(text, end + 1);
    any_digit = any_digit || fraction_end > end + 1;
    end = fraction_end;
  }
  if (!any_digit) return "";
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponent_end = digits_from(text, exponent);
    if (exponent_end > exponent) end = exponent_end;
  }
  return std::string(text.substr(begin, end - begin));
}

std::size_t significant_digits(std::string_view number_text) {
  const std::size_t exponent = number_text.find('E');
  std::string digits;
  for (char c : number_text.substr(0, exponent)) {
    if (is_digit(c)) digits += c;
  }
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? 1 : digits.size() - first;
}

void check_number_text(float value) {
  const std::string text = number_to_text(value);
  FUZZ_EXPECT(
      text.size() >= 2 && (text[0] == '-') == (value < 0) && (text[0] == ' ' || text[0] == '-'),
      "sign position of " + visible(text));
  FUZZ_EXPECT(significant_digits(text) <= 7, "more than seven digits in " + visible(text));
  const float magnitude = std::fabs(value);
  if (magnitude < 1e7f && magnitude == std::trunc(magnitude)) {
    const std::string digits = std::to_string(static_cast<long long>(magnitude));
    FUZZ_EXPECT(text.substr(1) == digits, "whole number " + digits + " shown as " + visible(text));
  }
  const float again = number_value(text);
  const float tolerance = std::max(6e-7f * magnitude, 2 * FLT_TRUE_MIN);
  FUZZ_EXPECT(std::fabs(again - value) <= tolerance,
              visible(text) + " reads back as " + std::to_string(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  const std::string number = leading_number(text);
  // The C library's strtof rounds the decimal number once, correctly, to
  // single precision: an independent reference for the program's reading.
  const float expected = number.empty() ? 0.0f : std::strtof(number.c_str(), nullptr);
  const bool beyond_single = std::isinf(expected);
  float value = 0;
  try {
    value = number_value(text);
  } catch (const RunError& error) {
    FUZZ_EXPECT(error.name == kOverflow, "number value failed with " + error.name);
    FUZZ_EXPECT(beyond_single,
                "Overflow for " + visible(number) + ", which is " + std::to_string(expected));
    return 0;
  }
  FUZZ_EXPECT(!beyond_single, "no Overflow for " + visible(number));
  FUZZ_EXPECT(value == expected, visible(number) + " read as " + std::to_string(value) + ", not " +
                                     std::to_string(expected));
  check_number_text(value);
  return 0;
}
