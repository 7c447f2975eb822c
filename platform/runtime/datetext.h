#pragma once
// Date and time-of-day texts in the run time's formats.
#include <string>
#include <string_view>

#include "platform/runtime/clock.h"
#include "platform/runtime/date.h"

namespace tp {

enum class DateOrder { MDY, DMY, YMD };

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

// Short date with a two-digit year ("01/15/26"); blanks of that width when empty.
std::string DTOC(const Date& d);
// Short date with a four-digit year ("01/15/2026"), for dates that people type or pick.
std::string dateText4(const Date& d);
// Reads a short date with a two- or four-digit year. Two-digit years fall in the
// hundred years that begin fifty years before the current year. Unreadable: empty date.
Date CTOD(std::string_view text);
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
