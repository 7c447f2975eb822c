// The calendar entry dialog: its lists, the time rules, the checks, and the rows it writes.
#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>

#include "calendar/calendarform.h"
#include "calendar/schedulerbrowser.h"
#include "frame/writefailure.h"
#include "platform/window/controls.h"
#include "tests/admin/wholelists.h"
#include "tests/calendar/calendarfixture.h"
#include "tests/support/viewreaders.h"
#include "tests/support/walk.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::test;
using tp::calendar::CALENDARFORM;
using tp::calendar::SCHEDULERBROWSER;
using tp::window::MessageKind;

namespace {

// Returns the text that the named child control shows, so combo boxes and the comment field are
// read the way the user sees them.
QString shown(QWidget& w, const char* name) {
    return textOf(w, QString::fromLatin1(name));
}

class CalendarFormTest : public CalendarTest {
protected:
    // The browser's tables and entries are read in steps; these tests want them whole at once.
    tp::test::WholeListsAtOnce wholeLists;

    // The browser is destroyed first so its tables are closed before the base TearDown counts open
    // tables.
    void TearDown() override {
        browser.reset();
        CalendarTest::TearDown();
    }
    // Replaces any earlier browser. If filling never ends, the wait fails an expectation, but the
    // reference is still returned.
    SCHEDULERBROWSER& open(const std::string& id = "1002") {
        browser = std::make_unique<SCHEDULERBROWSER>(&mainWindow, id);
        // Its tables open and its entries are read from the event loop.
        EXPECT_TRUE(tp::test::waitUntil([this] { return !browser->filling(); }));
        return *browser;
    }
    // Reuses the current browser if there is one, so all forms in a test share its calendar table.
    // ADDITEM sets the form to adding mode, with OK labelled "Add".
    std::unique_ptr<CALENDARFORM> adding(const std::string& id = "1002") {
        SCHEDULERBROWSER& b = browser ? *browser : open(id);
        auto form = std::make_unique<CALENDARFORM>(&b, b.ODBCALENDAR(), id);
        form->ADDITEM();
        return form;
    }
    // The dialog on an entry, positioned as the browser does before it loads it.
    std::unique_ptr<CALENDARFORM> editing(long recno, const std::string& id = "1002") {
        SCHEDULERBROWSER& b = browser ? *browser : open(id);
        // EDITITEM loads whichever row the browser's table is on, so the GOTO has to come first.
        EXPECT_TRUE(b.ODBCALENDAR().GOTO(recno));
        auto form = std::make_unique<CALENDARFORM>(&b, b.ODBCALENDAR(), id);
        form->EDITITEM();
        return form;
    }
    // A null ampm leaves the AM/PM box untouched. The 24-hour cases need this because that box is
    // hidden there.
    static void start(CALENDARFORM& f, const char* hour, const char* minute, const char* ampm = nullptr) {
        choose(f, QStringLiteral("LBSTARTHOUR"), QString::fromLatin1(hour));
        if (*minute) choose(f, QStringLiteral("LBSTARTMIN"), QString::fromLatin1(minute)); // "": none
        if (ampm) choose(f, QStringLiteral("LBSTARTAMPM"), QString::fromLatin1(ampm));
    }
    // Chooses the status by its description, as the list shows it.
    static void status(CALENDARFORM& f, const char* description) {
        choose(f, QStringLiteral("COMBOBOXSTATUS"), QString::fromLatin1(description));
    }
    static void ok(CALENDARFORM& f) { click(f, QStringLiteral("BUTTON_OK")); }

