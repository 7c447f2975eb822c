// The scheduled-changes browser: listing, adding, editing, deleting, its commands and who may
// open it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <memory>

#include "calendar/calendarform.h"
#include "calendar/schedulerbrowser.h"
#include "calendar/windows.h"
#include "frame/menus.h"
#include "platform/window/controls.h"
#include "resources/menus/ids.h"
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

// Fixture for the scheduled-changes browser: opens browsers through the registered window maker as
// the main window would, keeps them so tear-down can delete them, and reads the list's rows,
// columns and selection.
class BrowserTest : public CalendarTest {
protected:
    // The explorer's tables and lists are read in steps; these tests want them whole at once.
    tp::test::WholeListsAtOnce wholeLists;

    // The base set-up runs before the calendar windows are registered, so the "SCHEDULERBROWSER"
    // maker that open() looks up exists in every test.
    void SetUp() override {
        CalendarTest::SetUp();
        calendar::registerWindows();
    }
    void TearDown() override {
        // Several tests delete their browser themselves; the QPointer is null by then, and
        // deleting null does nothing, so no browser is deleted twice.
        for (QPointer<SCHEDULERBROWSER>& b : opened)
            delete b.data();
        CalendarTest::TearDown();
    }
    // Opens the browser as the main window does; null when nothing opened.
    SCHEDULERBROWSER* open(const std::string& employeeId = {}) {
        // An empty employeeId asks for the viewer's own calendar: the permission test expects
        // THISNAMEID to be the logged-in id when the owner is "".
        WindowRequest request;
        request.owner = &mainWindow;
        request.employeeId = employeeId;
        // The maker is dereferenced without a check; SetUp registered it. The maker returns null
        // when it refuses to open the window, as it does for a viewer without authorization.
        QWidget* w = (*findWindowMaker("SCHEDULERBROWSER"))(request);
        auto* b = dynamic_cast<SCHEDULERBROWSER*>(w);
        // A widget that is not a browser fails the test, while a null widget is a refusal and
        // simply gives null back.
        if (w) {
            EXPECT_NE(b, nullptr);
        }
        // Only real browsers are tracked, so tear-down deletes exactly what was opened here.
        if (b) opened.emplace_back(b);
        // Its tables open and its entries are read from the event loop.
        if (b) {
            // The browser is returned only after filling() turns false, so the callers' reads of
            // the list see every row.
            EXPECT_TRUE(tp::test::waitUntil([b] { return !b->filling(); }));
        }
        return b;
    }
    // The five shown columns, in this order. RECNO is left out because it is the hidden sixth
    // column.
    static std::vector<std::vector<QString>> rows(const SCHEDULERBROWSER& b) {
        return listRows(*b.OLV(), {"F_DATE", "F_TIME", "DESC", "RETURNDATE", "COMMENTS"});
    }
    static std::vector<QString> comments(const SCHEDULERBROWSER& b) {
        return listColumn(*b.OLV(), QStringLiteral("COMMENTS"));
    }
    static std::vector<QString> selectedComments(const SCHEDULERBROWSER& b) {
        return selectedValues(*b.OLV(), QStringLiteral("COMMENTS"));
    }
    // Deleted rows are hidden by default, so hiding is switched off to let GOTO land on a deleted
    // record and read its flag. It is then switched back on so later reads skip deleted rows
    // again.
    static bool deleted(long recno) {
        tp::table::tableSettings().deletedHidden = false;
        data::CALENDAR c;
        c.GOTO(recno);
        const bool d = c.DELETED();
        EXPECT_TRUE(c.CLOSE());
        tp::table::tableSettings().deletedHidden = true;
        return d;
    }

    // QPointer lets a browser deleted elsewhere be seen as null at tear-down.
    std::vector<QPointer<SCHEDULERBROWSER>> opened;
};

// April 1 and 2 order the entries by date; Apr1 sorts before Apr2.
const Date Apr1 = Date::fromYmd(2026, 4, 1);
const Date Apr2 = Date::fromYmd(2026, 4, 2);

} // namespace

