// Exact conversions between single-precision numbers and decimal text, in
// integer arithmetic only: every build gives the same digits, one without a
// floating-point unit as well.
#pragma once

#include <string_view>

namespace last10ca::numbers {

// A positive value's seven significant digits, correctly rounded (an exact
// half to the even last digit), without trailing zeros, and the power of
// ten of the first one: 1234.5 gives "12345" and 3, 0.001 gives "1" and -3.
struct SevenDigits {
  char digits[7];
  int count;  // 1 to 7
  int exponent;
};
SevenDigits seven_digits(float positive);  // finite and above 0

// The single nearest to a decimal number: digits with at most one point
// among them, at least one digit, then an optional exponent (e or E, an
// optional sign, digits). An exact half goes to the even single. A value
// that is not 0 but rounds to 0 is an underflow, one that rounds beyond the
// largest single an overflow.
struct Reading {
  float value;
  bool overflow = false;
  bool underflow = false;
};
Reading read_decimal(std::string_view number);

}  // namespace last10ca::numbers