    // One CALENDAR row as its accessors return it. Padding is kept, so times compare as eight
    // characters.
    struct Stored {
        std::string nameId, startTime, status, returnTime, updated, comments, frequency;
        Date startDate, returnDate;
    };
    // Reads the row through a new CALENDAR handle of its own and closes that handle before
    // returning.
    static Stored stored(long recno) {
        data::CALENDAR c;
        c.GOTO(recno);
        Stored s{c.NAME_ID(),  c.START_TIME(), c.STATUS_(),    c.RETURNTIME(), c.UPDATED(),
                 c.COMMENTS(), c.FREQUENCY(),  c.START_DATE(), c.RETURNDATE()};
        EXPECT_TRUE(c.CLOSE());
        return s;
    }
    // The entries on file that are not deleted, as "NAME_ID|START_TIME|COMMENTS".
    static std::vector<std::string> liveEntries() {
        data::CALENDAR c;
        std::vector<std::string> out;
        for (c.GOTOP(); !c.EOF_(); tp::test::step(c))
            if (!c.DELETED())
                out.push_back(trim(c.NAME_ID()) + "|" + c.START_TIME() + "|" + trim(c.COMMENTS()));
        EXPECT_TRUE(c.CLOSE());
        return out;
    }
    // Returns 0 for an empty table. The checks test relies on this to show that a refused OK wrote
    // nothing.
    static long lastRecord() {
        data::CALENDAR c;
        const long n = c.LASTREC();
        EXPECT_TRUE(c.CLOSE());
        return n;
    }

    // Created on first use by open, adding or editing. It lasts for the rest of the test unless a
    // test resets it.
    std::unique_ptr<SCHEDULERBROWSER> browser;
};

} // namespace

TEST_F(CalendarFormTest, ListsFollowTheTimeDisplayAndTheRunTimesTimeTextsStayAlone) {
    DateTimeSettings& settings = dateTimeSettings();
    // These settings are global, so they are saved here and restored at the end of the test.
    const DateTimeSettings before = settings;
    settings.amPm = false;
    settings.amSuffix = "am";
    settings.pmSuffix = "pm";

    auto f = adding();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Future Sign In/Out Calendar"));
    EXPECT_EQ(f->okButton()->text(), QStringLiteral("Add"));
    EXPECT_TRUE(f->ISADDING());
    // The AM/PM hour list holds a blank entry followed by 1 to 12, each two characters wide.
    EXPECT_EQ(
        tp::test::comboTexts(*f->LBSTARTHOUR()),
        (std::vector<QString>{"  ", "1 ", "2 ", "3 ", "4 ", "5 ", "6 ", "7 ", "8 ", "9 ", "10", "11", "12"}));
    EXPECT_EQ(tp::test::comboTexts(*f->LBMIN()).size(), 13u);
    // The box shows "AM" even though the run's suffix is "am" and its display is 24-hour. The
    // form's lists ignore the run's date-time texts.
    EXPECT_EQ(shown(*f, "LBSTARTAMPM"), QStringLiteral("AM"));
    EXPECT_EQ(shown(*f, "LBAMPM"), QStringLiteral("AM"));
    // Nothing is chosen at first, so pressing OK right away is refused.
    EXPECT_EQ(f->LBSTARTHOUR()->currentIndex(), -1);
    EXPECT_EQ(f->COMBOBOXSTATUS()->currentIndex(), -1);
    // In and Out come first, then the added codes sorted by description. Trip appears before
    // Vacation even though Vacation was added first.
    EXPECT_EQ(tp::test::comboTexts(*f->COMBOBOXSTATUS()),
              (std::vector<QString>{"In", "Out", "Lunch", "Meeting", "Trip", "Vacation"}));
    EXPECT_EQ(tp::test::comboTexts(*f->COMBOBOXEVENTTYPE()),
              (std::vector<QString>{"This is a one time event", "Daily", "Weekdays (Monday-Friday)",
                                    "Weekly (Same day every week)", "Monthly (Same day every month)"}));
    EXPECT_EQ(shown(*f, "COMBOBOXEVENTTYPE"), QStringLiteral("This is a one time event"));
    // Both dates start on today(), 2026-03-14.
    EXPECT_EQ(f->MSTARTDATE()->value(), today());
    EXPECT_EQ(f->MDATE()->value(), today());

    // The 24-hour lists have an hour 0, so an entry after midnight can be made.
    programOptions().TimeFormat = "24HOUR";
    // This form is built after the option changed. It is never given ADDITEM, so its OK button
    // keeps the "&Ok" label.
    auto g = std::make_unique<CALENDARFORM>(browser.get(), browser->ODBCALENDAR(), "1002");
    const std::vector<QString> hours = tp::test::comboTexts(*g->LBHOUR());
    // 25 entries: a blank, then hours 0 to 23.
    ASSERT_EQ(hours.size(), 25u);
    EXPECT_EQ(hours[1], QStringLiteral("0 "));
    EXPECT_EQ(hours[24], QStringLiteral("23"));
    EXPECT_FALSE(g->LBSTARTAMPM()->isVisibleTo(g.get()));
    EXPECT_FALSE(g->LBAMPM()->isVisibleTo(g.get()));
    EXPECT_EQ(g->okButton()->text(), QStringLiteral("&Ok"));

    // The form read the run's settings without changing them.
    EXPECT_FALSE(settings.amPm);
    EXPECT_EQ(settings.amSuffix, "am");
    EXPECT_EQ(settings.pmSuffix, "pm");
    settings = before;
}