// The list keeps only 1002's rows, drops the deleted row, and sorts by date, then by time text.
// Status codes map "A " and blank to In, "B " to Out, "C " to Lunch, "D " to Meeting, and any
// other code to UNKNOWN.
TEST_F(BrowserTest, ListsOneEmployeesEntriesByDateAndTimeAndSelectsTheFirst) {
    folder.addRows("CALENDAR", {entry("1002", Apr2, "09:00", "C ", "10:30", Apr2, "lunch"),
                                entry("1002", Apr2, "00:30", "B ", "00:45", Apr2, "after midnight"),
                                entry("1002", Apr1, "10:00", "B ", " ", Apr1, "ten"),
                                entry("1003", Apr1, "08:00", "B ", " ", Apr1, "not Bob's"),
                                entry("1002", Apr1, "09:05", "A ", " ", {}, "nine"),
                                entry("1002", Apr1, "09:10", "  ", " ", {}, "blank is In"),
                                entry("1002", Apr1, "10:  ", "Z ", "13:30", {}, "no minutes"),
                                entry("1002", Date::fromYmd(2026, 1, 5), "13:30", "D ", "15:30",
                                      Date::fromYmd(2026, 1, 5), "past")});
    // Marked deleted, so "deleted" never appears in the expected rows.
    folder.addRow("CALENDAR", entry("1002", Apr1, "07:00", "B ", " ", Apr1, "deleted"), /*deleted=*/true);
    // An entry given only an employee, date and time lists as Out, with an empty return and empty
    // comments.
    folder.addRow("CALENDAR", entry("1002", Apr1, "08:00"));
    SCHEDULERBROWSER* b = open("1002");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->windowTitle(), QStringLiteral("Future Status: Scheduled In/Out Changes"));
    EXPECT_EQ(b->OSCHEDULERDETAIL()->TXTEMPLOYEENAME()->text(), QStringLiteral("Bob Baker"));
    const std::vector<std::vector<QString>> expected = {
        {"01/05/26", "01:30 PM", "Meeting", "01/05/26 - 03:30 PM", "past"},
        {"04/01/26", "08:00 AM", "Out", "", ""},
        {"04/01/26", "09:05 AM", "In", "", "nine"},
        {"04/01/26", "09:10 AM", "In", "", "blank is In"},
        {"04/01/26", "10: AM", "UNKNOWN", "", "no minutes"},
        {"04/01/26", "10:00 AM", "Out", "04/01/26 -  ", "ten"},
        {"04/02/26", "12:30 AM", "Out", "04/02/26 - 12:45 AM", "after midnight"},
        {"04/02/26", "09:00 AM", "Lunch", "04/02/26 - 10:30 AM", "lunch"},
    };
    // "10:  " shows as "10: AM" and sorts before "10:00" because a space sorts before '0'. A
    // return date with a blank time shows as "04/01/26 -  ", and with no return date the column is
    // empty.
    EXPECT_EQ(rows(*b), expected);
    // After the list is filled, the first row (the oldest date) is the one selected.
    EXPECT_EQ(selectedComments(*b), std::vector<QString>{"past"});
    EXPECT_EQ(b->OLV()->columnCount(), 6);
    // RECNO stays in the model for edit and delete but is not shown.
    EXPECT_TRUE(b->OLV()->isColumnHidden(QStringLiteral("RECNO")));

    // In 24-hour format, 01:30 PM becomes 13:30 and 12:30 AM becomes 00:30. REFRESH rebuilds the
    // rows and still selects the first one.
    programOptions().TimeFormat = "24HOUR";
    b->REFRESH();
    EXPECT_EQ(rows(*b).front(),
              (std::vector<QString>{"01/05/26", "13:30", "Meeting", "01/05/26 - 15:30", "past"}));
    EXPECT_EQ(rows(*b).at(6),
              (std::vector<QString>{"04/02/26", "00:30", "Out", "04/02/26 - 00:45", "after midnight"}));
    EXPECT_EQ(selectedComments(*b), std::vector<QString>{"past"});
}

