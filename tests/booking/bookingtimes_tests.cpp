// The time rules of a booking: what the boxes store, what a duration fills in, which ends come
// before their start, and the list's date text.
#include <gtest/gtest.h>

#include "booking/bookingtimes.h"

using namespace tp;
using namespace tp::booking;

namespace {

constexpr auto AmPm = TimeDisplay::AmPm;
constexpr auto H24 = TimeDisplay::Hour24;

// Case by case: under AM/PM, 12 AM stores as hour 00, and a PM hour of 1 to 11 gains 12 (1 PM is
// 13:00). A blank hour with PM reads as noon. The start keeps blank minutes as two blanks, but the
// end stores a single blank as soon as the hour or minute box is blank. In 24-hour mode the AM/PM
// box is ignored, and a blank hour becomes 00 for the start only.
TEST(BookingTimes, BoxesToStoredText) {
    struct Case {
        TimeBoxTexts boxes;
        TimeDisplay display;
        const char* start;
        const char* end;
    } cases[] = {
        {{"12", "30", "AM"}, AmPm, "00:30", "00:30"},
        {{"12", "05", "PM"}, AmPm, "12:05", "12:05"},
        {{"1 ", "00", "PM"}, AmPm, "13:00", "13:00"},
        {{"3 ", "15", ""}, AmPm, "03:15", "03:15"}, // nothing chosen under AM/PM
        {{"  ", "30", "PM"}, AmPm, "12:30", " "},   // the blank hour with PM is 12
        {{"9 ", "  ", "AM"}, AmPm, "09:  ", " "},   // no minutes: the start keeps two blanks
        {{"", "", ""}, AmPm, " ", " "},             // nothing at all
        {{"  ", "  ", "AM"}, AmPm, " ", " "},
        {{"  ", "  ", "PM"}, AmPm, "12:  ", " "},  // PM alone still says noon
        {{"0 ", "30", ""}, H24, "00:30", "00:30"}, // the midnight hour in 24-hour mode
        {{"23", "55", ""}, H24, "23:55", "23:55"},
        {{"  ", "15", ""}, H24, "00:15", " "},
    };
    for (const Case& c : cases) {
        // The three box texts are joined with bars so a failing case names its boxes, for example
        // "1 |00|PM".
        SCOPED_TRACE(c.boxes.hour + "|" + c.boxes.minute + "|" + c.boxes.ampm);
        EXPECT_EQ(startTimeText(c.boxes, c.display), c.start);
        EXPECT_EQ(endTimeText(c.boxes, c.display), c.end);
    }
}

// The end is the start plus the duration, wrapping into the next day when needed. For example,
// 11:30 PM plus 1:45 gives 1:15 AM one day later. In 24-hour mode, 23:55 plus 8:55 gives 8:50 the
// next day. A blank duration box counts as zero.
TEST(BookingTimes, DurationFillsInTheEnd) {
    const Date day = Date::fromYmd(2026, 3, 14);
    struct Case {
        TimeBoxTexts start;
        const char* hours;
        const char* minutes;
        TimeDisplay display;
        TimeBoxTexts end;
        long daysLater;
    } cases[] = {
        {{"9 ", "30", "AM"}, "2 ", "45", AmPm, {"12", "15", "PM"}, 0},
        {{"11", "30", "PM"}, "1 ", "45", AmPm, {"1 ", "15", "AM"}, 1},
        {{"12", "00", "PM"}, "1 ", "  ", AmPm, {"1 ", "00", "PM"}, 0},
        {{"12", "00", "AM"}, "  ", "30", AmPm, {"12", "30", "AM"}, 0},
        {{"23", "55", ""}, "8 ", "55", H24, {"8 ", "50", "AM"}, 1},
        {{"22", "00", ""}, "3 ", "", H24, {"1 ", "00", "AM"}, 1},
        {{"23", "30", ""}, "  ", "30", H24, {"0 ", "00", "AM"}, 1}, // midnight has its own entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.hour + ":" + c.start.minute + " + " + c.hours + ":" + c.minutes);
        const auto end = durationToEnd(day, c.start, c.hours, c.minutes, c.display);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->date, day + c.daysLater);
        EXPECT_EQ(end->boxes.hour, c.end.hour);
        EXPECT_EQ(end->boxes.minute, c.end.minute);
        // The end's AM/PM text is compared only under AM/PM display; in 24-hour mode the "AM" in
        // the cases is never checked.
        if (c.display == AmPm) {
            EXPECT_EQ(end->boxes.ampm, c.end.ampm);
        }
    }
    // No end is given when both duration boxes are blank. None is given either when the start hour
    // is blank, even with PM, which startTimeText would read as noon.
    EXPECT_FALSE(durationToEnd(day, {"9 ", "30", "AM"}, "  ", "  ", AmPm)) << "no duration";
    EXPECT_FALSE(durationToEnd(day, {"  ", "  ", "PM"}, "1 ", "00", AmPm)) << "no start time";
}

// The argument order is start date, start time, end date, end time. Dates decide first, so a later
// start day with an earlier clock time still counts as ending before its start. Only an end
// strictly earlier is flagged. A blank start or end time never counts as ending before the start.
TEST(BookingTimes, EndsBeforeStart) {
    const Date d = Date::fromYmd(2026, 3, 14);
    EXPECT_TRUE(endsBeforeStart(d + 1, "09:00", d, "10:00"));
    EXPECT_FALSE(endsBeforeStart(d, "14:00", d + 1, "09:00"));
    EXPECT_TRUE(endsBeforeStart(d, "14:00", d, "13:55"));
    EXPECT_FALSE(endsBeforeStart(d, "14:00", d, "14:00")) << "equal passes";
    EXPECT_TRUE(endsBeforeStart(d, "14:  ", d, "13:55")) << "blank start minutes count as 00";
    EXPECT_FALSE(endsBeforeStart(d, "14:  ", d, "14:00"));
    EXPECT_FALSE(endsBeforeStart(d, "14:00", d, " ")) << "an open end";
    EXPECT_FALSE(endsBeforeStart(d, " ", d, "08:00"));
}

// The format is weekday with a period, month, the day padded to two places with a blank, and a
// two-digit year. A default Date gives no text.
TEST(BookingTimes, ListDateTextIsEnglish) {
    EXPECT_EQ(listDateText(Date::fromYmd(2003, 3, 26)), "Wed. Mar 26, 03");
    EXPECT_EQ(listDateText(Date::fromYmd(2004, 1, 5)), "Mon. Jan  5, 04");
    EXPECT_EQ(listDateText(Date()), "");
}

} // namespace