TEST_F(CalendarFormTest, AddWritesTheRowTheSchedulerReadsAndBothTagsFindIt) {
    auto f = adding();
    f->MSTARTDATE()->setValue(Date::fromYmd(2026, 3, 20));
    start(*f, "9 ", "30", "AM");
    status(*f, "Trip"); // 90 minutes, one day on
    // The leading and trailing spaces are expected to be trimmed before storing.
    typeText(*f, QStringLiteral("MCOMMENTS"), QStringLiteral("   At the fair  "));
    choose(*f, QStringLiteral("COMBOBOXEVENTTYPE"), QStringLiteral("Weekdays (Monday-Friday)"));
    ok(*f);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(f->isClosed());

    // The new entry is the first row of the empty table.
    ASSERT_EQ(lastRecord(), 1);
    // Field by field, as the outside scheduler reads them: NAME_ID, START_DATE, START_TIME,
    // STATUS, RETURNTIME, RETURNDATE, UPDATED (left blank), COMMENTS, FREQUENCY.
    const std::string expected = std::string(" ") + "1002" + "20260320" + "09:30   " + "G " + "11:00   " +
                                 "20260321" + std::string(16, ' ') + padRight("At the fair", 80) + "WD";
    // The leading space is the not-deleted flag. Trip's 90 minutes from 9 : 30 give 11 : 00, and
    // its one day moves the return to 03-21. "WD" is the weekday code. The record is 137 bytes
    // long.
    EXPECT_EQ(recordBytes(1), expected);
    // Both tags find the new row under its full key, so the index was written together with the
    // row.
    EXPECT_EQ(seekTag("NAME_ID",
                      "100220260320"
                      "09:30   ",
                      1),
              1);
    EXPECT_EQ(seekTag("START_DATE",
                      "20260320"
                      "09:30   ",
                      1),
              1);

    // Every lock is released: another workstation can lock the new row.
    data::CALENDAR other;
    other.GOTO(1);
    EXPECT_TRUE(other.RLOCK());
    EXPECT_TRUE(other.CLOSE());
}

