#pragma once
// Value conventions of the office tables that several windows share: ids, stored
// times, the status stamp, security levels and the texts split over several fields.
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/runtime/date.h"

namespace tp::data {

// The two built-in status codes; never rows of the status-code table.
inline constexpr std::string_view StatusIn = "A ";
inline constexpr std::string_view StatusOut = "B ";
// The resource id of the "Deleted Items" folder; no resource or category has it.
inline constexpr std::string_view DeletedItemsId = "99999";
// A stored time that has no value.
inline constexpr std::string_view NoTime = " ";
// Recurrence codes of a calendar entry, in the order the entry dialog offers them.
inline constexpr std::array<std::string_view, 5> FrequencyCodes{"1 ", "D ", "WD", "W ", "M "};

// ---- ids (the text rules; the table-side reading and appending is in ids.h) ----

// Employee: "1001" when there is no employee, else the highest id's value plus one,
// right-aligned in four characters (longer when it does not fit: "10000").
std::string employeeIdAfter(std::string_view highest);
inline constexpr size_t EmployeeIdWidth = 4;
// An employee id as the tables store it and their tags key it (EMP, MESSAGES, CALENDAR, the grant
// tables, MYFOLDER, REMARKS): filled with blanks on the right to the field's four characters.
// Blanks after the id do not count, blanks before it do, as in the index; an id wider than the
// field is kept whole, so that it equals no stored id rather than another one's first four.
std::string employeeIdKey(std::string_view id);
// The lowest employee id from "1001" to "9999" whose value `held` does not hold; empty when it
// holds them all. Ids below 1001 are never given: every id the program hands out has four
// digits, and a seek pads an id on the right.
std::string lowestFreeEmployeeId(const std::set<long>& held);
// Department: one more than the highest id compared as numbers, as left-aligned
// decimal text without leading blanks; "1" when there is none (highest 0).
std::string deptIdAfter(long highest);
// Department id as the tag "DEPT" holds it: blank-filled to four characters.
std::string deptIdKey(std::string_view id);
// Status codes: "18" -> "19", "19" -> "1A", "1A" -> "1B", "1Z" -> "20", "05" -> " 6";
// two blanks (an empty table) -> " !".
std::string NextStatusCodeId(std::string_view lastId);
// Where a status-code id stands in that sequence: a blank and "0" as first character
// rank alike (" 6" and "06"), so ids stored either way compare by the sequence.
long statusCodeRank(std::string_view id);
// Categories, resources, bookings: the value of the leading digits (after blanks)
// plus one, right-aligned in five characters (longer when it does not fit); an id
// without digits counts as 0.
std::string paddedIdAfter(std::string_view lastId);
// The numeric value of an id: blanks skipped, then the digits up to the first
// other character; 0 when there are none.
long idValue(std::string_view id);

// ---- rows the re-index drops ----
// An employee row with an empty name or a NAME_ID of value 0.
bool isInvalidEmployeeRow(std::string_view name, std::string_view nameId);
// A status-code row with an empty id or description.
bool isInvalidStatusCodeRow(std::string_view id, std::string_view desc);

// ---- times and stamps ----
// "HH:MM" on the 24-hour clock.
std::string storedTime(int hour, int minute);
// True when a stored time holds no hour (blank or empty).
bool isNoTime(std::string_view stored);
// The employee's UPDATED stamp: the date with a two-digit year in the run time's
// date format, one blank, HH:MM (14 characters; the field pads it to 16).
std::string updatedStamp(const Date& date, int hour, int minute);

// ---- levels and options of the employee row ----
// OPTION2: '1' super user, '2' manager or receptionist, '3' employee; blank counts as '1'.
char securityLevel(std::string_view option2);
// OPTION1: minutes between message checks, the number at its start; 0 switches it off.
int messageCheckMinutes(std::string_view option1);

// ---- texts kept over several fields ----
inline constexpr size_t MessagePartWidth = 254;
inline constexpr size_t MessageTextWidth = 3 * MessagePartWidth; // 762
// A message text cut into MSG1, MSG2 and MSG3 by character positions; text past
// 762 characters is dropped.
std::array<std::string, 3> splitMessage(std::string_view text);
// The three parts joined, each at its full width.
std::string joinMessage(std::string_view msg1, std::string_view msg2, std::string_view msg3);

inline constexpr size_t NotesPartWidth = 254;
// Booking notes: trimmed, then characters 1-254 and 255-508; the rest is dropped.
std::pair<std::string, std::string> splitNotes(std::string_view text);
// B_NOTES1 at its full width followed by B_NOTES2, trimmed.
std::string joinNotes(std::string_view notes1, std::string_view notes2);

} // namespace tp::data
