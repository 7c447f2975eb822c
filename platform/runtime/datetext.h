#pragma once
// Date and time-of-day texts in the run time's formats.
#include <array>
#include <string>
#include <string_view>

#include "platform/runtime/clock.h"
#include "platform/runtime/date.h"

namespace tp {

enum class DateOrder { MDY, DMY, YMD };
enum class DatePart { Month, Day, Year };

// Run-time formats. The program takes the order and separator from the user's
// locale at start; tests set them directly.
struct DateTimeSettings {
    DateOrder order = DateOrder::MDY;
    char separator = '/';
    bool amPm = false;            // the run time's TIME() on the 12-hour clock
    std::string amSuffix = " AM"; // appended to 12-hour times
    std::string pmSuffix = " PM";
};
DateTimeSettings& dateTimeSettings();

// Takes the date order and separator from a locale's short date pattern ("M/d/yy",
// "dd.MM.yy", "yyyy-MM-dd"). The C and POSIX locales stand for no user's choice: they give
// month, day, year with "/", as the other workstations write dates.
void takeShortDateFormat(std::string_view localeName, std::string_view pattern);

// The parts of a short date in the run time's order (month, day, year for MDY).
std::array<DatePart, 3> datePartOrder();

// Short date with a two-digit year ("01/15/26"); blanks of that width when empty.
std::string DTOC(const Date& d);
// Short date with a four-digit year ("01/15/2026"), for dates that people type or pick.
std::string dateText4(const Date& d);
// Reads a short date with a two- or four-digit year. Two-digit years fall in the
// hundred years that begin fifty years before the current year. Unreadable: empty date.
Date CTOD(std::string_view text);
// A date as people type one, in the run time's date order: three runs of digits, each parted
// from the next by one separator ("12/16/2026", "16.12.26", "2026-12-16", "1 5 26"), or six
// or eight digits together ("121626", "12162026"). The month and the day have one or two
// digits, the year two (read as CTOD reads them) or four. Anything else, and a day that the
// month does not have, gives the empty date: a typed text is never read as another date.
Date typedDate(std::string_view text);
// The characters that part the runs of a typed date: the run time's separator, and "/", "-",
// "." and the blank, whatever the separator.
bool isDateSeparator(char c);

// The century a two-digit year belongs to, relative to the given current year.
int expandTwoDigitYear(int yy, int currentYear);

// "HH:MM" and "HH:MM:SS" on the 24-hour clock.
std::string timeHHMM(int hour, int minute);
std::string timeHHMMSS(int hour, int minute, int second);
// 12-hour form "hh:mm:ss" plus the suffix (" AM"/" PM"); "12" for noon and midnight.
std::string timeAmPm(int hour, int minute, int second);
// The run time's current time: 24-hour "HH:MM:SS", or the 12-hour form when amPm is set.
std::string TIME();
std::string TIME(const DateTime& at);

} // namespace tp
