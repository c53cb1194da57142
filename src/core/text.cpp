#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/error.h"

namespace last10ca {
namespace {

// The seven significant digits of a positive value, trailing zeros dropped,
// and the decimal exponent of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal seven_digits(float positive) {
  char buffer[32];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, positive, std::chars_format::scientific, 6);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t e = text.find('e');
  Decimal decimal;
  for (char c : text.substr(0, e)) {
    if (c != '.') decimal.digits += c;
  }
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), decimal.exponent);
  return decimal;
}

std::string exponent_form(const Decimal& decimal) {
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
    text.append(static_cast<std::size_t>(-decimal.exponent - 1), '0');
    return text.append(digits);
  }
  std::size_t whole = static_cast<std::size_t>(decimal.exponent) + 1;
  if (digits.size() <= whole) return digits + std::string(whole - digits.size(), '0');
  return digits.substr(0, whole) + "." + digits.substr(whole);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// The power of ten of the first significant digit of a number text, for one
// that std::from_chars finds beyond the single range: below 0 the value is
// tiny, as good as 0, otherwise huge. The exponent is read only as far as it
// can still change the sign of the result.
long long decimal_magnitude(std::string_view number) {
  const std::size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return -1;
  const long long magnitude = first < point ? static_cast<long long>(point - first) - 1
                                            : -static_cast<long long>(first - point);
  if (e == std::string_view::npos) return magnitude;
  std::string_view exponent = number.substr(e + 1);
  const bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && !is_digit(exponent.front())) exponent.remove_prefix(1);
  long long power = 0;
  for (char c : exponent) power = std::min<long long>(power * 10 + (c - '0'), 1'000'000'000);
  return magnitude + (negative ? -power : power);
}

}  // namespace

std::string number_to_text(float value) {
  std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
  float magnitude = std::fabs(value);
  if (magnitude == 0) return " 0";
  if (!std::isfinite(magnitude)) return sign.append("1.701412E+38");
  Decimal decimal = seven_digits(magnitude);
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
    if (exponent_end > exponent) at = exponent_end;
  }
  std::string number = text[start] == '.' ? std::string("0") : std::string();
  number.append(text.substr(start, at - start));
  // Read straight into single precision: one correct rounding, and the
  // range is that of the rounded value, so the largest single's usual text
  // is read although it lies a little above the largest single.
  float value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Tiny values are as good as 0, however they are written.
    if (decimal_magnitude(number) < 0) return 0;
    fail(kOverflow, std::string(text));
  }
  return negative ? -value : value;
}

float round_half_even(float value) {
  float floor_value = std::floor(value);
  float difference = value - floor_value;
  if (difference < 0.5f) return floor_value;
  if (difference > 0.5f) return floor_value + 1;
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
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return result;
}

std::string_view left(std::string_view text, std::size_t count) {
  return text.substr(0, count);
}

std::string_view right(std::string_view text, std::size_t count) {
  return count >= text.size() ? text : text.substr(text.size() - count);
}

std::string_view mid(std::string_view text, std::size_t start, std::size_t count) {
  if (start == 0 || start > text.size()) return {};
  return text.substr(start - 1, count);
}

}  // namespace last10ca