// 1003 has no entries. 1999 has an entry but no employee row.
TEST_F(BrowserTest, AnEmployeeWithoutEntriesOrRowShowsAnEmptyList) {
    folder.addRow("CALENDAR", entry("1999", Apr1, "08:00", "B ", " ", Apr1, "nobody's"));
    SCHEDULERBROWSER* b = open("1003");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->OLV()->rowCount(), 0);
    // With nothing selected, Edit shows a notice and Delete shows an error, and each opens exactly
    // one box.
    b->EVENT_EDIT();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Please select an item before pressing the Edit Button."));
    b->EVENT_DELETE();
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    EXPECT_EQ(boxes.last().text, QStringLiteral("You haven't selected an Event to delete!"));

    SCHEDULERBROWSER* unknown = open("1999");
    ASSERT_NE(unknown, nullptr);
    // An id with no employee row still lists its entries, under the name "UNKNOWN EMPLOYEE".
    EXPECT_EQ(unknown->OSCHEDULERDETAIL()->TXTEMPLOYEENAME()->text(), QStringLiteral("UNKNOWN EMPLOYEE"));
    EXPECT_EQ(comments(*unknown), std::vector<QString>{"nobody's"});
}

// The note under the month calendar reads as one paragraph: its lines wrap as one text, with
// the font's line spacing, in room enough for all of them.
TEST_F(BrowserTest, TheNoteIsOneParagraphWithRoomForItsLines) {
    SCHEDULERBROWSER* b = open("1002");
    std::vector<QLabel*> shown;
    // Exactly one of the three note labels may be visible, and that one holds the whole text.
    for (const char* name : {"FIXEDTEXT1", "FIXEDTEXT2", "FIXEDTEXT3"}) {
        auto* label = b->OSCHEDULERDETAIL()->control<QLabel>(QString::fromLatin1(name));
        if (!label->isHidden()) shown.push_back(label);
    }
    ASSERT_EQ(shown.size(), 1u);
    const QString note = shown[0]->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Note: Future events added here will automatically update")));
    EXPECT_TRUE(
        note.contains(QStringLiteral("at the appropriate time when the optional Scheduler is loading")));
    EXPECT_TRUE(note.endsWith(QStringLiteral("to see if this feature is available to you.")));
    // A height at least heightForWidth at the label's current width means no wrapped line is cut
    // off.
    EXPECT_GE(shown[0]->height(), shown[0]->heightForWidth(shown[0]->width()));
}

TEST_F(BrowserTest, AddThroughTheDialogListsTheNewEntryForTheBrowsersEmployee) {
    folder.addRow("CALENDAR", entry("1002", Apr2, "09:00", "B ", " ", Apr2, "later"));
    SCHEDULERBROWSER* b = open("1002");
    ASSERT_NE(b, nullptr);
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        auto& form = dynamic_cast<CALENDARFORM&>(d);
        // The form opened by Add already belongs to the browser's employee.
        EXPECT_EQ(form.THISNAMEID(), "1002");
        form.MSTARTDATE()->setValue(Apr1);
        choose(d, QStringLiteral("LBSTARTHOUR"), QStringLiteral("8 "));
        choose(d, QStringLiteral("LBSTARTMIN"), QStringLiteral("15"));
        choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Lunch"));
        typeText(d, QStringLiteral("MCOMMENTS"), QStringLiteral("early"));
        click(d, QStringLiteral("BUTTON_OK"));
    });
    // The toolbar command cmd::ExplorerAdd opens the same dialog as EVENT_ADD.
    ASSERT_TRUE(runner.run([&] { b->command(cmd::ExplorerAdd); })) << runner.error().toStdString();
    EXPECT_EQ(boxes.count(), 0u);
    // The new Apr1 entry sorts before the Apr2 one and becomes the selection.
    EXPECT_EQ(comments(*b), (std::vector<QString>{"early", "later"}));
    EXPECT_EQ(selectedComments(*b), std::vector<QString>{"early"});
    // The return column shows 09:45 AM on the start date, although the dialog script sets no
    // return time.
    EXPECT_EQ(rows(*b).front()[3], QStringLiteral("04/01/26 - 09:45 AM"));

    // Cancel writes nothing, and the list is built anew all the same.
    DialogRunner cancel;
    cancel.then([](QDialog& d) { click(d, QStringLiteral("BUTTON_CANCEL")); });
    ASSERT_TRUE(cancel.run([&] { b->EVENT_ADD(); })) << cancel.error().toStdString();
    // Still two rows after Cancel: nothing was written.
    EXPECT_EQ(comments(*b).size(), 2u);
}

