#pragma once
// The program's one order of texts that people read: names, departments, status descriptions,
// categories. It is fixed, the same on every workstation whatever the process locale says
// (C.UTF-8 and en_US.UTF-8 order alike):
// - letters compare without regard to case, and an accented letter as its base letter ("É" with
//   "e", "ø" with "o"); "ß", "æ", "œ", "þ" and "ĳ" as the two letters they stand for;
// - other characters compare by code point (blanks and punctuation before digits, digits before
//   letters, letters of other scripts after the Latin ones);
// - texts equal so far are told apart by their accents (none first), then by case (lower first).
// Texts are UTF-8; table text is turned to UTF-8 (toUtf8, screenText) before it is compared.
#include <string>
#include <string_view>

namespace tp {

// A byte string whose plain byte order (memcmp, std::string's <) is the order above: sort by
// it to compare each text once instead of once per step.
std::string collationKey(std::string_view utf8);

// -1, 0 or 1 as `a` comes before, with or after `b` in the order above.
int collate(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix` when case and accents are set aside, as the order above
// sets them aside before it looks at them ("emi" and "EMI" begin "Émile", "strass" begins
// "Straße"): a search finds what the sorted lists put together.
bool beginsWithFolded(std::string_view text, std::string_view prefix);

} // namespace tp
