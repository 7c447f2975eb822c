/*
 * Converts a time between three forms: the stored "HH:MM" text, the texts of the hour, minute and
 * AM/PM lists, and clock values such as now plus an offset in seconds. TimeBoxes applies these
 * conversions to three ComboBoxes. fill records display_, which show, texts and returnTime all
 * read, so fill must run first; before it, display_ is AmPm. An empty text in TimeBoxTexts means
 * no selection both ways: select clears the box and boxText returns an empty text for index -1.
 */
#include "frame/timeboxes.h"

#include <QWidget>

#include <cctype>
#include <cstdio>

#include "data/conventions.h"
#include "frame/options.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"

namespace tp {

namespace {

constexpr long SecondsPerDay = 24L * 60 * 60;

std::string twoDigits(int n) {
    char buf[8];
    // "%02d" pads to two digits: 5 gives "05".
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// The number that a text of digits (with blanks around) gives; -1 when it holds anything
// else or nothing.
int digitsValue(std::string_view text) {
    const std::string t = trim(text);
    // More than two characters is refused, so "007" gives -1 even though it is all digits.
    if (t.empty() || t.size() > 2) return -1;
    int n = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string hourForDisplay(int hour24, TimeDisplay display) {
    if (display == TimeDisplay::Hour24) return hourEntry(hour24);
    // 0 and 12 both show as 12, and 13 shows as 1.
    const int h12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    return hourEntry(h12);
}

std::string ampmOf(int hour24) {
    return hour24 < 12 ? "AM" : "PM";
}

} // namespace

TimeDisplay currentTimeDisplay() {
    return programOptions().TimeFormat == "AMPM" ? TimeDisplay::AmPm : TimeDisplay::Hour24;
}

std::vector<std::string> hourEntries(TimeDisplay display) {
    std::vector<std::string> out{std::string(NoTimeEntry)};
    // The 12-hour list runs 1 to 12 and the 24-hour list 0 to 23, each after the blank entry.
    const int first = display == TimeDisplay::AmPm ? 1 : 0;
    const int last = display == TimeDisplay::AmPm ? 12 : 23;
    for (int h = first; h <= last; ++h)
        out.push_back(hourEntry(h));
    return out;
}

std::vector<std::string> minuteEntries() {
    std::vector<std::string> out{std::string(NoTimeEntry)};
    for (int m = 0; m <= 55; m += 5)
        out.push_back(twoDigits(m));
    return out;
}

std::vector<std::string> ampmEntries() {
    return {"AM", "PM"};
}

std::string hourEntry(int hour) {
    // A one-digit hour gets a trailing blank so it matches the list entry: 7 gives "7 ".
    return hour < 10 ? std::to_string(hour) + " " : std::to_string(hour);
}

int roundToListMinute(int minute) {
    // 58 and 59 would round up to 60, which is not a list minute. Other examples: 43 gives 45, 48
    // gives 50, 52 gives 50.
    if (minute >= 58) return 55;
    const int tens = minute / 10;
    const int last = minute % 10;
    if (last <= 2) return tens * 10;
    if (last <= 7) return tens * 10 + 5;
    return (tens + 1) * 10;
}

int hour24(int hour12, std::string_view ampm) {
    // 12 PM stays 12 and 1 PM gives 13. Without "PM", 12 becomes 0.
    if (ampm == "PM") return hour12 == 12 ? 12 : hour12 + 12;
    return hour12 == 12 ? 0 : hour12;
}

TimeBoxTexts boxesForTimeOfDay(int hour, int minute, TimeDisplay display) {
    // Brings any hour into 0 to 23: -1 gives 23, 25 gives 1.
    hour = ((hour % 24) + 24) % 24;
    return {hourForDisplay(hour, display), twoDigits(roundToListMinute(minute)), ampmOf(hour)};
}

TimeBoxTexts boxesForStoredTime(std::string_view stored, TimeDisplay display) {
    TimeBoxTexts out{"", "", "AM"};
    // Only the first two characters are the hour; digitsValue trims them, so "9 :30" gives 9.
    const int hour = digitsValue(stored.substr(0, std::min<size_t>(2, stored.size())));
    if (hour < 0 || hour > 23) return out;
    out.hour = hourForDisplay(hour, display);
    out.ampm = ampmOf(hour);
    // The minutes as stored, characters 4 and 5; a short text has none.
    if (stored.size() > 3) out.minute = std::string(stored.substr(3, 2));
    return out;
}

TimeBoxTexts boxesForFixedTime(std::string_view hour, std::string_view minute, std::string_view ampm,
                               TimeDisplay display) {
    TimeBoxTexts out;
    // A non-blank hour outside 1 to 12 leaves out.hour empty, so no hour is selected. In 24-hour
    // display, "3 " with "PM" gives "15".
    const int h12 = digitsValue(hour);
    if (trim(hour).empty())
        out.hour = std::string(NoTimeEntry);
    else if (h12 >= 1 && h12 <= 12)
        out.hour = display == TimeDisplay::AmPm ? hourEntry(h12) : hourEntry(hour24(h12, trim(ampm)));
    const int m = digitsValue(minute);
    if (trim(minute).empty())
        out.minute = std::string(NoTimeEntry);
    else if (m >= 0 && m <= 59)
        out.minute = twoDigits(m);
    // Kept even in the 24-hour display; show ignores it there.
    out.ampm = trim(ampm);
    return out;
}

TimeProposal proposeAfter(const DateTime& now, long seconds, TimeDisplay display) {
    // Seconds since midnight plus the offset. For 23:50:00 plus 1200 that is 87000, which gives
    // days 1 and of 600, shown as 00:10.
    const long total = (now.hour * 60L + now.minute) * 60L + now.second + seconds;
    long days = total / SecondsPerDay;
    long of = total % SecondsPerDay;
    // Division truncates toward zero. For 00:00 minus 600, of is -600, which becomes 85800 with
    // days -1, shown as 23:50 on the day before.
    if (of < 0) {
        of += SecondsPerDay;
        --days;
    }
    const int hour = static_cast<int>(of / 3600);
    // The seconds are dropped, and boxesForTimeOfDay then rounds the minute.
    const int minute = static_cast<int>(of % 3600 / 60);
    return {boxesForTimeOfDay(hour, minute, display), days};
}

std::string ReturnTimeText(std::string_view status, std::string_view hour, std::string_view minute,
                           std::string_view ampm, TimeDisplay display) {
    // In never carries a return time, whatever the boxes show.
    if (status == data::StatusIn) return std::string(data::NoTime);
    if (trim(hour).empty()) return std::string(data::NoTime);
    int h = static_cast<int>(VAL(hour));
    // In 12-hour display, "3 " with "PM" becomes 15, giving "15:" followed by the minute text as
    // given.
    if (display == TimeDisplay::AmPm) h = hour24(h, ampm);
    return twoDigits(h) + ":" + std::string(minute);
}

std::string ReturnTimeText(std::string_view status, std::string_view hour, std::string_view minute,
                           std::string_view ampm) {
    return ReturnTimeText(status, hour, minute, ampm, currentTimeDisplay());
}

// ---- TimeBoxes ----

namespace {

QString boxText(const window::ComboBox* box) {
    // Index -1 is no selection; that returns an empty text rather than the box's text.
    return box->currentIndex() < 0 ? QString() : box->currentText();
}

void select(window::ComboBox* box, const std::string& text) {
    // An empty text clears the box, matching the meaning of an empty TimeBoxTexts field.
    if (text.empty())
        box->clearSelection();
    else
        box->selectText(QString::fromStdString(text));
}

} // namespace

TimeBoxes::TimeBoxes(window::ComboBox* hour, window::ComboBox* minute, window::ComboBox* ampm,
                     QWidget* ampmCaption)
    : hour_(hour), minute_(minute), ampm_(ampm), ampmCaption_(ampmCaption) {}

void TimeBoxes::fill(TimeDisplay display) {
    display_ = display;
    hour_->clear();
    for (const std::string& h : hourEntries(display))
        hour_->addEntry(QString::fromStdString(h), QString::fromStdString(h));
    minute_->clear();
    for (const std::string& m : minuteEntries())
        minute_->addEntry(QString::fromStdString(m), QString::fromStdString(m));
    ampm_->clear();
    const bool twelve = display == TimeDisplay::AmPm;
    // In 24-hour display the AM/PM list stays empty and is hidden.
    if (twelve)
        for (const std::string& a : ampmEntries())
            ampm_->addEntry(QString::fromStdString(a), QString::fromStdString(a));
    ampm_->setVisible(twelve);
    if (ampmCaption_) ampmCaption_->setVisible(twelve);
    // Refilling could leave a stale selection, so every box is cleared afterwards.
    clear();
}

void TimeBoxes::clear() {
    hour_->clearSelection();
    minute_->clearSelection();
    ampm_->clearSelection();
}

void TimeBoxes::show(const TimeBoxTexts& texts) {
    select(hour_, texts.hour);
    select(minute_, texts.minute);
    if (display_ == TimeDisplay::AmPm) select(ampm_, texts.ampm);
}

TimeBoxTexts TimeBoxes::texts() const {
    return {boxText(hour_).toStdString(), boxText(minute_).toStdString(),
            display_ == TimeDisplay::AmPm ? boxText(ampm_).toStdString() : std::string()};
}

long TimeBoxes::showAfter(const DateTime& now, long seconds) {
    const TimeProposal p = proposeAfter(now, seconds, display_);
    show(p.boxes);
    // The caller moves the return date by this count.
    return p.days;
}

std::string TimeBoxes::returnTime(std::string_view status) const {
    const TimeBoxTexts t = texts();
    return ReturnTimeText(status, t.hour, t.minute, t.ampm, display_);
}

} // namespace tp