TEST_F(BrowserTest, EditLoadsTheSelectedEntryAndTheListFollowsTheNewStart) {
    folder.addRows("CALENDAR", {entry("1002", Apr1, "08:00", "B ", " ", Apr1, "first"),
                                entry("1002", Apr1, "09:00", "C ", "10:30", Apr1, "second")});
    SCHEDULERBROWSER* b = open("1002");
    ASSERT_NE(b, nullptr);
    // Row 1 is "second", at 09:00 with status "C ".
    b->OLV()->selectRow(1);
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        // The dialog loads the selected row's comment and its status text.
        EXPECT_EQ(textOf(d, QStringLiteral("MCOMMENTS")), QStringLiteral("second"));
        EXPECT_EQ(textOf(d, QStringLiteral("COMBOBOXSTATUS")), QStringLiteral("Lunch"));
        choose(d, QStringLiteral("LBSTARTHOUR"), QStringLiteral("7 "));
        click(d, QStringLiteral("BUTTON_OK"));
    });
    // A double click on a row edits it, as the toolbar's Edit does.
    ASSERT_TRUE(runner.run([&] { emit b->OLV()->rowDoubleClicked(1); })) << runner.error().toStdString();
    // With the start moved to 07:00, "second" now sorts ahead of "first" at 08:00.
    EXPECT_EQ(comments(*b), (std::vector<QString>{"second", "first"}));
    EXPECT_EQ(listColumn(*b->OLV(), QStringLiteral("F_TIME")).front(), QStringLiteral("07:00 AM"));
}

TEST_F(BrowserTest, DeleteAsksMarksTheRowAndRefreshesEitherWay) {
    const auto recnos = folder.addRows("CALENDAR", {entry("1002", Apr1, "08:00", "B ", " ", Apr1, "first"),
                                                    entry("1002", Apr1, "09:00", "B ", " ", Apr1, "second")});
    SCHEDULERBROWSER* b = open("1002");
    ASSERT_NE(b, nullptr);
    b->OLV()->selectRow(1);
    // The first answer to the Yes/No question is No.
    boxes.script({false});
    b->command(cmd::ExplorerDelete);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::YesNo);
    EXPECT_EQ(boxes.last().title, QStringLiteral("Delete Future Calendar Event"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to delete event?"));
    // After No, the record is not deleted, and the selection going back to row 0 shows that the
    // list was rebuilt.
    EXPECT_FALSE(deleted(recnos[1]));
    EXPECT_EQ(selectedComments(*b), std::vector<QString>{"first"}) << "the list was built anew";

    b->OLV()->selectRow(1);
    boxes.script({true});
    b->EVENT_DELETE();
    // After Yes, only the selected record is marked deleted and the list drops it.
    EXPECT_TRUE(deleted(recnos[1]));
    EXPECT_FALSE(deleted(recnos[0]));
    EXPECT_EQ(comments(*b), std::vector<QString>{"first"});

    // A row held by another workstation stays, and the user is told.
    data::CALENDAR other;
    // Another table object holding the record lock stands for a second workstation.
    ASSERT_TRUE(other.GOTO(recnos[0]) && other.RLOCK());
    boxes.script({true});
    b->EVENT_DELETE();
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    // The error names the held lock and the table's file path. The record stays, and the list is
    // unchanged.
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."),
        other.table().path()));
    EXPECT_TRUE(other.CLOSE());
    EXPECT_FALSE(deleted(recnos[0]));
    EXPECT_EQ(comments(*b), std::vector<QString>{"first"});
}

