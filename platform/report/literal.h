#pragma once
// Values pasted into report expressions. A value from the tables or from the user
// may hold any quote character; these turn it into expression text that reads back
// exactly that value, so that it can never end a literal early and change what the
// expression means.
#include <string>
#include <string_view>

#include "platform/runtime/date.h"

namespace tp::report {

// A text literal (table bytes) whose value is exactly `value`, trailing blanks and
// every quote character included: one literal between apostrophes, quotation marks
// or brackets when one of them fits, otherwise several joined by "+" in parentheses.
std::string textLiteral(std::string_view value);

// A date literal: STOD('yyyymmdd'), or STOD('        ') for the empty date.
std::string dateLiteral(const tp::Date& date);

} // namespace tp::report
