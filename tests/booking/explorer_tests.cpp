// The resource explorer on a built data folder: the tree, the bookings of a resource within the
// date range in both time formats, the date-range dialog, the move to "Deleted Items" and the
// delete from there, the routing of commands through the main window, and two explorers at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "booking/daterange.h"
#include "booking/resourceexplorer.h"
#include "data/conventions.h"
#include "platform/window/controls.h"
#include "platform/window/frame.h"
#include "resources/icons/icons.h"
#include "resources/menus/ids.h"
#include "tests/admin/wholelists.h"
#include "tests/booking/bookingfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/mainwindowdouble.h"
#include "tests/support/viewreaders.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::booking;
using tp::test::BookingTest;
using tp::test::Today;

namespace {

// Adds two employees and three categories, the third with no resources. Of the four resources,
// "Lost" has type "    9", which no category row has. Six bookings are placed around the fixed
// Today so that the range Today..Today+366 set by BookingTest keeps some in and leaves some out.
class ExplorerTest : public BookingTest {
protected:
    // The explorer's tables and lists are read in steps; these tests want them whole at once.
    tp::test::WholeListsAtOnce wholeLists;

    // Image resources are registered once for the whole suite, before any explorer is built.
    static void SetUpTestSuite() {
        BookingTest::SetUpTestSuite();
        registerImageResources();
    }
    void SetUp() override {
        BookingTest::SetUp();
        // The main-window double reports only cmd::FileExit as handled by itself;
        // CommandsGoToTheMainWindowFirst relies on this split.
        main.handled = {cmd::FileExit};
        folder.addRows("EMPSERVER", {{{"NAME_ID", std::string("1001")}, {"NAME", std::string("Ann Able")}},
                                     {{"NAME_ID", std::string("1002")}, {"NAME", std::string("Bob Baker")}}});
        // The login is done again now that the employee rows exist: BookingTest::SetUp logged in
        // before they were added.
        logIn("1");
        folder.addRows("RESTYPESSERVER",
                       {category("    1", "Rooms"), category("    2", "Cars"), category("    3", "Empty")});
        folder.addRows("RESOURCESERVER",
                       {resource("    1", "Room 1", "    1"), resource("    2", "Annex", "    1"),
                        resource("    3", "Van", "    2"), resource("    4", "Lost", "    9")});
        // Booking 2 starts the day before the range, and booking 5 starts 400 days on, past its
        // end; neither is listed. Booking 3 is for id 9999, which no employee has, and its end
        // time is blank. Booking 4 starts the same day as booking 1 but earlier.
        folder.addRows(
            "BOOKINGSSERVER",
            {booking("    1", "    1", Today + 2, "14:30", Today + 2, "16:00", "Board meeting"),
             booking("    2", "    1", Today - 1, "09:00", Today + 1, "09:00", "Started before"),
             booking("    3", "    1", Today, "09:00", Today, " ", "First day", "9999"),
             booking("    4", "    1", Today + 2, "08:05", Today + 3, "12:00", "Earlier that day"),
             booking("    5", "    1", Today + 400, "09:00", Today + 400, "10:00", "After the range"),
             booking("    6", "    2", Today, "10:00", Today, "11:00", "Annex booking")});
    }
    // A QPointer is null once the window has deleted itself, and deleting null does nothing. It is
    // deleted before the base teardown resets the session and options it may still read.
    void TearDown() override {
        delete explorer.data();
        BookingTest::TearDown();
    }
    // This uses EXPECT, not ASSERT, because the helper returns a reference; a fill that never ends
    // shows up as a failure and later checks run on a partial tree.
    RESOURCEEXPLORER& open() {
        explorer = new RESOURCEEXPLORER(&main);
        explorer->show();
        QApplication::processEvents();
        // Its tables open and its tree is read from the event loop.
        EXPECT_TRUE(tp::test::waitUntil([this] { return !explorer->filling(); }));
        return *explorer;
    }
    // This gives the TITLE column of the explorer's current list, top row first.
    std::vector<QString> titles() const {
        return tp::test::listColumn(*explorer->list(), QStringLiteral("TITLE"));
    }
    // A node is chosen by its name, such as "RESOURCE_    1", not by its shown text.
    void selectNode(const char* name) { explorer->tree()->select(QString::fromLatin1(name)); }

