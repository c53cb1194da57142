/*
 * Turns single-precision values into decimal text and back, and offers the small string helpers
 * used around them. On the way out, number_to_text gets digits and a decimal exponent from the
 * numbers library and lays them out in plain or exponent form. On the way in, number_value finds
 * where the number ends and hands just that stretch to the library. The functions share no state.
 * left, right and mid return views into the caller's text, which must outlive them.
 */
#include "core/text.h"

#include <cmath>
#include <string>

#include "core/error.h"
#include "numbers/numbers.h"

namespace last10ca {
namespace {

// The seven significant digits of a positive value, trailing zeros dropped,
// and the decimal exponent of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal seven_digits(float positive) {
  const numbers::SevenDigits seven = numbers::seven_digits(positive);
  return {std::string(seven.digits, static_cast<std::size_t>(seven.count)), seven.exponent};
}

std::string exponent_form(const Decimal& decimal) {
  // Needs at least one digit; number_to_text returns early for zero before coming here.
  std::string text(1, decimal.digits[0]);
  if (decimal.digits.size() > 1) text.append(".").append(decimal.digits, 1);
  int magnitude = std::abs(decimal.exponent);
  text += decimal.exponent < 0 ? "E-" : "E+";
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

std::string plain_form(const Decimal& decimal) {
  const std::string& digits = decimal.digits;
  if (decimal.exponent < 0) {
    std::string text(".");
    // For 0.05 the digits are "5" and the exponent is -2, so one zero goes in and the result is
    // ".05".
    text.append(static_cast<std::size_t>(-decimal.exponent - 1), '0');
    return text.append(digits);
  }
  // Exponent 3 means four whole digits, so "12" is padded to "1200"; with exponent 1, "125" splits
  // into "12.5".
  std::size_t whole = static_cast<std::size_t>(decimal.exponent) + 1;
  if (digits.size() <= whole) return digits + std::string(whole - digits.size(), '0');
  return digits.substr(0, whole) + "." + digits.substr(whole);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Returns `at` unchanged when no digit stands there, which is how number_value detects an empty
// run of digits.
std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

}  // namespace

std::string number_to_text(float value) {
  std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
  float magnitude = std::fabs(value);
  if (magnitude == 0) return " 0";
  // Infinity and NaN have no digits to lay out, so they leave here with a fixed text.
  if (!std::isfinite(magnitude)) return sign.append("1.701412E+38");
  Decimal decimal = seven_digits(magnitude);
  // Places needed after the point: 1.5E-07 has 2 digits and exponent -7, giving 2 + 7 - 1 = 8, one
  // too many for plain form.
  int fraction_digits = static_cast<int>(decimal.digits.size()) - decimal.exponent - 1;
  bool plain = decimal.exponent < 7 && fraction_digits <= 7;
  return sign.append(plain ? plain_form(decimal) : exponent_form(decimal));
}

std::string number_digits(float value) {
  std::string text = number_to_text(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

float number_value(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  std::size_t start = at;
  at = skip_digits(text, at);
  bool has_digits = at > start;
  if (at < text.size() && text[at] == '.') {
    std::size_t after_point = skip_digits(text, at + 1);
    has_digits = has_digits || after_point > at + 1;
    at = after_point;
  }
  if (!has_digits) return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    std::size_t exponent_end = skip_digits(text, exponent);
    // An exponent letter with no digits after it is not part of the number: "12E+" reads as 12.
    if (exponent_end > exponent) at = exponent_end;
  }
  // The slice starts after the sign, which is applied on return.
  const numbers::Reading reading = numbers::read_decimal(text.substr(start, at - start));
  if (reading.overflow) fail(kOverflow, std::string(text));
  // Tiny values are as good as 0, however they are written.
  if (reading.underflow) return 0;
  return negative ? -reading.value : reading.value;
}

float round_half_even(float value) {
  float floor_value = std::floor(value);
  float difference = value - floor_value;
  if (difference < 0.5f) return floor_value;
  if (difference > 0.5f) return floor_value + 1;
  // On an exact half the even neighbour wins: 2.5 gives 2, 3.5 gives 4.
  return std::fmod(floor_value, 2.0f) == 0 ? floor_value : floor_value + 1;
}

std::string upper_case(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string trim_trailing_blanks(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string trim_blanks(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::string();
  return trim_trailing_blanks(text.substr(begin));
}

std::string blank_control_bytes(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // Where char is signed, bytes from 128 up would compare as negative and be blanked too.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return result;
}

std::string_view left(std::string_view text, std::size_t count) {
  return text.substr(0, count);
}

std::string_view right(std::string_view text, std::size_t count) {
  // Testing the size first keeps the unsigned subtraction from wrapping.
  return count >= text.size() ? text : text.substr(text.size() - count);
}

std::string_view mid(std::string_view text, std::size_t start, std::size_t count) {
  // Position 0 would wrap in start - 1, and substr fails on a start beyond the end.
  if (start == 0 || start > text.size()) return {};
  return text.substr(start - 1, count);
}

}  // namespace last10ca
