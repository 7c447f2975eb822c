#pragma once
// The return-time boxes that the sign in/out, batch, calendar entry and booking dialogs share:
// an hour list, a minute list and an AM/PM list, filled for the 12-hour or the 24-hour display,
// and the rules that turn a stored time, a status code's fixed time or "now plus so many
// minutes" into box texts, and the box texts back into the stored "HH:MM".
//
// The free functions are the rules; TimeBoxes puts them on three drop-down lists. A dialog
// makes one TimeBoxes over its lists, calls fill() once, and then showStored(),
// showFixed() or showAfter() to propose a time and returnTime() to read it back.
//
// Stored times are "HH:MM" on the 24-hour clock, or a single blank for no time. Every time of
// day wraps modulo 24 hours: a proposal past midnight shows the early-morning time and tells
// the caller how many days it carried, so that the return date moves with it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/date.h"

class QWidget;

namespace tp::window {
class ComboBox;
}

namespace tp {

// Which clock the boxes show. The program's option "AMPM" gives the 12-hour display, any other
// value the 24-hour display.
enum class TimeDisplay { AmPm, Hour24 };
TimeDisplay currentTimeDisplay();

// The first entry of the hour and minute lists: no time.
inline constexpr std::string_view NoTimeEntry = "  ";

// What the three boxes show. An empty text is no selection; NoTimeEntry is the blank entry.
struct TimeBoxTexts {
    std::string hour;
    std::string minute;
    std::string ampm;
    bool operator==(const TimeBoxTexts&) const = default;
};

// The list entries. Hours: the blank entry, then "1 " to "12" (12-hour) or "0 " to "23"
// (24-hour); one-digit hours carry a trailing blank. Minutes: the blank entry, then "00" to
// "55" in steps of five. AM/PM: "AM", "PM".
std::vector<std::string> hourEntries(TimeDisplay display);
std::vector<std::string> minuteEntries();
std::vector<std::string> ampmEntries();

// An hour in the lists' form: "0 " to "9 ", "10" to "23".
std::string hourEntry(int hour);
// A minute of the clock rounded to the five-minute list by its last digit: 0-2 down, 3-7 to 5,
// 8-9 up to the next ten; 58 and 59 give 55, so the hour never changes.
int roundToListMinute(int minute);
// A 12-hour hour and its AM/PM text on the 24-hour clock: "PM" adds 12 except to 12; anything
// else ("AM", nothing) makes 12 into 0.
int hour24(int hour12, std::string_view ampm);

// A time of day (hour 0-23, any minute; the minute is rounded) as box texts.
TimeBoxTexts boxesForTimeOfDay(int hour, int minute, TimeDisplay display);
// A stored "HH:MM" as box texts. The AM/PM box says "AM" unless the hour is after noon. A blank,
// short or unreadable stored text, or an hour past 23, selects no hour and no minute.
TimeBoxTexts boxesForStoredTime(std::string_view stored, TimeDisplay display);
// A status code's fixed return time, kept as 12-hour box texts (hour "1 " to "12", minutes,
// "AM"/"PM"). A blank hour or minute selects the blank entry.
TimeBoxTexts boxesForFixedTime(std::string_view hour, std::string_view minute, std::string_view ampm,
                               TimeDisplay display);

// The time of day `seconds` after `now`: its box texts and how many days it lies after
// now's date (0 on the same day, 1 after one midnight, ...).
struct TimeProposal {
    TimeBoxTexts boxes;
    long days = 0;
};
TimeProposal proposeAfter(const DateTime& now, long seconds, TimeDisplay display);

// The stored return time of a status change from the box texts: a single blank for In ("A ")
// or when no hour is chosen; otherwise the two-digit 24-hour hour, ":", and the minute text
// as the box gives it (blanks or nothing when no minute was chosen).
std::string ReturnTimeText(std::string_view status, std::string_view hour, std::string_view minute,
                           std::string_view ampm, TimeDisplay display);
// The same in the program's time display.
std::string ReturnTimeText(std::string_view status, std::string_view hour, std::string_view minute,
                           std::string_view ampm);

// The three lists of a dialog (the AM/PM list and its caption are hidden in the 24-hour
// display). The lists stay the dialog's; this object only fills, sets and reads them.
class TimeBoxes {
public:
    TimeBoxes(window::ComboBox* hour, window::ComboBox* minute, window::ComboBox* ampm,
              QWidget* ampmCaption = nullptr);

    // Fills the lists for the display and leaves every box without a selection.
    void fill(TimeDisplay display);
    TimeDisplay display() const { return display_; }

    void clear();
    // Selects each box's text; a text that no entry has leaves that box without a selection.
    void show(const TimeBoxTexts& texts);
    TimeBoxTexts texts() const;

    void showStored(std::string_view stored) { show(boxesForStoredTime(stored, display_)); }
    void showFixed(std::string_view hour, std::string_view minute, std::string_view ampm) {
        show(boxesForFixedTime(hour, minute, ampm, display_));
    }
    // Shows the time `seconds` after `now`; returns the days it carried past now's date.
    long showAfter(const DateTime& now, long seconds);

    // The stored return time for a change to `status` from what the boxes show.
    std::string returnTime(std::string_view status) const;

private:
    window::ComboBox* hour_;
    window::ComboBox* minute_;
    window::ComboBox* ampm_;
    QWidget* ampmCaption_;
    TimeDisplay display_ = TimeDisplay::AmPm;
};

} // namespace tp