    // The main window as the explorer sees it: it carries out 29411 itself.
    tp::test::MainWindowDouble main;
    // A QPointer so that an explorer closing and deleting itself leaves null behind rather than a
    // dangling pointer.
    QPointer<RESOURCEEXPLORER> explorer;
};

// Categories are sorted by name, not by id, as Cars, Empty, Rooms. Resources within a category are
// sorted by name too, so Annex comes before Room 1. An empty category still shows. The resource of
// unknown type "    9" does not appear. "Deleted Items" comes last at category depth, with name
// RESOURCE_99999.
TEST_F(ExplorerTest, TheTreeShowsCategoriesByNameWithTheirResources) {
    open();
    std::vector<QString> shown;
    // Each item becomes two blanks per depth level, then its text and name, so one comparison
    // checks nesting, order and names.
    for (const auto& item : tp::test::treeItems(*explorer->tree()))
        shown.push_back(QString(item.depth * 2, QLatin1Char(' ')) + item.text + QStringLiteral(" ") +
                        item.name);
    const QString root = QStringLiteral("Resources (") + QString::fromStdString(DTOC(Today)) +
                         QStringLiteral(" through ") + QString::fromStdString(DTOC(Today + 366)) +
                         QStringLiteral(")");
    EXPECT_EQ(shown, (std::vector<QString>{
                         root + QStringLiteral(" ALL_RESOURCES"), QStringLiteral("  Cars RESTYPE_    2"),
                         QStringLiteral("    Van RESOURCE_    3"), QStringLiteral("  Empty RESTYPE_    3"),
                         QStringLiteral("  Rooms RESTYPE_    1"), QStringLiteral("    Annex RESOURCE_    2"),
                         QStringLiteral("    Room 1 RESOURCE_    1"),
                         QStringLiteral("  Deleted Items RESOURCE_99999")}));
    EXPECT_EQ(explorer->tree()->selectedName(), QStringLiteral("ALL_RESOURCES"));
    EXPECT_TRUE(explorer->isWindow()) << "a window of its own";
    EXPECT_EQ(explorer->windowTitle(), QStringLiteral("Resource Management"));
}

// Rows are ordered by start date, then start time: booking 4 (08:05) comes before booking 1
// (14:30) on the same day despite its higher id. ENDTIME shows the end date, plus the time when
// one is stored, so booking 3, with a blank end time, shows only its date. Booking 3's unknown id
// leaves RESERVEDFOR empty.
TEST_F(ExplorerTest, ListsTheBookingsStartingInTheRangeInOrderInBothTimeFormats) {
    open();
    selectNode("RESOURCE_    1");
    EXPECT_EQ(explorer->CURRENTRESID(), "    1");
    const std::vector<QString> columns = {QStringLiteral("BOOKINGDATE"), QStringLiteral("STARTTIME"),
                                          QStringLiteral("ENDTIME"),     QStringLiteral("TITLE"),
                                          QStringLiteral("RESERVEDFOR"), QStringLiteral("B_ID")};
    const QString d0 = QString::fromStdString(DTOC(Today));
    const QString d2 = QString::fromStdString(DTOC(Today + 2));
    const QString d3 = QString::fromStdString(DTOC(Today + 3));
    EXPECT_EQ(
        tp::test::listRows(*explorer->list(), columns),
        (std::vector<std::vector<QString>>{
            {QStringLiteral("Sat. Mar 14, 26"), QStringLiteral("09:00 AM"), d0, QStringLiteral("First day"),
             QString(), QStringLiteral("    3")},
            {QStringLiteral("Mon. Mar 16, 26"), QStringLiteral("08:05 AM"), d3 + QStringLiteral(" 12:00 PM"),
             QStringLiteral("Earlier that day"), QStringLiteral("Bob Baker"), QStringLiteral("    4")},
            {QStringLiteral("Mon. Mar 16, 26"), QStringLiteral("02:30 PM"), d2 + QStringLiteral(" 04:00 PM"),
             QStringLiteral("Board meeting"), QStringLiteral("Bob Baker"), QStringLiteral("    1")}}));

    // The format is read again on REFRESH, so the same rows now show 24-hour times with no AM/PM.
    programOptions().TimeFormat = "24HOUR";
    explorer->REFRESH();
    EXPECT_EQ(
        tp::test::listColumn(*explorer->list(), QStringLiteral("STARTTIME")),
        (std::vector<QString>{QStringLiteral("09:00"), QStringLiteral("08:05"), QStringLiteral("14:30")}));
    EXPECT_EQ(tp::test::listColumn(*explorer->list(), QStringLiteral("ENDTIME"))[2],
              d2 + QStringLiteral(" 16:00"));
    // The refresh stamp comes from the fixed clock set in BookingTest (13:05:07), in the 24-hour
    // format now in force.
    EXPECT_EQ(main.permanentText(), QStringLiteral("Last Refresh was at 13:05:07"));

    // A range of one day lists exactly the bookings that start on it.
    programOptions().BookingRangeStart = Today + 2;
    programOptions().BookingRangeEnd = Today + 2;
    // Booking 4 ends the next day but starts on Today+2, so it is still listed; only the start
    // date is tested against the range.
    explorer->REFRESH();
    EXPECT_EQ(titles(),
              (std::vector<QString>{QStringLiteral("Earlier that day"), QStringLiteral("Board meeting")}));

    // A category keeps the list, but no resource is current; the root empties it.
    selectNode("RESTYPE_    2");
    // Selecting a category leaves the resource's rows in place, yet no resource is current, so
    // adding a booking is refused with a prompt to select one.
    EXPECT_EQ(titles().size(), 2u);
    explorer->BUTTON_ADDBOOKING();
    EXPECT_EQ(boxes.last().text, RESOURCEEXPLORER::selectResourceText());
    selectNode("ALL_RESOURCES");
    EXPECT_TRUE(titles().empty());
}

TEST_F(ExplorerTest, TheDateRangeDialogChecksAndStoresTheRangeAndTheTreeFollows) {
    open();
    selectNode("RESOURCE_    1");
    {
        // The dialog is built directly, without being run, so BUTTON_APPLY can be called in place.
        // An end before the start is refused, the dialog stays open, and the stored range is
        // untouched.
        DLGDATERANGE d(explorer);
        d.setStartDate(Today + 10);
        d.setEndDate(Today + 9);
        d.BUTTON_APPLY();
        EXPECT_EQ(
            boxes.last().text,
            QStringLiteral("Please set the END DATE to a date greater than or equal to the START DATE"));
        EXPECT_FALSE(d.isClosed());
        EXPECT_EQ(programOptions().BookingRangeStart, Today);
    }
    // The runner carries out the lambda while the modal dialog opened by BUTTON_SETDATERANGE is
    // up.
    tp::test::DialogRunner runner;
    runner.then([](QDialog& d) {
        auto& dialog = static_cast<DLGDATERANGE&>(d);
        dialog.setStartDate(Today + 20);
        // Leaving the start field moves a smaller end date up to it.
        dialog.setEndDate(Today + 5);
        // Focus moves are followed by processEvents so the start field's focus-out handling runs
        // before the end date is read: 5 is raised to 20.
        dialog.control(QStringLiteral("MSTARTDATE"))->setFocus();
        QApplication::processEvents();
        dialog.control(QStringLiteral("MENDDATE"))->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(dialog.endDate(), Today + 20);
        tp::test::click(d, QStringLiteral("BUTTON_APPLY"));
    });
    ASSERT_TRUE(runner.run([&] { explorer->BUTTON_SETDATERANGE(); })) << runner.error().toStdString();
    // The tree is read again from the event loop.
    ASSERT_TRUE(tp::test::waitUntil([this] { return !explorer->filling(); }));
    // Both bounds are stored as Today+20, so the range is now a single day with no bookings for
    // Room 1.
    EXPECT_EQ(programOptions().BookingRangeStart, Today + 20);
    EXPECT_EQ(programOptions().BookingRangeEnd, Today + 20);
    EXPECT_TRUE(explorer->tree()
                    ->text(QStringLiteral("ALL_RESOURCES"))
                    .contains(QString::fromStdString(DTOC(Today + 20))));
    EXPECT_TRUE(titles().empty());
    // Once the tree is rebuilt, no resource is current, and CURRENTRESID reports "0".
    EXPECT_EQ(explorer->CURRENTRESID(), "0");

    // Cancel keeps the range but still rebuilds the tree and empties the list.
    selectNode("RESOURCE_    1");
    // The range is restored directly in the options and refreshed so that the list has rows before
    // Cancel is tried.
    programOptions().BookingRangeStart = Today;
    programOptions().BookingRangeEnd = Today + 366;
    explorer->REFRESH();
    ASSERT_FALSE(titles().empty());
    tp::test::DialogRunner cancel;
    cancel.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_CLOSE")); });
    ASSERT_TRUE(cancel.run([&] { explorer->BUTTON_SETDATERANGE(); })) << cancel.error().toStdString();
    ASSERT_TRUE(tp::test::waitUntil([this] { return !explorer->filling(); }));
    EXPECT_EQ(programOptions().BookingRangeStart, Today);
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(explorer->tree()->selectedName(), QStringLiteral("ALL_RESOURCES"));
}

TEST_F(ExplorerTest, ADateRangeEndThatIsNotADateIsKeptAsTypedAndRefused) {
    open();
    const Date start = programOptions().BookingRangeStart;
    const Date end = programOptions().BookingRangeEnd;
    tp::test::DialogRunner runner;
    runner.then([](QDialog& d) {
        auto& dialog = static_cast<DLGDATERANGE&>(d);
        auto* endBox = dialog.control<window::DatePicker>(QStringLiteral("MENDDATE"));
        endBox->setFocus();
        endBox->selectAll();
        // Neither month/day nor day/month order makes a valid date of "13/45/2026".
        QTest::keyClicks(endBox, "13/45/2026");
        // Leaving the start box moves no date over the text the user is to put right.
        dialog.control(QStringLiteral("MSTARTDATE"))->setFocus();
        QApplication::processEvents();
        dialog.control(QStringLiteral("BUTTON_APPLY"))->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(endBox->text(), QStringLiteral("13/45/2026"));
        // Apply refuses the text, keeps the dialog open and puts focus back on the end box so the
        // user can correct it.
        dialog.BUTTON_APPLY();
        EXPECT_FALSE(dialog.isClosed());
        EXPECT_EQ(QApplication::focusWidget(), endBox);
        tp::test::click(d, QStringLiteral("BUTTON_CLOSE"));
    });
    ASSERT_TRUE(runner.run([&] { explorer->BUTTON_SETDATERANGE(); })) << runner.error().toStdString();
    // Only the not-a-date box was shown, and both stored bounds stayed as they were.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, window::notADateText(QStringLiteral("13/45/2026")));
    EXPECT_EQ(programOptions().BookingRangeStart, start);
    EXPECT_EQ(programOptions().BookingRangeEnd, end);
}

TEST_F(ExplorerTest, DeleteMovesToDeletedItemsAndOnlyASuperUserDeletesFromThere) {
    {
        // Notes of two parts; the marker goes at the end of the joined text.
        data::BOOKINGSSERVER b;
        b.SETORDER(std::string("B_ID"));
        ASSERT_TRUE(b.SEEK(table::Value(std::string("    1"))));
        ASSERT_TRUE(b.RLOCK());
        b.B_NOTES1(std::string(254, 'n'));
        b.B_NOTES2(std::string("more"));
        EXPECT_TRUE(b.COMMIT());
        EXPECT_TRUE(b.UNLOCK());
    }
    // Level "2" can move a booking to Deleted Items but, as shown further down, may not delete it
    // from there; level "1" may.
    logIn("2");
    open();
    selectNode("RESOURCE_    1");
    explorer->list()->selectRow(explorer->list()->findRow(QStringLiteral("B_ID"), QStringLiteral("    1")));
    // The scripted answer true accepts the confirmation box.
    boxes.script({true});
    explorer->BUTTON_DELETEBOOKING();
    EXPECT_EQ(boxes.last().title, QStringLiteral("Delete Booking"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to Delete Booking: 'Board meeting'?"));
    EXPECT_EQ(titles(),
              (std::vector<QString>{QStringLiteral("First day"), QStringLiteral("Earlier that day")}));
    {
        data::BOOKINGSSERVER b;
        b.SETORDER(std::string("B_ID"));
        ASSERT_TRUE(b.SEEK(table::Value(std::string("    1"))));
        // The move keeps the row but sets RES_ID to 99999, prefixes the title with the resource's
        // name, and signs UPDATED_BY with the user's id.
        EXPECT_EQ(b.RES_ID(), "99999");
        EXPECT_EQ(trimRight(b.B_TITLE()), "Room 1: Board meeting");
        EXPECT_EQ(b.UPDATED_BY(), "1001");
        EXPECT_EQ(data::joinNotes(b.B_NOTES1(), b.B_NOTES2()),
                  std::string(254, 'n') + "more *** DELETED ***");
    }

    // A row held elsewhere says so and stays.
    explorer->list()->selectRow(0);
    data::BOOKINGSSERVER other;
    other.SETORDER(std::string("B_ID"));
    ASSERT_TRUE(other.SEEK(table::Value(std::string("    3"))));
    ASSERT_TRUE(other.RLOCK());
    boxes.script({true});
    explorer->BUTTON_DELETEBOOKING();
    EXPECT_TRUE(tp::test::namesHeldLock(
        boxes.last().text, QStringLiteral("Unable to lock record to update changes. Please try again later."),
        other.table().path()));
    EXPECT_TRUE(other.UNLOCK());

    selectNode("RESOURCE_99999");
    ASSERT_EQ(titles(), std::vector<QString>{QStringLiteral("Room 1: Board meeting")});
    explorer->list()->selectRow(0);
    boxes.script({true});
    // The refusal is said with the row's lock released: another workstation may take it.
    bool lockableAtBox = false;
    // The hook runs as each box is shown. At the refusal box it checks whether a fresh table can
    // lock booking 1 at that very moment.
    boxes.onShow([&](const tp::test::RecordedBox& box) {
        if (box.text != RESOURCEEXPLORER::notAuthorizedText()) return;
        data::BOOKINGSSERVER probe;
        probe.SETORDER(std::string("B_ID"));
        lockableAtBox = probe.SEEK(table::Value(std::string("    1"))) && probe.RLOCK();
    });
    explorer->BUTTON_DELETEBOOKING();
    boxes.onShow({});
    EXPECT_EQ(boxes.last().text, RESOURCEEXPLORER::notAuthorizedText());
    EXPECT_TRUE(lockableAtBox);
    EXPECT_EQ(titles().size(), 1u);

    logIn("1");
    explorer->list()->selectRow(0);
    boxes.script({true});
    explorer->BUTTON_DELETEBOOKING();
    // Level "1" deletes the row for good: Deleted Items is empty, and five of the six fixture rows
    // remain live.
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(live<data::BOOKINGSSERVER>("B_ID", "B_TITLE").size(), 5u);

    // With nothing selected, Delete and Edit each answer with their own prompt to select a
    // booking.
    explorer->list()->clearSelection();
    explorer->BUTTON_DELETEBOOKING();
    EXPECT_EQ(boxes.last().text, RESOURCEEXPLORER::selectToDeleteText());
    explorer->BUTTON_EDITBOOKING();
    EXPECT_EQ(boxes.last().text, RESOURCEEXPLORER::selectToEditText());
}

// A booking's delete is signed with the user's id as it is now: after another program gave the
// user's id to someone else, with the id the user was found again by; after it renamed the user,
// who then cannot be told apart, not at all (the booking stays where it was).
TEST_F(ExplorerTest, ADeleteIsSignedOnlyByTheUserAsTheyAreNow) {
    // changeFieldElsewhere writes one field of an employee row through a table of its own, as
    // another program would.
    const auto setField = tp::test::changeFieldElsewhere<data::EMPSERVER>;
    struct Case {
        const char* what;
        std::function<void()> elsewhere; // Ann is row 1, Bob row 2
        const char* signedBy;            // empty: nothing written
        const char* bookingId;
    };
    const std::vector<Case> cases = {
        {"her id given to Bob",
         [&] {
             setField(1, "NAME_ID", "1101");
             setField(2, "NAME_ID", "1001");
         },
         "1101", "    1"},
        {"her row renamed", [&] { setField(1, "NAME", "Ann Bell"); }, "", "    4"},
    };
    // The rows get distinct passwords, and the typed key "AB" set after each login is Ann's.
    setField(1, "PASSWORD", "AB");
    setField(2, "PASSWORD", "BOB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logIn("1");
        tp::test::SessionAccess::typedKey("AB"); // as typed at the login
        open();
        selectNode("RESOURCE_    1");
        // Each case uses its own booking, because the first case moves booking 1 out of Room 1's
        // list.
        const int row = explorer->list()->findRow(QStringLiteral("B_ID"), QString::fromLatin1(c.bookingId));
        ASSERT_GE(row, 0);
        explorer->list()->selectRow(row);
        c.elsewhere();
        boxes.clear();
        boxes.script({true});
        explorer->BUTTON_DELETEBOOKING();
        data::BOOKINGSSERVER b;
        b.SETORDER(std::string("B_ID"));
        ASSERT_TRUE(b.SEEK(table::Value(std::string(c.bookingId))));
        // A signed delete shows only the confirmation box. An unsigned one adds ownRowLostText,
        // leaving the booking on its resource with UPDATED_BY blank.
        if (c.signedBy[0]) {
            EXPECT_EQ(boxes.count(), 1u);
            EXPECT_EQ(b.RES_ID(), "99999");
            EXPECT_EQ(trim(b.UPDATED_BY()), c.signedBy);
        } else {
            ASSERT_EQ(boxes.count(), 2u) << boxes.last().text.toStdString();
            EXPECT_EQ(boxes.last().text, ownRowLostText());
            EXPECT_EQ(b.RES_ID(), "    1");
            EXPECT_EQ(trim(b.UPDATED_BY()), "");
        }
        // Closing the table and the explorer and restoring Ann's and Bob's rows lets the next case
        // start from the fixture's state.
        EXPECT_TRUE(b.CLOSE());
        delete explorer.data();
        setField(1, "NAME_ID", "1001");
        setField(1, "NAME", "Ann Able");
        setField(2, "NAME_ID", "1002");
    }
}

TEST_F(ExplorerTest, CommandsGoToTheMainWindowFirst) {
    open();
    selectNode("RESOURCE_    2");
    // The text is cleared so that a refresh stamp appearing afterwards proves the explorer carried
    // the command out.
    main.setPermanentText(QString());
    // The explorer's own command: offered to the main window, then carried out here.
    ASSERT_TRUE(explorer->command(RESOURCEEXPLORER::CmdRefresh));
    EXPECT_EQ(main.commands, std::vector<unsigned>{RESOURCEEXPLORER::CmdRefresh});
    EXPECT_EQ(main.permanentText(), QStringLiteral("Last Refresh was at 13:05:07"));
    // A command of the main menu bar is the main window's.
    main.setPermanentText(QString());
    // FileExit is handled by the double, so the explorer neither refreshes nor closes.
    EXPECT_TRUE(explorer->command(cmd::FileExit));
    EXPECT_EQ(main.commands.back(), cmd::FileExit);
    EXPECT_TRUE(main.permanentText().isEmpty());
    EXPECT_TRUE(explorer->isVisible());
    // The toolbar's Close ends the window.
    explorer->command(RESOURCEEXPLORER::CmdClose);
    QApplication::processEvents();
    // The window may be deleted, which nulls the QPointer, or only hidden; either ends it.
    EXPECT_TRUE(explorer.isNull() || !explorer->isVisible());
}

TEST_F(ExplorerTest, TwoExplorersShareTheRangeAndRefreshEachOnItsOwn) {
    open();
    // The second explorer is never shown; it still fills its tree from the event loop.
    QPointer<RESOURCEEXPLORER> second = new RESOURCEEXPLORER(&main);
    ASSERT_TRUE(tp::test::waitUntil([&] { return !second->filling(); }));
    selectNode("RESOURCE_    1");
    second->tree()->select(QStringLiteral("RESOURCE_    2"));
    EXPECT_EQ(titles().size(), 3u);
    EXPECT_EQ(tp::test::listColumn(*second->list(), QStringLiteral("TITLE")),
              std::vector<QString>{QStringLiteral("Annex booking")});
    // The range lives in the shared program options, but each list changes only on its own
    // REFRESH. Room 1 then loses booking 3, which starts Today, and keeps two rows.
    programOptions().BookingRangeStart = Today + 1;
    second->REFRESH();
    EXPECT_TRUE(tp::test::listColumn(*second->list(), QStringLiteral("TITLE")).empty());
    EXPECT_EQ(titles().size(), 3u) << "the first explorer keeps its list until it refreshes";
    explorer->REFRESH();
    EXPECT_EQ(titles().size(), 2u);
    // TearDown deletes only the first explorer, so the second is deleted here.
    delete second.data();
}

} // namespace
