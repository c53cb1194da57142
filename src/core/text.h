// The number and text conversions that every step shares. Numbers are
// single-precision, as the board's own figures are.
#pragma once

#include <string>
#include <string_view>

namespace last10ca {

// " 12", "-3", " .5", " 1.25": a blank or minus sign, then at most seven
// significant digits without trailing zeros; exponent form only for values
// the program never shows.
std::string number_to_text(float value);
// The same without the leading blank of a non-negative number.
std::string number_digits(float value);

// The number a text begins with once blanks, tabs and line feeds are skipped;
// 0 when it begins with none. Throws "Overflow" past the single range.
float number_value(std::string_view text);

// Nearest whole number, exact halves to the even one.
float round_half_even(float value);

std::string upper_case(std::string_view text);   // a to z only
std::string trim_blanks(std::string_view text);  // blanks only, both ends
std::string trim_trailing_blanks(std::string_view text);
// Control bytes 0 to 31 and 127 become blanks; everything else stays.
std::string blank_control_bytes(std::string_view text);

// BASIC's LEFT$, RIGHT$ and MID$ (1-based start), which never fail on short
// texts.
std::string_view left(std::string_view text, std::size_t count);
std::string_view right(std::string_view text, std::size_t count);
std::string_view mid(std::string_view text, std::size_t start, std::size_t count);

}  // namespace last10ca