TEST_F(BrowserTest, ARowThatIsNoLongerThisEmployeesIsNeitherEditedNorDeleted) {
    const long recno = folder.addRow("CALENDAR", entry("1002", Apr1, "08:00", "B ", " ", Apr1, "mine"));
    SCHEDULERBROWSER* b = open("1002");
    ASSERT_NE(b, nullptr);
    {
        // Another workstation gives the row to someone else after the list was built.
        data::CALENDAR other;
        ASSERT_TRUE(other.GOTO(recno) && other.RLOCK());
        // NAME_ID changed after the list was built; the browser's RECNO still points at this
        // record.
        other.NAME_ID("1003");
        EXPECT_TRUE(other.UNLOCK());
        EXPECT_TRUE(other.CLOSE());
    }
    b->EVENT_DELETE();
    ASSERT_EQ(boxes.count(), 1u);
    // Delete re-reads the record, finds it belongs to someone else, refuses, and rebuilds the list
    // without it.
    EXPECT_EQ(boxes.last().text, SCHEDULERBROWSER::entryGoneText());
    EXPECT_FALSE(deleted(recno));
    EXPECT_TRUE(comments(*b).empty());

    // A fake row carrying only the RECNO makes Edit reach the same check.
    b->OLV()->addRow({{QStringLiteral("RECNO"), QString::number(recno)}});
    b->OLV()->selectRow(0);
    b->EVENT_EDIT(); // no dialog opens: a DialogRunner is not needed
    EXPECT_EQ(boxes.last().text, SCHEDULERBROWSER::entryGoneText());
}

TEST_F(BrowserTest, CommandsGoToTheMainWindowFirstAndCloseReleasesTheTable) {
    folder.addRow("CALENDAR", entry("1002", Apr1, "08:00", "B ", " ", Apr1, "first"));
    SCHEDULERBROWSER* b = open("1002");
    ASSERT_NE(b, nullptr);
    {
        // Another workstation adds an entry; the browser shows it at the next refresh.
        data::CALENDAR other;
        // A row appended by another table object stays out of the list until a refresh.
        ASSERT_TRUE(other.APPEND());
        for (const auto& [field, value] : entry("1002", Apr1, "07:00", "B ", " ", Apr1, "elsewhere"))
            other.FIELDPUT(field, value);
        EXPECT_TRUE(other.UNLOCK());
        EXPECT_TRUE(other.COMMIT());
        EXPECT_TRUE(other.CLOSE());
    }
    EXPECT_EQ(comments(*b), std::vector<QString>{"first"});
    b->command(cmd::ExplorerRefresh);
    EXPECT_EQ(comments(*b), (std::vector<QString>{"elsewhere", "first"}));
    // The context menu's Refresh runs the operation of its label.
    b->contextMenu()->trigger(cmd::EventRefresh);
    // The main window sees each command first, both the toolbar's and the context menu's.
    EXPECT_EQ(mainWindow.commands, (std::vector<unsigned>{cmd::ExplorerRefresh, cmd::EventRefresh}));

    EXPECT_GT(tp::table::Table::openCount(), 0);
    // CloseWindow hides the browser and closes every table it opened, bringing openCount back to
    // zero.
    b->command(cmd::CloseWindow);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(tp::table::Table::openCount(), 0);
}

