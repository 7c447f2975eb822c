#include "booking/bookingtimes.h"

#include <cctype>
#include <cstdio>

#include "data/conventions.h"
#include "platform/runtime/text.h"

namespace tp::booking {

namespace {

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// The minutes of a stored time; blank minutes count as 0.
int storedMinutes(std::string_view stored) {
    return stored.size() > 3 ? boxNumber(stored.substr(3, 2)) : 0;
}

} // namespace

bool boxBlank(std::string_view text) {
    return trim(text).empty();
}

int boxNumber(std::string_view text) {
    return boxBlank(text) ? 0 : static_cast<int>(VAL(text));
}

int startHour24(const TimeBoxTexts& boxes, TimeDisplay display) {
    const int h = boxNumber(boxes.hour);
    return display == TimeDisplay::AmPm ? hour24(h, trim(boxes.ampm)) : h;
}

std::string startTimeText(const TimeBoxTexts& boxes, TimeDisplay display) {
    if (boxBlank(boxes.hour) && boxBlank(boxes.minute) &&
        !(display == TimeDisplay::AmPm && trim(boxes.ampm) == "PM"))
        return std::string(data::NoTime);
    const std::string minutes = boxBlank(boxes.minute) ? std::string("  ") : boxes.minute;
    return twoDigits(startHour24(boxes, display)) + ":" + minutes;
}

std::string endTimeText(const TimeBoxTexts& boxes, TimeDisplay display) {
    if (boxBlank(boxes.hour) || boxBlank(boxes.minute)) return std::string(data::NoTime);
    return twoDigits(startHour24(boxes, display)) + ":" + boxes.minute;
}

std::optional<BookingEnd> durationToEnd(const Date& startDate, const TimeBoxTexts& start,
                                        std::string_view durHours, std::string_view durMinutes,
                                        TimeDisplay display) {
    int minute = boxNumber(start.minute);
    if (boxNumber(start.hour) == 0 && minute == 0) return std::nullopt;
    const int addHours = boxNumber(durHours);
    const int addMinutes = boxNumber(durMinutes);
    if (addHours == 0 && addMinutes == 0) return std::nullopt;
    int hour = startHour24(start, display) + addHours;
    minute += addMinutes;
    if (minute >= 60) {
        minute -= 60;
        ++hour;
    }
    Date date = startDate;
    if (hour >= 24) {
        hour -= 24;
        date = date + 1;
    }
    return BookingEnd{date, boxesForTimeOfDay(hour, minute, display)};
}

bool endsBeforeStart(const Date& startDate, std::string_view startTime, const Date& endDate,
                     std::string_view endTime) {
    if (startDate > endDate) return true;
    if (startDate < endDate || data::isNoTime(startTime) || data::isNoTime(endTime)) return false;
    const int start = boxNumber(startTime.substr(0, 2)) * 60 + storedMinutes(startTime);
    const int end = boxNumber(endTime.substr(0, 2)) * 60 + storedMinutes(endTime);
    return end < start;
}

std::string listDateText(const Date& date) {
    if (date.isEmpty()) return {};
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s. %s %2d, %02d", days[date.dayOfWeek() - 1], months[date.month() - 1],
                  date.day(), date.year() % 100);
    return buf;
}

} // namespace tp::booking