TEST_F(CalendarFormTest, EditRewritesEveryFieldButUpdatedAndMovesTheKeys) {
    // The existing row has status B, Daily frequency and an UPDATED stamp, so the test can check
    // that the edit keeps the stamp.
    const long recno =
        folder.addRow("CALENDAR", entry("1002", Date::fromYmd(2026, 4, 1), "08:00", "B ", "09:00",
                                        Date::fromYmd(2026, 4, 1), "Old", "D ", "03/30/26 08:00"));
    const std::string before = recordBytes(recno);
    auto f = editing(recno);
    EXPECT_FALSE(f->ISADDING());
    EXPECT_EQ(f->okButton()->text(), QStringLiteral("&Ok"));
    // The stored status "B " shows as Out, "D " as Daily, and "08:00" as hour "8 ".
    EXPECT_EQ(shown(*f, "COMBOBOXSTATUS"), QStringLiteral("Out"));
    EXPECT_EQ(shown(*f, "LBSTARTHOUR"), QStringLiteral("8 "));
    EXPECT_EQ(shown(*f, "COMBOBOXEVENTTYPE"), QStringLiteral("Daily"));
    EXPECT_EQ(shown(*f, "MCOMMENTS"), QStringLiteral("Old"));

    f->MSTARTDATE()->setValue(Date::fromYmd(2026, 4, 2));
    start(*f, "1 ", "15", "PM");
    status(*f, "Meeting"); // a fixed return at 3:30 PM
    ok(*f);
    EXPECT_EQ(boxes.count(), 0u);

    const std::string after = recordBytes(recno);
    const std::string expected = std::string(" ") + "1002" + "20260402" + "13:15   " + "D " + "15:30   " +
                                 "20260402" + before.substr(1 + 4 + 8 + 8 + 2 + 8 + 8, 16) +
                                 std::string(80, ' ') + "D ";
    // 1:15 PM is stored as 13:15, and Meeting's fixed 3:30 PM as 15:30 on the same day. Choosing
    // the status cleared the comments, which become 80 spaces. The frequency stays "D ". UPDATED
    // starts at offset 39 = 1+4+8+8+2+8+8.
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after.substr(39, 16), padRight("03/30/26 08:00", 16)) << "UPDATED belongs to the scheduler";
    EXPECT_EQ(seekTag("NAME_ID",
                      "100220260402"
                      "13:15   ",
                      recno),
              recno);
    EXPECT_EQ(seekTag("START_DATE",
                      "20260402"
                      "13:15   ",
                      recno),
              recno);
    // The old keys no longer lead to the row, which shows the tag entries were moved rather than
    // duplicated.
    EXPECT_EQ(seekTag("NAME_ID",
                      "100220260401"
                      "08:00   ",
                      recno),
              0);
    EXPECT_EQ(seekTag("START_DATE",
                      "20260401"
                      "08:00   ",
                      recno),
              0);
}

TEST_F(CalendarFormTest, ChecksRefuseInOrderAndLeaveTheDialogOpen) {
    auto f = adding();
    // Each check shows an Error box and stops there. Each correction therefore reveals the next
    // refusal, in order: start time, start date, status.
    ok(*f);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    EXPECT_EQ(boxes.last().text, CALENDARFORM::noStartTimeText());

    choose(*f, QStringLiteral("LBSTARTHOUR"), QStringLiteral("  ")); // the blank entry is no time either
    ok(*f);
    EXPECT_EQ(boxes.last().text, CALENDARFORM::noStartTimeText());

    start(*f, "10", "00", "AM");
    // A date before today() is refused, and so is no date at all.
    f->MSTARTDATE()->setValue(today() - 1);
    ok(*f);
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    EXPECT_EQ(boxes.last().text, CALENDARFORM::badStartDateText());
    f->MSTARTDATE()->clearDate();
    ok(*f);
    EXPECT_EQ(boxes.last().text, CALENDARFORM::badStartDateText());

    f->MSTARTDATE()->setValue(today()); // today, at a time already past, is saved
    ok(*f);
    EXPECT_EQ(boxes.last().text, CALENDARFORM::noStatusText());
    // Five boxes in all: two for the start time, two for the date and one for the status. Nothing
    // is on file yet.
    EXPECT_EQ(boxes.count(), 5u);
    EXPECT_FALSE(f->isClosed());
    EXPECT_EQ(lastRecord(), 0);

    status(*f, "Out");
    ok(*f);
    // No new box appears this time, and the form closes.
    EXPECT_EQ(boxes.count(), 5u);
    EXPECT_TRUE(f->isClosed());
    const Stored s = stored(1);
    EXPECT_EQ(s.startTime, "10:00   ");
    EXPECT_EQ(s.startDate, today());
    // Out leaves the return time blank (eight spaces). The return date keeps its default of
    // today(), and the default one-time event is stored as "1 ".
    EXPECT_EQ(s.returnTime, std::string(8, ' '));
    EXPECT_EQ(s.returnDate, today());
    EXPECT_EQ(s.frequency, "1 ");
}

