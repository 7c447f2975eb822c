/*
 * Tests the time-box logic as plain functions and then through a TimeBoxes widget. ReturnTimeText
 * turns a status code and the hour, minute and AM/PM box texts into the stored HH:MM text.
 * boxesForStoredTime and boxesForFixedTime go the other way, hourEntries and minuteEntries give
 * the list contents, and roundToListMinute and proposeAfter build a suggested time. The round-trip
 * test ties both directions together, and the widget test drives fill, showStored, showAfter,
 * show, returnTime and clear on three real combo boxes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "frame/options.h"
#include "frame/timeboxes.h"
#include "platform/window/controls.h"
#include "tests/support/guiapp.h"

using namespace tp;

namespace {

// Shorthands for the two displays used in the case tables below.
constexpr TimeDisplay AmPm = TimeDisplay::AmPm;
constexpr TimeDisplay H24 = TimeDisplay::Hour24;

// Pads on the left to two places, so 5 gives "05" and 17 gives "17", the same HH:MM parts the
// stored texts use.
std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Traces of the AM/PM mapping: 12 AM gives hour 00, 12 PM stays 12, and 1 PM gives 13. A blank
// hour, or status "A ", gives " " whatever the other boxes hold, while a blank minute is copied
// through, so "3 " and "  " with PM give "15:  ".
TEST(ReturnTimeTextTest, TurnsTheBoxesIntoTheStoredTime) {
    struct Case {
        TimeDisplay display;
        const char* status;
        const char* hour;
        const char* minute;
        const char* ampm;
        const char* stored;
    };
    const Case cases[] = {
        {AmPm, "B ", "12", "00", "AM", "00:00"},
        {AmPm, "B ", "12", "30", "PM", "12:30"},
        {AmPm, "B ", "1 ", "05", "PM", "13:05"},
        {AmPm, "B ", "9 ", "45", "AM", "09:45"},
        {AmPm, "B ", "11", "55", "PM", "23:55"},
        {AmPm, "B ", "12", "10", "", "00:10"}, // no AM/PM chosen counts as AM
        {H24, "B ", "17", "15", "", "17:15"},
        {H24, "B ", "0 ", "30", "", "00:30"},
        {H24, "B ", "17", "15", "PM", "17:15"}, // a hidden AM/PM box does not count
        {AmPm, "B ", "  ", "30", "PM", " "},
        {H24, "B ", "", "30", "", " "},
        {AmPm, "A ", "3 ", "30", "PM", " "}, // In has no return time
        {H24, "A ", "17", "15", "", " "},
        {AmPm, "B ", "3 ", "  ", "PM", "15:  "}, // no minute chosen: kept as the box gives it
        {H24, "B ", "8 ", "", "", "08:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + "/" + c.minute + "/" + c.ampm);
        EXPECT_EQ(ReturnTimeText(c.status, c.hour, c.minute, c.ampm, c.display), c.stored);
    }
}

// The overload without a display goes through currentTimeDisplay: "AMPM" reads "1 " PM as 13:05,
// and "24HOUR" ignores the PM box and gives 01:05. The saved format is put back at the end so
// later tests start from it.
TEST(ReturnTimeTextTest, ReadsTheProgramsTimeFormat) {
    const std::string saved = programOptions().TimeFormat;
    programOptions().TimeFormat = "AMPM";
    EXPECT_EQ(ReturnTimeText("B ", "1 ", "05", "PM"), "13:05");
    programOptions().TimeFormat = "24HOUR";
    EXPECT_EQ(ReturnTimeText("B ", "1 ", "05", "PM"), "01:05");
    programOptions().TimeFormat = "ampm"; // anything but "AMPM" is the 24-hour display
    EXPECT_EQ(currentTimeDisplay(), H24);
    programOptions().TimeFormat = saved;
}

// Each list starts with a two-space entry meaning no choice. Single-digit hours get a trailing
// space ("1 "), while minutes are zero-padded in steps of five, giving 13, 25 and 13 entries.
TEST(TimeListsTest, HoldTheBlankEntryThenTheHoursAndFiveMinuteSteps) {
    const std::vector<std::string> twelve = hourEntries(AmPm);
    ASSERT_EQ(twelve.size(), 13u);
    EXPECT_EQ(twelve.front(), "  ");
    EXPECT_EQ(twelve[1], "1 ");
    EXPECT_EQ(twelve[9], "9 ");
    EXPECT_EQ(twelve.back(), "12");

    // The 24-hour list has hour 0, so that a stored time after midnight can be shown.
    const std::vector<std::string> day = hourEntries(H24);
    ASSERT_EQ(day.size(), 25u);
    EXPECT_EQ(day[0], "  ");
    EXPECT_EQ(day[1], "0 ");
    EXPECT_EQ(day[2], "1 ");
    EXPECT_EQ(day.back(), "23");

    const std::vector<std::string> minutes = minuteEntries();
    ASSERT_EQ(minutes.size(), 13u);
    EXPECT_EQ(minutes[0], "  ");
    EXPECT_EQ(minutes[1], "00");
    EXPECT_EQ(minutes[2], "05");
    EXPECT_EQ(minutes.back(), "55");
}

// The last digit decides: 0–2 round down to the ten, 3–7 go to the five, and 8–9 go up to the next
// ten. 58 and 59 would reach 60, so they are held at 55 instead of carrying into the next hour.
TEST(TimeListsTest, MinutesRoundByTheirLastDigitWithoutCarryingTheHour) {
    const std::pair<int, int> cases[] = {{0, 0},   {2, 0},   {3, 5},   {7, 5},   {8, 10},
                                         {12, 10}, {13, 15}, {17, 15}, {47, 45}, {48, 50},
                                         {57, 55}, {58, 55}, {59, 55}, {49, 50}, {30, 30}};
    for (const auto& [minute, rounded] : cases)
        EXPECT_EQ(roundToListMinute(minute), rounded) << minute;
}

// proposeAfter adds the seconds to the moment, rounds the minute for the list and counts the days
// crossed. For example, 23:30 plus one hour gives 12 AM (or "0 " in the 24-hour display) and one
// day, and 22:00 plus three days and an hour gives 23 with three days. The AM/PM text is filled in
// the 24-hour display as well.
TEST(TimeProposalTest, NowPlusAnAmountWrapsAtMidnightAndCarriesTheDay) {
    struct Case {
        int hour, minute, second;
        long seconds;
        TimeDisplay display;
        TimeBoxTexts boxes;
        long days;
    };
    const Case cases[] = {
        {10, 2, 0, 900, AmPm, {"10", "15", "AM"}, 0},   // 10:17 rounds down
        {10, 58, 0, 7200, AmPm, {"12", "55", "PM"}, 0}, // 12:58 never becomes 13:00
        {14, 0, 0, 90 * 60, AmPm, {"3 ", "30", "PM"}, 0},
        {14, 0, 0, 90 * 60, H24, {"15", "30", "PM"}, 0},
        {23, 30, 0, 3600, AmPm, {"12", "30", "AM"}, 1}, // not noon today
        {23, 30, 0, 3600, H24, {"0 ", "30", "AM"}, 1},
        {11, 30, 0, 3600, AmPm, {"12", "30", "PM"}, 0}, // noon stays noon
        {23, 59, 59, 1, H24, {"0 ", "00", "AM"}, 1},
        {22, 0, 0, 3L * 24 * 3600 + 3600, H24, {"23", "00", "PM"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + " + " +
                     std::to_string(c.seconds));
        // Only the 23:59:59 row has a nonzero second; its single added second carries into the
        // next day.
        const TimeProposal p =
            proposeAfter({Date::fromYmd(2026, 12, 31), c.hour, c.minute, c.second}, c.seconds, c.display);
        EXPECT_EQ(p.boxes.hour, c.boxes.hour);
        EXPECT_EQ(p.boxes.minute, c.boxes.minute);
        EXPECT_EQ(p.boxes.ampm, c.boxes.ampm);
        EXPECT_EQ(p.days, c.days);
    }
}

// The AM/PM box gets PM from hour 12 on and AM otherwise, including when nothing could be read.
// Non-digits or an hour outside 0–23 leave both hour and minute empty, while a short text keeps
// what it has, so "14:3" gives minute "3".
TEST(StoredTimeBoxesTest, ShowsAStoredTimeInEitherDisplay) {
    struct Case {
        const char* stored;
        TimeDisplay display;
        TimeBoxTexts boxes;
    };
    const Case cases[] = {
        {"12:30", AmPm, {"12", "30", "PM"}},
        {"00:15", AmPm, {"12", "15", "AM"}},
        {"09:05", AmPm, {"9 ", "05", "AM"}},
        {"17:30", AmPm, {"5 ", "30", "PM"}},
        {"17:30", H24, {"17", "30", "PM"}},
        {"00:30", H24, {"0 ", "30", "AM"}},
        // No time, and stored texts too short or too odd to read: no hour, no minute.
        {" ", AmPm, {"", "", "AM"}},
        {"", H24, {"", "", "AM"}},
        {"        ", AmPm, {"", "", "AM"}},
        {"ab:cd", AmPm, {"", "", "AM"}},
        {"25:00", H24, {"", "", "AM"}},
        {"-1:00", H24, {"", "", "AM"}},
        // A short text keeps what it has.
        {"9", AmPm, {"9 ", "", "AM"}},
        {"14:", H24, {"14", "", "PM"}},
        {"14:3", H24, {"14", "3", "PM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.stored + "'");
        EXPECT_EQ(boxesForStoredTime(c.stored, c.display), c.boxes);
    }
}

// Sends every five-minute time of the day through boxesForStoredTime and back through
// ReturnTimeText with status "B ", in both displays: 2 × 24 × 12 = 576 checks.
TEST(StoredTimeBoxesTest, EveryListTimeSurvivesAnUnchangedApplyInBothDisplays) {
    for (TimeDisplay display : {AmPm, H24}) {
        for (int hour = 0; hour < 24; ++hour) {
            for (int minute = 0; minute < 60; minute += 5) {
                const std::string stored = twoDigits(hour) + ":" + twoDigits(minute);
                const TimeBoxTexts b = boxesForStoredTime(stored, display);
                EXPECT_EQ(ReturnTimeText("B ", b.hour, b.minute, b.ampm, display), stored)
                    << stored << (display == AmPm ? " AM/PM" : " 24-hour");
            }
        }
    }
}

// In the 24-hour display 5 PM becomes "17" and 12 AM becomes "0 ", and unpadded "8" and "5" become
// "8 " and "05". A blank code gives the blank list entries with no AM/PM, and an unreadable hour
// or minute empties both but keeps the AM/PM text.
TEST(FixedTimeBoxesTest, AStatusCodesFixedTimeInEitherDisplay) {
    struct Case {
        const char *hour, *minute, *ampm;
        TimeDisplay display;
        TimeBoxTexts boxes;
    };
    const Case cases[] = {
        {"5 ", "30", "PM", AmPm, {"5 ", "30", "PM"}},
        {"5 ", "30", "PM", H24, {"17", "30", "PM"}},
        {"12", "00", "AM", H24, {"0 ", "00", "AM"}},
        {"12", "15", "PM", H24, {"12", "15", "PM"}},
        {"8", "5", "AM", AmPm, {"8 ", "05", "AM"}},
        {" ", "", " ", AmPm, {"  ", "  ", ""}}, // In and Out have no fixed time
        {" ", "", " ", H24, {"  ", "  ", ""}},
        {"13", "xx", "PM", AmPm, {"", "", "PM"}}, // unreadable: no selection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + "/" + c.minute + "/" + c.ampm);
        EXPECT_EQ(boxesForFixedTime(c.hour, c.minute, c.ampm, c.display), c.boxes);
    }
}

// parent is declared first, so it exists before the widgets that are created with it as their
// parent; boxes is declared last, so it is built from them.
class TimeBoxesWidgetTest : public tp::test::GuiTest {
protected:
    QWidget parent;
    window::ComboBox* hour = new window::ComboBox(&parent);
    window::ComboBox* minute = new window::ComboBox(&parent);
    window::ComboBox* ampm = new window::ComboBox(&parent);
    QLabel* caption = new QLabel(&parent);
    TimeBoxes boxes{hour, minute, ampm, caption};
};

// fill(AmPm) loads the lists and selects nothing, so returnTime gives the blank " ". showAfter
// returns the days it carried: 23:40 plus 2700 s is 00:25 on the next day, so it returns 1.
// fill(H24) empties and hides the AM/PM box and hides the caption.
TEST_F(TimeBoxesWidgetTest, FillsShowsAndReadsTheThreeLists) {
    boxes.fill(AmPm);
    EXPECT_EQ(hour->count(), 13);
    EXPECT_EQ(ampm->count(), 2);
    EXPECT_FALSE(ampm->isHidden());
    EXPECT_EQ(hour->currentIndex(), -1);
    EXPECT_EQ(boxes.returnTime("B "), " ");

    boxes.showStored("00:15");
    EXPECT_EQ(hour->currentText(), QStringLiteral("12"));
    EXPECT_EQ(ampm->currentText(), QStringLiteral("AM"));
    EXPECT_EQ(boxes.returnTime("B "), "00:15");

    // Twenty to midnight plus 45 minutes: tomorrow, 00:25.
    EXPECT_EQ(boxes.showAfter({Date::fromYmd(2026, 5, 1), 23, 40, 0}, 2700), 1);
    EXPECT_EQ(boxes.returnTime("B "), "00:25");

    boxes.fill(H24);
    EXPECT_EQ(hour->count(), 25);
    EXPECT_EQ(ampm->count(), 0);
    EXPECT_TRUE(ampm->isHidden());
    EXPECT_TRUE(caption->isHidden());
    boxes.showStored("00:30");
    EXPECT_EQ(hour->currentText(), QStringLiteral("0 "));
    EXPECT_EQ(boxes.returnTime("B "), "00:30");

    // A minute that is not in the list leaves that box empty; the hour still counts.
    boxes.show({"7 ", "07", ""});
    EXPECT_EQ(minute->currentIndex(), -1);
    EXPECT_EQ(boxes.returnTime("B "), "07:");
    boxes.clear();
    EXPECT_EQ(boxes.texts(), (TimeBoxTexts{"", "", ""}));
}

} // namespace