TEST_F(BrowserTest, TheMakerOpensACalendarOnlyForItsOwnerLevelOneOrAGrantee) {
    // The CALUSERSSERVER row lets viewer 1003 (ACCESS_ID) see 1002's calendar (NAME_ID). The
    // MSGUSERSSERVER row is a message grant and grants no calendar.
    folder.addRows("CALUSERSSERVER", {{{"NAME_ID", "1002"}, {"ACCESS_ID", "1003"}}});
    folder.addRow("MSGUSERSSERVER", {{"NAME_ID", "1001"}, {"ACCESS_ID", "1003"}});
    struct Case {
        const char* viewer;
        const char* level;
        const char* owner;
        bool opens;
    };
    const Case cases[] = {
        {"1002", "3", "", true},      // one's own, by default
        {"1003", "2", "1003", true},  // one's own, named
        {"1003", "2", "1002", true},  // granted
        {"1003", "2", "1001", false}, // a message grant is no calendar grant
        {"1002", "2", "1003", false}, // level "2" sees only what it was granted
        {"1002", "1", "1003", true},  // level "1" sees every calendar
        {"1002", "", "1003", true},   // an empty level counts as "1"
        {"1003", "3", "100", false},  // no prefix of a granting owner's id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.viewer) + " -> " + c.owner);
        EXPECT_TRUE(tp::test::logInFromRow(c.viewer, ""));
        // Each case logs in again and sets the security level before opening.
        loginSession().SecurityLevel = c.level;
        boxes.clear();
        SCHEDULERBROWSER* b = open(c.owner);
        EXPECT_EQ(b != nullptr, c.opens);
        if (b) {
            EXPECT_EQ(b->THISNAMEID(), std::string(*c.owner ? c.owner : c.viewer));
            EXPECT_EQ(boxes.count(), 0u);
            // This browser also sits in `opened`; its QPointer goes null, so tear-down skips it.
            delete b;
        } else {
            // A refusal shows one error box and gives no window.
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().kind, MessageKind::Error);
            EXPECT_TRUE(boxes.last().text.startsWith(
                QStringLiteral("You do not have authorization to view this employee's Calendar.")));
        }
    }
}

TEST_F(BrowserTest, TheSidePaneGoesBackToItsWidthWhenTheWindowIsResized) {
    SCHEDULERBROWSER* b = open("1002");
    ASSERT_NE(b, nullptr);
    b->resize(900, 500);
    ASSERT_TRUE(waitUntil([&] { return b->isVisible(); }));
    // The left pane is widened past DetailPaneWidth, and the next resize is expected to reset it.
    b->setPaneSizes({400, 500});
    EXPECT_EQ(b->paneSizes().front(), 400);
    b->resize(950, 520);
    // Processing events lets the resize be handled before the pane width is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(b->paneSizes().front(), SCHEDULERBROWSER::DetailPaneWidth);
}

// The same while a Delete's question is up: the entry picked from the list read under 1001 is
// Bob's by the answer, and is not deleted; the browser says so and lists hers under 1101.
TEST_F(BrowserTest, AnOwnEntryRenumberedWhileItsDeleteIsAskedIsNotDeleted) {
    // Record 1 is Ann, 1001, given a password so she can log in.
    tp::test::changeFieldElsewhere<data::EMPSERVER>(1, "PASSWORD", "ANN");
    const long mine = folder.addRow("CALENDAR", entry("1001", Apr1, "08:00", "C ", " ", Apr1, "mine"));
    folder.addRow("CALENDAR", entry("1101", Apr2, "08:00", "C ", " ", Apr2, "under her new id"));
    EXPECT_TRUE(tp::test::logInFromRow("1001", "ANN"));
    SCHEDULERBROWSER* b = open();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(comments(*b), std::vector<QString>{"mine"});
    b->OLV()->selectRow(0);
    boxes.clear();
    boxes.script({true});
    // The hook runs while the delete question is up. It renumbers Ann to 1101 and Bob to 1001, so
    // the entry picked under 1001 would now be Bob's.
    boxes.onShow([](const RecordedBox& box) {
        if (box.text != QStringLiteral("Ok to delete event?")) return;
        tp::test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1101");
        tp::test::changeFieldElsewhere<data::EMPSERVER>(2, "NAME_ID", "1001");
    });
    b->EVENT_DELETE();
    // The hook is cleared so later boxes do not renumber again.
    boxes.onShow({});
    data::CALENDAR c;
    c.GOTO(mine);
    EXPECT_FALSE(c.EOF_() || c.DELETED()) << "deleted for whoever holds 1001 now";
    EXPECT_TRUE(c.CLOSE());
    // Two boxes: the question, then ownIdChangedText. The browser follows Ann to 1101 and lists
    // her entry there.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().text, ownIdChangedText());
    EXPECT_EQ(b->THISNAMEID(), "1101");
    EXPECT_EQ(comments(*b), std::vector<QString>{"under her new id"});
}