TEST_F(CalendarFormTest, ARowLockedElsewhereIsToldAndTheDialogStaysOpenUntilItIsFree) {
    const long recno = folder.addRow("CALENDAR", entry("1002", Date::fromYmd(2026, 4, 1), "08:00"));
    data::CALENDAR other; // another workstation holding the entry
    ASSERT_TRUE(other.GOTO(recno) && other.RLOCK());
    auto f = editing(recno);
    start(*f, "9 ", "00", "AM");
    ok(*f);
    ASSERT_EQ(boxes.count(), 1u);
    // This is a Notice rather than an Error, and it names the table whose row is locked. The row
    // keeps its stored 08:00.
    EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."),
        other.table().path()));
    EXPECT_FALSE(f->isClosed());
    EXPECT_EQ(stored(recno).startTime, "08:00   ");

    // Once the lock is released, a second OK in the same dialog saves the time that is still typed
    // there.
    EXPECT_TRUE(other.UNLOCK());
    ok(*f);
    EXPECT_TRUE(f->isClosed());
    EXPECT_EQ(stored(recno).startTime, "09:00   ");
    EXPECT_TRUE(other.CLOSE());
}

TEST_F(CalendarFormTest, AnEntryDeletedElsewhereIsNotWritten) {
    const long recno = folder.addRow("CALENDAR", entry("1002", Date::fromYmd(2026, 4, 1), "08:00"));
    auto f = editing(recno);
    {
        data::CALENDAR other;
        // The row is deleted and released after the form has loaded it but before OK.
        ASSERT_TRUE(other.GOTO(recno) && other.RLOCK() && other.DELETE());
        EXPECT_TRUE(other.UNLOCK());
        EXPECT_TRUE(other.CLOSE());
    }
    start(*f, "9 ", "00", "AM");
    ok(*f);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, CALENDARFORM::entryGoneText());
    // Unlike a locked row, an entry that is gone closes the dialog.
    EXPECT_TRUE(f->isClosed());
    // Deleted rows are hidden, so they are shown only long enough to read that the row still holds
    // 08:00, then hidden again.
    tp::table::tableSettings().deletedHidden = false;
    EXPECT_EQ(stored(recno).startTime, "08:00   ");
    tp::table::tableSettings().deletedHidden = true;
}

