/*
 * Builds the future in/out status dialog and the scheduler detail panel. Each is a static that a
 * lambda builds once on the first call, and both are registered during static initialisation.
 * Shared colours and helpers keep the look consistent: step frames use a bold 8-point font, strips
 * draw white-on-grey captions in a sunken edge, and quickSet makes the return-time radio buttons.
 */
#include "resources/dialogs/calendarform.h"

namespace tp::resources {

using namespace tp::window;

namespace {

const QColor White(255, 255, 255);
const QColor Grey(128, 128, 128);
const QColor Navy(0, 0, 128);
const QColor DarkRed(128, 0, 0);

// Returns a new FontSpec on each call, for use as a bold 8-point caption font.
FontSpec bold8() {
    return {QStringLiteral("MS Sans Serif"), 8, true};
}

ControlResource step(int id, ControlKind kind, const char* name, const char* caption, QRect rect) {
    ControlResource c = control(id, kind, name, QString::fromLatin1(caption), rect);
    c.font = bold8();
    return c;
}

// A caption strip over the time boxes: white text on grey, in a sunken frame.
ControlResource strip(int id, const char* name, const QString& caption, QRect rect, unsigned styles = 0) {
    // StaticEdge is always added; Centre appears only where a caller passes it.
    ControlResource c = control(id, ControlKind::Text, name, caption, rect, styles | style::StaticEdge);
    c.textColor = White;
    c.backColor = Grey;
    return c;
}

ControlResource quickSet(int id, const char* name, const char* caption, QRect rect, const char* value,
                         bool first) {
    // Only the first quick-set button is reached by Tab; the arrows move among them.
    ControlResource c = control(id, ControlKind::RadioButton, name, QString::fromLatin1(caption), rect,
                                first ? 0u : style::NoTabStop);
    // The stored value for each choice. Buttons 107 to 112 carry 1, 2, 3, 4, 6 and 8, and no
    // button has 5 or 7.
    c.value = QString::fromLatin1(value);
    return c;
}

} // namespace

const DialogResource& CalendarFormDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        d.name = QStringLiteral("_CalendarForm");
        d.width = 281;
        d.height = 295;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        d.caption = QStringLiteral("Sign In/Out Calendar");
        using K = ControlKind;
        // Every combo in this dialog uses only the vertical scroll style and is unsorted.
        const unsigned list = style::VScroll;
        // Caption shared by the two hour and minute strips, ids 120 and 134.
        const QString hrMin = QStringLiteral("HR          Min ");

        // Full-width title bar at the top: 12-point bold white text on navy, centred.
        ControlResource banner = control(128, K::Text, "FIXEDTEXT7", QStringLiteral("Future In/Out Status"),
                                         {0, 0, 283, 16}, style::Centre | style::StaticEdge);
        banner.font = {QStringLiteral("MS Sans Serif"), 12, true};
        banner.textColor = White;
        banner.backColor = Navy;

        // Flat image button with no tab stop, showing INICON, to the right of the status combo.
        ControlResource status = control(124, K::PushButton, "BUTTON_STATUS", QString(), {236, 77, 28, 27},
                                         style::Flat | style::NoTabStop);
        status.image = QStringLiteral("INICON");

        ControlResource comments = control(114, K::MultiLineEdit, "MCOMMENTS", QString(), {24, 242, 240, 25},
                                           style::Border | style::VScroll);
        // Capped at CalendarCommentsWidth; the hint tells the user the limit.
        comments.limit = CalendarCommentsWidth;
        comments.hint =
            QStringLiteral("Enter where you will be in this Comments field, up to 80 characters.");