// Another program renumbers the user while their own calendar is open: Ann becomes 1101 and Bob
// is given 1001. An entry picked from the list read under 1001 is neither edited nor deleted: the
// browser says so and lists her entries under 1101; Add writes under 1101, never under 1001.
TEST_F(BrowserTest, TheOwnCalendarFollowsTheUserRenumberedWhileItIsOpen) {
    tp::test::changeFieldElsewhere<data::EMPSERVER>(1, "PASSWORD", "ANN");
    folder.addRows("CALENDAR", {entry("1001", Apr1, "08:00", "C ", " ", Apr1, "mine"),
                                entry("1101", Apr2, "08:00", "C ", " ", Apr2, "under her new id")});
    // Record 1 is Ann and record 2 is Bob; each call rewrites both NAME_IDs.
    const auto renumber = [](const char* ann, const char* bob) {
        tp::test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", ann);
        tp::test::changeFieldElsewhere<data::EMPSERVER>(2, "NAME_ID", bob);
    };
    // Reads every calendar row under one id, with deleted rows hidden, straight from the table.
    const auto under = [](const char* id) {
        std::vector<std::string> out;
        data::CALENDAR c;
        for (c.GOTOP(); !c.EOF_(); tp::test::step(c))
            if (trim(c.NAME_ID()) == id) out.push_back(trim(c.COMMENTS()));
        EXPECT_TRUE(c.CLOSE());
        return out;
    };
    struct Case {
        const char* step;
        std::function<void(SCHEDULERBROWSER&)> run;
    };
    const std::vector<Case> cases = {
        {"Edit", [](SCHEDULERBROWSER& b) { b.EVENT_EDIT(); }},
        {"Delete", [](SCHEDULERBROWSER& b) { b.EVENT_DELETE(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_TRUE(tp::test::logInFromRow("1001", "ANN"));
        SCHEDULERBROWSER* b = open();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(comments(*b), std::vector<QString>{"mine"});
        b->OLV()->selectRow(0);
        renumber("1101", "1001");
        boxes.clear();
        DialogRunner none;
        none.then([](QDialog& d) {
            ADD_FAILURE() << "the entry was opened";
            click(d, QStringLiteral("BUTTON_CANCEL"));
        });
        // Timing out after 300 ms without a dialog shows that the entry was never opened.
        EXPECT_FALSE(none.run([&] { c.run(*b); }, 300));
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, ownIdChangedText());
        EXPECT_EQ(b->THISNAMEID(), "1101");
        EXPECT_EQ(comments(*b), std::vector<QString>{"under her new id"});
        // The 1001 entry, now Bob's by number, is untouched.
        EXPECT_EQ(under("1001"), std::vector<std::string>{"mine"});

        DialogRunner add;
        add.then([](QDialog& d) {
            choose(d, QStringLiteral("LBSTARTHOUR"), QStringLiteral("8 "));
            choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Lunch"));
            typeText(d, QStringLiteral("MCOMMENTS"), QStringLiteral("added"));
            click(d, QStringLiteral("BUTTON_OK"));
        });
        // Back, and the list read under 1001 again; renumbered once more before the Add: the entry
        // goes under her id as it is then.
        renumber("1001", "1002");
        b->REFRESH();
        ASSERT_EQ(b->THISNAMEID(), "1001");
        renumber("1101", "1001");
        ASSERT_TRUE(add.run([&] { b->EVENT_ADD(); })) << add.error().toStdString();
        EXPECT_EQ(under("1001"), std::vector<std::string>{"mine"}) << "an entry added for Bob";
        // The added entry lands under 1101 beside her other entry, sorted by comment text as read.
        EXPECT_EQ(under("1101"), (std::vector<std::string>{"added", "under her new id"}));
        delete b;
        // Ids are restored and the added row is deleted, so the next case starts from the same two
        // entries.
        renumber("1001", "1002");
        data::CALENDAR cal;
        for (cal.GOTOP(); !cal.EOF_(); tp::test::step(cal))
            if (trim(cal.COMMENTS()) == "added" && cal.RLOCK()) {
                EXPECT_TRUE(cal.DELETE());
                EXPECT_TRUE(cal.UNLOCK());
            }
        EXPECT_TRUE(cal.CLOSE());
    }
}