// A new entry and an edit that the table refuses (every write failing as on a full disk, another
// program holding the index past the wait): nothing new or
// changed on file, one box naming the cause, and the dialog stays with what was typed; where
// the table takes changes again, OK then stores it.
TEST_F(CalendarFormTest, ASaveTheTableRefusesKeepsTheDialogAndNamesTheCause) {
    using tp::test::WriteFault;
    // Each fault is tried twice: once for a new entry and once for an edit of the same row.
    const tp::test::FaultOnSave cases[] = {{WriteFault::WritesFail, true},
                                           {WriteFault::WritesFail, false},
                                           {WriteFault::LockHeld, true},
                                           {WriteFault::LockHeld, false}};
    const long recno =
        folder.addRow("CALENDAR", entry("1002", Date::fromYmd(2026, 4, 1), "08:00", "B ", " ", {}, "Kept"));
    int typed = 0; // the saves so far, each under its own comment
    for (const auto& c : cases) {
        SCOPED_TRACE(tp::test::caseName(c));
        const std::vector<std::string> before = liveEntries();
        auto f = c.adding ? adding() : editing(recno);
        const QString comment = QStringLiteral("Typed %1").arg(++typed);
        // Each save moves the entry's keys: a new start time each time.
        const std::string hour = std::to_string(typed + 5);
        f->MSTARTDATE()->setValue(Date::fromYmd(2026, 4, 2));
        // Over the four cases the hours run 6 to 9, padded to the list's two characters, for
        // example "6 ".
        start(*f, padRight(hour, 2).c_str(), "30", "AM");
        status(*f, "Trip");
        typeText(*f, QStringLiteral("MCOMMENTS"), comment);
        const std::string path = data::CALENDAR().table().path();
        // Cleared so that the counts below cover this case only.
        boxes.clear();
        {
            // The fault lasts only within this scope, so the second OK further down meets a
            // working table.
            tp::test::WriteFaultOn on(c.fault, path);
            ok(*f);
        }
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text,
                  notSavedText(CALENDARFORM::notSavedWhat(), {tp::test::causeOf(c.fault), path, {}}));
        EXPECT_FALSE(f->isClosed());
        // What was typed is still in the boxes, so the user can retry without typing it again.
        EXPECT_EQ(shown(*f, "MCOMMENTS"), comment);
        EXPECT_EQ(shown(*f, "LBSTARTHOUR"), QString::fromStdString(padRight(hour, 2)));
        // No live row was added or changed.
        EXPECT_EQ(liveEntries(), before);
        ok(*f);
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_TRUE(f->isClosed());
        const std::vector<std::string> after = liveEntries();
        EXPECT_EQ(after.size(), before.size() + (c.adding ? 1 : 0));
        // For example, hour "6" becomes "06:30", padded to eight characters as "06:30   ".
        const std::string time = padRight(std::string(hour.size() == 1 ? "0" : "") + hour + ":30", 8);
        EXPECT_NE(std::find(after.begin(), after.end(), "1002|" + time + "|" + comment.toStdString()),
                  after.end());
    }
}

TEST_F(CalendarFormTest, QuickSetsAndStatusesProposeTheReturnAndCarryPastMidnight) {
    struct Case {
        const char* format;
        const char *hour, *minute, *ampm;
        const char* action; // a quick-set button or a status
        QString h, m, a;
        long days; // the return date after the start date
    };
    // Each case gives the start, the button or status, the expected return hour, minute and AM/PM,
    // and how many days the return date moves. 11:30 PM plus one hour is 12:30 AM a day later.
    // 22:50 plus 90 minutes is 00:20 a day later. Trip from 23:00 adds its own day plus one more
    // for passing midnight.
    const Case cases[] = {
        {"AMPM", "12", "00", "PM", "RB15", "12", "15", "PM", 0},
        {"AMPM", "12", "00", "AM", "RB1HOUR", "1 ", "00", "AM", 0},
        {"AMPM", "11", "30", "PM", "RB1HOUR", "12", "30", "AM", 1},
        {"24HOUR", "23", "30", nullptr, "RB1HOUR", "0 ", "30", "", 1},
        {"24HOUR", "22", "50", nullptr, "RB1HR30", "0 ", "20", "", 1},
        {"AMPM", "9 ", "00", "AM", "Lunch", "10", "30", "AM", 0},
        {"AMPM", "9 ", "00", "AM", "Trip", "10", "30", "AM", 1},
        {"24HOUR", "23", "00", nullptr, "Trip", "0 ", "30", "", 2},
        {"AMPM", "9 ", "00", "AM", "Meeting", "3 ", "30", "PM", 0},
        {"24HOUR", "9 ", "00", nullptr, "Meeting", "15", "30", "", 0},
        {"AMPM", "9 ", "00", "AM", "In", "  ", "  ", "", 0},
        {"AMPM", "9 ", "00", "AM", "Vacation", "9 ", "00", "AM", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.hour + ":" + c.minute + " " + c.action);
        programOptions().TimeFormat = c.format;
        auto f = adding();
        f->MSTARTDATE()->setValue(Date::fromYmd(2026, 5, 4));
        // The return date is set to the start date so that each case counts its days from
        // 2026-05-04.
        f->MDATE()->setValue(Date::fromYmd(2026, 5, 4));
        start(*f, c.hour, c.minute, c.ampm);
        typeText(*f, QStringLiteral("MCOMMENTS"), QStringLiteral("note"));
        const QString action = QString::fromLatin1(c.action);
        // Names starting with RB are quick-set buttons, clicked by name. Anything else is chosen
        // as a status description.
        if (action.startsWith(QLatin1String("RB")))
            click(*f, action);
        else
            status(*f, c.action);
        // In blanks the return hour and minute. Vacation has no minutes, so it proposes the start
        // time two days later. Meeting always gives 3:30 PM, whatever the start.
        EXPECT_EQ(shown(*f, "LBHOUR"), c.h);
        EXPECT_EQ(shown(*f, "LBMIN"), c.m);
        // An empty expected AM/PM skips this check, which covers the 24-hour cases where the box
        // is hidden.
        if (!c.a.isEmpty()) {
            EXPECT_EQ(shown(*f, "LBAMPM"), c.a);
        }
        EXPECT_EQ(f->MDATE()->value(), Date::fromYmd(2026, 5, 4) + c.days);
        // A status clears the comments; a quick-set leaves them.
        EXPECT_EQ(shown(*f, "MCOMMENTS").trimmed().isEmpty(), !action.startsWith(QLatin1String("RB")));
    }
}

