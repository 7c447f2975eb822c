#pragma once
// The time rules of a booking: the hour, minute and AM/PM boxes of the booking form turned
// into the stored 24-hour text, the duration that fills in the end from the start, the
// check that an end does not lie before its start, and the date text of the explorer's list.
//
// The boxes are those of frame/timeboxes.h (the same lists, the same display of a stored
// time); only the way a booking stores them differs from a status change's return time.
#include <optional>
#include <string>
#include <string_view>

#include "frame/timeboxes.h"
#include "platform/runtime/date.h"

namespace tp::booking {

// The number an hour or minute box shows; nothing chosen or the blank entry reads as 0.
int boxNumber(std::string_view text);
// True when a box shows nothing or its blank entry.
bool boxBlank(std::string_view text);

// The hour the boxes give on the 24-hour clock: 12-hour "PM" adds 12 except to 12, anything
// else turns 12 into 0; the 24-hour display takes the hour as it is.
int startHour24(const TimeBoxTexts& boxes, TimeDisplay display);

// The stored start time: the two-digit 24-hour hour, ":", and the minute box's text as it is
// (two blanks when no minutes were chosen). A single blank when neither hour nor minutes show
// anything and AM/PM is not "PM".
std::string startTimeText(const TimeBoxTexts& boxes, TimeDisplay display);
// The stored end time: as the start, but a single blank when the hour or the minutes box
// shows nothing or its blank entry.
std::string endTimeText(const TimeBoxTexts& boxes, TimeDisplay display);

// The end that a duration gives: the start date and boxes plus hours and minutes, carried
// into the next day past midnight. None when the start shows no time (hour and minutes both 0)
// or the duration is empty.
struct BookingEnd {
    Date date;
    TimeBoxTexts boxes;
};
std::optional<BookingEnd> durationToEnd(const Date& startDate, const TimeBoxTexts& start,
                                        std::string_view durHours, std::string_view durMinutes,
                                        TimeDisplay display);

// True when a booking would end before it starts: an end date before the start date, or on
// the start date an end time before the start time (blank start minutes count as "00"; a
// blank start or end time is not compared).
bool endsBeforeStart(const Date& startDate, std::string_view startTime, const Date& endDate,
                     std::string_view endTime);

// The list's date text, English whatever the desktop's language: "Wed. Mar 26, 03",
// "Mon. Jan  5, 04".
std::string listDateText(const Date& date);

} // namespace tp::booking
