#pragma once
// How the feature keys of the company-wide ini file read as on or off: the one rule that
// start-up and the company set-up both use, so that showing the stored values and writing
// them back unchanged never changes what the program does.
#include <string_view>

namespace tp {

// For "CALENDAR" and "HISTORY LOG": on unless the value begins with "N" (either case); an
// empty or missing value is on. For "RESOURCES": on unless the value, upper-cased, begins with
// "NO". For "AUTOCLOSE": on only when the value, upper-cased, begins with "YES". Leading and
// trailing blanks do not count. Any other key reads as off.
bool iniFlagOn(std::string_view key, std::string_view value);

} // namespace tp
