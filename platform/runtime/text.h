#pragma once
// Text helpers on byte strings (table text is one byte a character).
#include <string>
#include <string_view>

namespace tp {

// Pad with blanks on the right (or left) to the width, or cut to it.
std::string padRight(std::string_view s, size_t width);
std::string padLeft(std::string_view s, size_t width);
std::string trimRight(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trim(std::string_view s);
// ASCII letters only: bytes above 127 belong to the table's code page and keep their case.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool equalsNoCase(std::string_view a, std::string_view b);

// xBase VAL: leading blanks, an optional sign, digits, an optional point and
// decimals, an optional exponent; reading stops at the first other character.
double VAL(std::string_view s);

// The value rounded to `decimals` places, half away from zero on the decimal
// value (1234.565 -> "1234.57"), as plain digits with a leading "-" when negative.
std::string decimalText(double value, int decimals);
// xBase STR: right-aligned in `width` with `decimals` places; too wide -> asterisks.
std::string STR(double value, int width = 10, int decimals = 0);

} // namespace tp
