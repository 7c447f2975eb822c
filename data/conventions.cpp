/*
 * Converts between stored field text and program values for employee, department and status-code
 * ids, times, options, messages and notes. Ids are read by their leading digits and widened to
 * fixed key widths, and the next id is derived from the highest one held. Long text is cut into
 * fixed-width parts and joined back padded. The functions share no state.
 */
#include "data/conventions.h"

#include <algorithm>
#include <cctype>

#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"

namespace tp::data {

// Leading blanks are skipped and digits are read until the first non-digit, so "  42x" gives 42
// and "" gives 0. Once the value passes 100000000, no more digits are read, so a long never
// overflows.
long idValue(std::string_view id) {
    size_t i = 0;
    while (i < id.size() && id[i] == ' ')
        ++i;
    long v = 0;
    for (; i < id.size() && std::isdigit(static_cast<unsigned char>(id[i])); ++i) {
        if (v > 100000000L) break; // wider than any id field
        v = v * 10 + (id[i] - '0');
    }
    return v;
}

namespace {

// Right-aligned in `width`; a number too wide for it stays whole, so that callers
// see that it does not fit.
std::string rightAligned(long n, size_t width) {
    std::string t = std::to_string(n);
    return t.size() >= width ? t : padLeft(t, width);
}

} // namespace

// A blank highest id gives "1001". Otherwise "1041" gives "1042", and "9999" gives "10000", kept
// whole at five characters.
std::string employeeIdAfter(std::string_view highest) {
    if (trim(highest).empty()) return "1001";
    return rightAligned(idValue(highest) + 1, 4);
}

// Gives the lowest id from 1001 to 9999 that is not held, or an empty string when all 8999 are
// held.
std::string lowestFreeEmployeeId(const std::set<long>& held) {
    for (long id = 1001; id <= 9999; ++id)
        if (held.count(id) == 0) return std::to_string(id);
    return {};
}

// "12" and "12  " give the same key. An id longer than EmployeeIdWidth is not cut.
std::string employeeIdKey(std::string_view id) {
    std::string key = trimRight(id);
    if (key.size() < EmployeeIdWidth) key.resize(EmployeeIdWidth, ' ');
    return key;
}

// A negative highest (none held) gives "1".
std::string deptIdAfter(long highest) {
    return std::to_string(highest < 0 ? 1 : highest + 1);
}

std::string deptIdKey(std::string_view id) {
    return padRight(trim(id), 4);
}

// For example, "19" gives "1A", "1C" gives "1D", and "1Z" gives "20", since the first digit goes
// up and the second restarts at 0.
std::string NextStatusCodeId(std::string_view lastId) {
    std::string l = padRight(lastId, 2);
    const unsigned char first = static_cast<unsigned char>(l[0]);
    const unsigned char c = static_cast<unsigned char>(l[1]);
    if (c >= '0' && c <= '8') return STR(VAL(l) + 1, 2);
    if (c == '9') return std::string(1, l[0]) + "A";
    if (c >= 'Z') {
        return STR(VAL(std::string(1, static_cast<char>(first))) + 1, 1) + "0";
    }
    return std::string(1, l[0]) + static_cast<char>(c + 1);
}

// Ids starting with a blank or '0' rank first, then digits 1 to 9, then any other character (100
// plus its code). The second character breaks ties, so "1A" ranks 1*256+65 = 321.
long statusCodeRank(std::string_view id) {
    const std::string l = padRight(id, 2);
    const unsigned char first = static_cast<unsigned char>(l[0]);
    const unsigned char second = static_cast<unsigned char>(l[1]);
    long group = 0;
    if (first == ' ' || first == '0')
        group = 0;
    else if (first >= '1' && first <= '9')
        group = first - '0';
    else
        group = 100 + first;
    return group * 256 + second;
}

std::string paddedIdAfter(std::string_view lastId) {
    return rightAligned(idValue(lastId) + 1, 5);
}

bool isInvalidEmployeeRow(std::string_view name, std::string_view nameId) {
    return trim(name).empty() || idValue(nameId) == 0;
}

bool isInvalidStatusCodeRow(std::string_view id, std::string_view desc) {
    return trim(id).empty() || trim(desc).empty();
}

std::string storedTime(int hour, int minute) {
    return timeHHMM(hour, minute);
}

// Only a blank hour (the first two characters) means no time, so a single stored blank counts as
// none.
bool isNoTime(std::string_view stored) {
    return trim(stored.substr(0, std::min<size_t>(2, stored.size()))).empty();
}

std::string updatedStamp(const Date& date, int hour, int minute) {
    return DTOC(date) + " " + timeHHMM(hour, minute);
}

// A blank option gives level '1'.
char securityLevel(std::string_view option2) {
    std::string t = trim(option2);
    return t.empty() ? '1' : t[0];
}

int messageCheckMinutes(std::string_view option1) {
    return static_cast<int>(VAL(option1));
}

// Text beyond three parts is dropped, and a part starting past the end is empty.
std::array<std::string, 3> splitMessage(std::string_view text) {
    std::array<std::string, 3> parts;
    for (size_t i = 0; i < 3; ++i) {
        size_t from = i * MessagePartWidth;
        parts[i] = from < text.size() ? std::string(text.substr(from, MessagePartWidth)) : std::string();
    }
    return parts;
}

std::string joinMessage(std::string_view msg1, std::string_view msg2, std::string_view msg3) {
    return padRight(msg1, MessagePartWidth) + padRight(msg2, MessagePartWidth) +
           padRight(msg3, MessagePartWidth);
}

// The text is trimmed first; anything beyond two parts is dropped.
std::pair<std::string, std::string> splitNotes(std::string_view text) {
    std::string t = trim(text);
    std::string first = t.substr(0, std::min(t.size(), NotesPartWidth));
    std::string second = t.size() > NotesPartWidth ? t.substr(NotesPartWidth, NotesPartWidth) : std::string();
    return {first, second};
}

std::string joinNotes(std::string_view notes1, std::string_view notes2) {
    // The first part is padded so that the second continues at its stored offset.
    return trim(padRight(notes1, NotesPartWidth) + std::string(notes2));
}

} // namespace tp::data