        // The six quick-set buttons lie inside the STEP 3 radio-group frame, which runs from y 115
        // to 179. Each strip sits just above its combos: strip 120 starts at y 31 and is 10 tall,
        // ending at 41, with the start-time combos at 43.
        d.controls = {
            control(100, K::ComboBox, "LBSTARTHOUR", QString(), {166, 43, 28, 149}, list),
            control(101, K::ComboBox, "LBSTARTMIN", QString(), {194, 43, 28, 150}, list),
            control(102, K::ComboBox, "LBSTARTAMPM", QString(), {222, 43, 31, 34}, list),
            control(103, K::ComboBox, "COMBOBOXSTATUS", QString(), {92, 84, 140, 156}, list),
            control(104, K::ComboBox, "LBHOUR", QString(), {21, 139, 28, 117}, list),
            control(105, K::ComboBox, "LBMIN", QString(), {50, 139, 28, 115}, list),
            control(106, K::ComboBox, "LBAMPM", QString(), {78, 139, 30, 35}, list),
            quickSet(107, "RB15", "15 Minutes", {124, 140, 58, 12}, "1", true),
            quickSet(108, "RB30", "30 Minutes", {124, 152, 58, 11}, "2", false),
            quickSet(109, "RB45", "45 Minutes", {124, 163, 58, 11}, "3", false),
            quickSet(110, "RB1HOUR", "1 Hour", {192, 140, 58, 12}, "4", false),
            quickSet(111, "RB1HR30", "1 Hour 30 Minutes", {192, 152, 75, 11}, "6", false),
            quickSet(112, "RB2HOURS", "2 Hours", {192, 163, 58, 11}, "8", false),
            control(113, K::ComboBox, "COMBOBOXEVENTTYPE", QString(), {134, 202, 133, 74}, list),
            comments,
            control(115, K::PushButton, "BUTTON_OK", QStringLiteral("&Ok"), {150, 277, 54, 14},
                    style::Default),
            control(116, K::PushButton, "BUTTON_CANCEL", QStringLiteral("&Cancel"), {217, 277, 53, 14}),
            control(117, K::Text, "FIXEDTEXT4", QStringLiteral("Date:"), {20, 160, 20, 10}),
            strip(118, "FIXEDTEXT10", QStringLiteral("Quick-Set Return Times"), {120, 128, 147, 10},
                  style::Centre),
            step(119, K::RadioGroup, "GB_STEP3", "STEP 3.  What will be your expected return time?",
                 {12, 115, 258, 64}),
            strip(120, "FIXEDTEXT9", hrMin, {167, 31, 55, 10}),
            control(121, K::Text, "FIXEDTEXT11", QStringLiteral("Where will you be?"), {22, 86, 68, 13}),
            step(122, K::GroupBox, "GB_STEP5", "STEP 5.  Comments  (optional)", {12, 230, 258, 43}),
            step(123, K::GroupBox, "GB_STEP2", "STEP 2.  What do you want your status to change to?",
                 {12, 70, 259, 38}),
            status,
            step(125, K::GroupBox, "GB_STEP1",
                 "STEP 1.  Enter the future Date and Time for your status change", {12, 19, 259, 43}),
            control(126, K::Text, "FIXEDTEXT5", QStringLiteral("Date:"), {22, 44, 21, 10}),
            control(127, K::Text, "FIXEDTEXT6", QStringLiteral("Time:"), {138, 44, 22, 10}),
            banner,
            step(129, K::GroupBox, "GB_STEP4", "STEP 4.  Select the Recurring Type ", {12, 186, 258, 37}),
            control(130, K::Text, "FIXEDTEXT8",
                    QStringLiteral("If this event occurs more than once, select the event type here:"),
                    {21, 197, 105, 21}),
            control(131, K::DatePicker, "MSTARTDATE", QString(), {46, 42, 56, 14}, style::ClientEdge),
            control(132, K::DatePicker, "MDATE", QString(), {42, 158, 57, 13}, style::ClientEdge),
            strip(133, "TXTSTARTAMPM", QStringLiteral(" AmPm"), {223, 31, 29, 10}),
            strip(134, "FIXEDTEXT12", hrMin, {22, 128, 55, 9}),
            strip(135, "TXTLBHOURAMPM", QStringLiteral(" AmPm"), {78, 128, 30, 9}),
        };
        return d;
    }();
    return dialog;
}

const DialogResource& SchedulerDetailDialog() {
    static const DialogResource dialog = [] {
        DialogResource d;
        // Side panel named wndSchedulerDetail, 137 by 204, with no caption.
        d.name = QStringLiteral("wndSchedulerDetail");
        d.width = 137;
        d.height = 204;
        d.font = {QStringLiteral("MS Shell Dlg"), 8};
        using K = ControlKind;

        // Placeholder employee name in angle brackets, shown in bold 10-point dark red with
        // NoPrefix.
        ControlResource name = control(104, K::Text, "TXTEMPLOYEENAME", QStringLiteral("< EmployeeName >"),
                                       {5, 6, 125, 22}, style::NoPrefix);
        name.font = {QStringLiteral("Microsoft Sans Serif"), 10, true};
        name.textColor = DarkRed;

        // The note is split across three labels at y 140, 164 and 188, below the month calendar,
        // which ends at y 130.
        d.controls = {
            control(100, K::MonthCalendar, "MONTHCALENDAR1", QString(), {2, 33, 134, 97}, style::ClientEdge),
            control(
                101, K::Text, "FIXEDTEXT1",
                QStringLiteral("Note: Future events added here will automatically update your in/out status "
                               "at the appropriate time when the"),
                {4, 140, 127, 25}),
            control(
                102, K::Text, "FIXEDTEXT2",
                QStringLiteral("optional Scheduler is loading and running on your network.  Check with your "
                               "system administrator to see if this"),
                {4, 164, 127, 28}),
            control(103, K::Text, "FIXEDTEXT3", QStringLiteral("feature is available to you."),
                    {4, 188, 127, 16}),
            name,
        };
        return d;
    }();
    return dialog;
}

namespace {
// Found by name once this resource is part of the program.
const bool registered =
    (registerDialog(&CalendarFormDialog()), registerDialog(&SchedulerDetailDialog()), true);
} // namespace

} // namespace tp::resources