// An hour with no minute chosen (the blank entry, or none) is stored as the full hour, as the
// form's proposed times are, and shown with minute "00" when loaded again.
TEST_F(CalendarFormTest, BoxesAndStoredTimesGoBothWays) {
    struct Case {
        const char* format;
        const char *hour, *minute, *ampm;
        const char* stored;
        const char* minuteShown = nullptr; // when loaded again (nullptr: `minute`)
    };
    // 12 AM is stored as hour 0 and 12 PM stays 12. A blank minute ("  ") and no minute ("") both
    // store :00.
    const Case cases[] = {
        {"AMPM", "12", "05", "AM", "00:05   "},       {"AMPM", "12", "05", "PM", "12:05   "},
        {"AMPM", "1 ", "00", "PM", "13:00   "},       {"AMPM", "11", "55", "PM", "23:55   "},
        {"24HOUR", "17", "30", nullptr, "17:30   "},  {"24HOUR", "0 ", "30", nullptr, "00:30   "},
        {"AMPM", "7 ", "  ", "AM", "07:00   ", "00"}, {"24HOUR", "7 ", "  ", nullptr, "07:00   ", "00"},
        {"AMPM", "10", "", "AM", "10:00   ", "00"},   {"24HOUR", "22", "", nullptr, "22:00   ", "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.stored);
        programOptions().TimeFormat = c.format;
        browser.reset(); // the display is taken when the browser's dialogs are built
        auto f = adding();
        start(*f, c.hour, c.minute, c.ampm);
        // Out is chosen so the check has a valid status and the save is allowed.
        status(*f, "Out");
        // The status blanked the return boxes; the time goes there too.
        choose(*f, QStringLiteral("LBHOUR"), QString::fromLatin1(c.hour));
        if (*c.minute) choose(*f, QStringLiteral("LBMIN"), QString::fromLatin1(c.minute));
        if (c.ampm) choose(*f, QStringLiteral("LBAMPM"), QString::fromLatin1(c.ampm));
        ok(*f);
        const long recno = lastRecord();
        ASSERT_GT(recno, 0);
        EXPECT_EQ(stored(recno).startTime, c.stored);
        // Start and return times use the same eight-character form, with hour and minute
        // zero-padded.
        EXPECT_EQ(stored(recno).returnTime, c.stored);

        // Loaded again, the boxes show the same, and OK stores the same.
        auto g = editing(recno);
        EXPECT_EQ(shown(*g, "LBSTARTHOUR"), QString::fromLatin1(c.hour));
        EXPECT_EQ(shown(*g, "LBSTARTMIN"), QString::fromLatin1(c.minuteShown ? c.minuteShown : c.minute));
        EXPECT_EQ(shown(*g, "LBHOUR"), QString::fromLatin1(c.hour));
        if (c.ampm) {
            EXPECT_EQ(shown(*g, "LBSTARTAMPM"), QString::fromLatin1(c.ampm));
        }
        // The record's bytes must match before and after OK, so reloading and saving changes
        // nothing, UPDATED included.
        const std::string before = recordBytes(recno);
        ok(*g);
        // The count covers all cases so far, because boxes is never cleared in this test.
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(recordBytes(recno), before);
    }
}

TEST_F(CalendarFormTest, ShortBlankOrUnreadableStoredTimesLoadWithoutAnHour) {
    // Blank, non-numeric and out-of-range times load as no time. The fourth row holds only an
    // hour.
    const std::vector<long> recnos = folder.addRows(
        "CALENDAR",
        {entry("1002", Date::fromYmd(2026, 4, 1), ""), entry("1002", Date::fromYmd(2026, 4, 1), "ab:cd"),
         entry("1002", Date::fromYmd(2026, 4, 1), "31:00"), entry("1002", Date::fromYmd(2026, 4, 1), "9")});
    for (long recno : {recnos[0], recnos[1], recnos[2]}) {
        SCOPED_TRACE(recno);
        auto f = editing(recno);
        EXPECT_TRUE(shown(*f, "LBSTARTHOUR").trimmed().isEmpty());
        EXPECT_TRUE(shown(*f, "LBSTARTMIN").trimmed().isEmpty());
        // With no hour shown, OK is refused just as for a new entry, and the form stays open.
        ok(*f);
        EXPECT_EQ(boxes.last().text, CALENDARFORM::noStartTimeText());
        EXPECT_FALSE(f->isClosed());
    }
    // A stored hour without minutes keeps its hour.
    auto f = editing(recnos[3]);
    EXPECT_EQ(shown(*f, "LBSTARTHOUR"), QStringLiteral("9 "));
    EXPECT_TRUE(shown(*f, "LBSTARTMIN").trimmed().isEmpty());
}

TEST_F(CalendarFormTest, RecurrenceCodesAreStoredPaddedAndShownByTheirTexts) {
    // Each recurrence text paired with its stored code, padded to the field's two characters.
    const std::vector<std::pair<QString, std::string>> types = {{"This is a one time event", "1 "},
                                                                {"Daily", "D "},
                                                                {"Weekdays (Monday-Friday)", "WD"},
                                                                {"Weekly (Same day every week)", "W "},
                                                                {"Monthly (Same day every month)", "M "}};
    for (const auto& [text, code] : types) {
        SCOPED_TRACE(code);
        auto f = adding();
        start(*f, "8 ", "00", "AM");
        status(*f, "Out");
        choose(*f, QStringLiteral("COMBOBOXEVENTTYPE"), text);
        ok(*f);
        const long recno = lastRecord();
        EXPECT_EQ(stored(recno).frequency, code);
        // Reloading maps the stored code back to its text.
        auto g = editing(recno);
        EXPECT_EQ(shown(*g, "COMBOBOXEVENTTYPE"), text);
    }
    // No type chosen at all stores a one-time event.
    auto f = adding();
    start(*f, "8 ", "00", "AM");
    status(*f, "Out");
    // Even with nothing chosen in the list, a one-time code is stored.
    f->COMBOBOXEVENTTYPE()->clearSelection();
    ok(*f);
    EXPECT_EQ(stored(lastRecord()).frequency, "1 ");
}

TEST_F(CalendarFormTest, ARemovedStatusCodeLoadsWithNoStatusAndTheInIcon) {
    // "Z " is not one of the codes the status list offers.
    const long recno = folder.addRow("CALENDAR", entry("1002", Date::fromYmd(2026, 4, 1), "08:00", "Z "));
    auto f = editing(recno);
    // No status is selected, yet the status button still shows an icon. OK then refuses with the
    // no-status box.
    EXPECT_EQ(f->COMBOBOXSTATUS()->currentIndex(), -1);
    EXPECT_FALSE(f->BUTTON_STATUS()->icon().isNull());
    ok(*f);
    EXPECT_EQ(boxes.last().text, CALENDARFORM::noStatusText());
}
