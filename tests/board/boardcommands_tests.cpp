// The board's commands: routing from the toolbar, the drop-downs and the context menus, the
// context menu chosen by the selection, the column sort, and the commands on the selected
// employee with their rights, also with two employees of one name.
#include <gtest/gtest.h>

#include <QMenu>

#include "board/windows.h"
#include "resources/menus/ids.h"
#include "tests/board/boardfixture.h"

using namespace tp;
using namespace tp::test;
using tp::board::EMPEXPLORER;
using tp::window::MessageKind;

namespace {

const QString kLevel3Notice = QStringLiteral("Sorry, you do not have access rights to change employee "
                                             "status. If you need this option, check with your "
                                             "System Administrator.");

class BoardCommands : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        signIn =
            std::make_unique<ScopedWindowMaker>("SIGNINFORM", [this](const WindowRequest& r) -> QWidget* {
                signInFor.push_back(r.employeeId);
                EXPECT_EQ(r.owner, board.data());
                return nullptr;
            });
        messageForm =
            std::make_unique<ScopedWindowMaker>("MESSAGEFORM", [this](const WindowRequest& r) -> QWidget* {
                messageFor.push_back(r.employeeId);
                EXPECT_EQ(r.owner, &main);
                return nullptr;
            });
    }
    void TearDown() override {
        signIn.reset();
        messageForm.reset();
        BoardTest::TearDown();
    }

    // What each of the four employee commands did for the selected row, in order: the sign
    // in/out dialog, the message form, the message explorer and the calendar.
    // Sign In/Out opens its tables from the event loop, then the dialog.
    void signInOpened() {
        EXPECT_TRUE(waitUntil([this] { return !board->signInOpening(); }));
    }
    std::vector<std::string> runAll() {
        signInFor.clear();
        messageFor.clear();
        main.messagesOf.clear();
        main.calendarOf.clear();
        board->EMPLOYEECHANGESTATUS();
        signInOpened();
        board->PHONEMESSAGE();
        board->VIEWMESSAGES();
        board->VIEWEMPLOYEECALENDAR();
        auto one = [](const std::vector<std::string>& v) {
            return v.size() == 1 ? v[0] : std::to_string(v.size());
        };
        return {one(signInFor), one(messageFor), one(main.messagesOf), one(main.calendarOf)};
    }

    std::unique_ptr<ScopedWindowMaker> signIn;
    std::unique_ptr<ScopedWindowMaker> messageForm;
    std::vector<std::string> signInFor;
    std::vector<std::string> messageFor;
};

} // namespace

TEST_F(BoardCommands, EachCommandActsOnTheSelectedOfTwoEmployeesWithOneName) {
    EMPEXPLORER& b = open();
    const int second = selectId("1006");
    ASSERT_GE(second, 0);
    EXPECT_EQ(b.list()->text(second, QStringLiteral("NAME")), QStringLiteral("Bob Baker"));
    EXPECT_EQ(runAll(), (std::vector<std::string>{"1006", "1006", "1006", "1006"}));

    // A sort moves the rows; the command follows the selection, not a remembered position.
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("NAME"));
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("NAME")); // descending
    EXPECT_EQ(b.list()->selectedCount(), 1);
    EXPECT_EQ(runAll(), (std::vector<std::string>{"1006", "1006", "1006", "1006"}));
    selectId("1002");
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("_STATUS"));
    EXPECT_EQ(runAll(), (std::vector<std::string>{"1002", "1002", "1002", "1002"}));

    // A ctrl-click adds a row: the current row is the one acted on.
    b.list()->selectRow(b.list()->findRow(QStringLiteral("NAME_ID"), QStringLiteral("1006")), true);
    EXPECT_EQ(b.list()->selectedCount(), 2);
    EXPECT_EQ(runAll(), (std::vector<std::string>{"1006", "1006", "1006", "1006"}));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(BoardCommands, LevelThreeIsRefusedAStatusChangeFromEveryPlaceOnEveryRow) {
    logIn("3");
    EMPEXPLORER& b = open();
    EXPECT_FALSE(b.singleSelectionMenu()->isEntryEnabled(cmd::ChangeEmployeeStatus));
    EXPECT_TRUE(b.singleSelectionMenu()->isEntryEnabled(cmd::ViewEmployeeCalendar));
    for (int row = 0; row < b.list()->rowCount(); ++row) {
        SCOPED_TRACE(row);
        b.list()->selectRow(row);
        boxes.clear();
        emit b.list()->rowDoubleClicked(row);
        QApplication::processEvents();
        b.command(cmd::ChangeEmployeeStatus);                        // as a button or key sends it
        b.singleSelectionMenu()->trigger(cmd::ChangeEmployeeStatus); // the (greyed) context-menu item
        ASSERT_EQ(boxes.count(), 3u);
        for (const RecordedBox& box : boxes.boxes()) {
            EXPECT_EQ(box.kind, MessageKind::Notice);
            EXPECT_EQ(box.text, kLevel3Notice);
        }
    }
    EXPECT_TRUE(signInFor.empty());
}

TEST_F(BoardCommands, DoubleClickOpensTheDialogOnceTheViewHasReturned) {
    EMPEXPLORER& b = open();
    const int row = selectId("1004");
    emit b.list()->rowDoubleClicked(row);
    EXPECT_TRUE(signInFor.empty()); // not from inside the view's signal
    QApplication::processEvents();
    signInOpened();
    EXPECT_EQ(signInFor, std::vector<std::string>{"1004"});

    // With no row selected a double click does nothing at all.
    b.list()->clearSelection();
    emit b.list()->rowDoubleClicked(0);
    QApplication::processEvents();
    EXPECT_EQ(signInFor.size(), 1u);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(BoardCommands, NothingSelectedOrTheEmployeeGone) {
    open();
    EXPECT_EQ(runAll(), (std::vector<std::string>{"0", "0", "0", "0"}));
    std::vector<QString> errors;
    for (const RecordedBox& box : boxes.boxes()) {
        EXPECT_EQ(box.kind, MessageKind::Error);
        errors.push_back(box.text);
    }
    EXPECT_EQ(errors,
              (std::vector<QString>{
                  QStringLiteral("No employee selected.  Please select an employee to change their status."),
                  QStringLiteral("No employee selected.  Please select an employee before attempting to "
                                 "create a phone message."),
                  QStringLiteral("No employee selected.  Please select an employee before attempting to view "
                                 "their phone messages.")}));

    // Deleted on another workstation since the last refresh: nothing opens, nothing is said.
    selectId("1005");
    {
        tp::data::EMPSERVER other;
        other.SETORDER(std::string("NAME_ID"));
        ASSERT_TRUE(other.SEEK(tp::table::Value(std::string("1005"))));
        ASSERT_TRUE(other.RLOCK());
        EXPECT_TRUE(other.DELETE());
        EXPECT_TRUE(other.COMMIT());
        EXPECT_TRUE(other.UNLOCK());
        EXPECT_TRUE(other.CLOSE());
    }
    boxes.clear();
    const std::vector<std::string> done = runAll();
    EXPECT_EQ(std::vector<std::string>(done.begin() + 1, done.end()),
              (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(BoardCommands, ViewRulesForMessagesAndCalendars) {
    folder.addRows("MSGUSERSSERVER", {{{"NAME_ID", "1002"}, {"ACCESS_ID", "1001"}},
                                      {{"NAME_ID", "1004"}, {"ACCESS_ID", "1003"}}});
    folder.addRows("CALUSERSSERVER", {{{"NAME_ID", "1002"}, {"ACCESS_ID", "1001"}},
                                      {{"NAME_ID", "1004"}, {"ACCESS_ID", "1003"}}});
    struct Case {
        const char* level;
        const char* row;
        bool messages;
        bool calendar;
    };
    const Case cases[] = {
        {"3", "1001", true, true},   // one's own
        {"3", "1002", true, true},   // granted
        {"3", "1004", false, false}, // a grant to another id is none
        {"2", "1004", true, false},  {"2", "1002", true, true}, {"2", "1001", true, true},
        {"1", "1004", true, true},   {"", "1004", true, true}, // no level counts as "1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + "/" + c.row);
        logIn(c.level);
        EMPEXPLORER& b = open();
        selectId(c.row);
        boxes.clear();
        main.messagesOf.clear();
        main.calendarOf.clear();
        b.VIEWMESSAGES();
        b.VIEWEMPLOYEECALENDAR();
        EXPECT_EQ(main.messagesOf, c.messages ? std::vector<std::string>{c.row} : std::vector<std::string>{});
        EXPECT_EQ(main.calendarOf, c.calendar ? std::vector<std::string>{c.row} : std::vector<std::string>{});
        std::vector<QString> errors;
        for (const RecordedBox& box : boxes.boxes())
            errors.push_back(box.text);
        std::vector<QString> expected;
        if (!c.messages)
            expected.push_back(
                QStringLiteral("You don't have access to read this employee's phone messages."));
        if (!c.calendar)
            expected.push_back(QStringLiteral(
                "You do not have authorization to view this employee's Calendar.  If you want access to this "
                "Employee's calendar, contact the employee and have them add you to their list."));
        EXPECT_EQ(errors, expected);
        delete board.data();
    }
}

TEST_F(BoardCommands, ACommandRunsOnceWhicheverWayItComes) {
    EMPEXPLORER& b = open();
    selectId("1004");
    // The context menu's item has a label naming the operation and an id in the command table.
    b.singleSelectionMenu()->trigger(cmd::ChangeEmployeeStatus);
    signInOpened();
    EXPECT_EQ(signInFor, std::vector<std::string>{"1004"});
    BandToolBar* toolbar = b.rebar()->FINDTOOLBARHANDLE_(kMainToolbar);
    toolbar->buttonWidget(toolbar->commandToIndex(cmd::ChangeEmployeeStatus))->click();
    signInOpened();
    EXPECT_EQ(signInFor.size(), 2u);
    EXPECT_EQ(main.commands, (std::vector<unsigned>{cmd::ChangeEmployeeStatus, cmd::ChangeEmployeeStatus}));

    // "Refresh Now..." runs by its label, "Refresh Now" by the table: one refresh each.
    int refreshes = 0;
    main.setPermanentText(QString());
    auto refreshed = [&] {
        const bool did = !main.permanentText().isEmpty();
        main.setPermanentText(QString());
        refreshes += did;
        return did;
    };
    b.singleSelectionMenu()->trigger(cmd::BoardRefresh);
    EXPECT_TRUE(refreshed());
    EXPECT_EQ(b.list()->selectedCount(), 0);
    b.refreshMenu()->trigger(cmd::RefreshNow);
    EXPECT_TRUE(refreshed());
    EXPECT_EQ(refreshes, 2);

    // The batch commands reach the board (with no row selected they change nobody); the
    // watch-list delete without a watched employee chosen says so.
    for (unsigned id : {cmd::SignInSelected, cmd::SignOutSelected})
        EXPECT_TRUE(b.MENUCOMMAND(id)) << id;
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(b.MENUCOMMAND(cmd::WatchListDelete));
    EXPECT_EQ(boxes.count(), 1u);
    boxes.clear();
    EXPECT_FALSE(
        b.MENUCOMMAND(cmd::BoardViewsMenu)); // the Views button drops a menu; as a command it is nothing

    // "Close Window" closes the board.
    b.singleSelectionMenu()->trigger(cmd::CloseWindow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(board.isNull());
    EXPECT_EQ(main.OWIN(), nullptr);
}

TEST_F(BoardCommands, TheContextMenuIsChosenByTheRowsSelectedWhenItOpens) {
    logIn("3");
    programOptions().CalendarEnabled = false;
    EMPEXPLORER& b = open();
    auto shownMenu = [&] {
        b.list()->openContextMenu(QPoint(5, 5));
        tp::window::Menu* menu = b.list()->contextMenu();
        if (menu) static_cast<MenuResource*>(menu)->dropDown()->hide();
        return menu;
    };
    b.list()->selectRow(0);
    EXPECT_EQ(shownMenu(), b.singleSelectionMenu());
    b.list()->selectRow(2, true);
    EXPECT_EQ(shownMenu(), b.multipleSelectionMenu());
    EXPECT_TRUE(b.MULTIPLESELECTION());
    b.list()->deselectRow(0);
    EXPECT_EQ(shownMenu(), b.singleSelectionMenu());
    EXPECT_FALSE(b.singleSelectionMenu()->isEntryEnabled(cmd::ChangeEmployeeStatus));
    EXPECT_FALSE(b.singleSelectionMenu()->isEntryEnabled(cmd::ViewEmployeeCalendar));
    EXPECT_TRUE(b.singleSelectionMenu()->isEntryEnabled(cmd::CreatePhoneMessage));
    // A refresh empties the selection: one row or none gives the single-selection menu.
    b.list()->selectRow(1, true);
    b.REFRESH();
    EXPECT_EQ(shownMenu(), b.singleSelectionMenu());
    // The short toolbar of levels "2" and "3".
    BandToolBar* toolbar = b.rebar()->FINDTOOLBARHANDLE_(kMainToolbar);
    std::vector<unsigned> buttons;
    for (int i = 0; i < toolbar->buttonCount(); ++i)
        buttons.push_back(toolbar->commandAt(i));
    EXPECT_EQ(buttons, (std::vector<unsigned>{cmd::FindEmployee, cmd::BoardRefresh, cmd::BoardViewsMenu,
                                              cmd::CloseWindow}));
}

TEST_F(BoardCommands, ColumnsSortAsTextAndKeepTheirNextDirection) {
    EMPEXPLORER& b = open();
    const std::vector<QString> byName = ids();
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("NAME"));
    EXPECT_EQ(ids(), byName);
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("NAME"));
    EXPECT_EQ(ids().front(), QStringLiteral("1007"));
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("COMMENTS")); // not sortable: nothing happens
    EXPECT_EQ(ids().front(), QStringLiteral("1007"));
    // The stamp sorts by its text: "03/13/26 ..." before "03/14/26 ...", blank and "0" first.
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("UPDATED"));
    EXPECT_EQ(listColumn(*b.list(), QStringLiteral("UPDATED")).back(), QStringLiteral("03/14/26 12:10"));
    EXPECT_EQ(listColumn(*b.list(), QStringLiteral("UPDATED")).front(), QString());
    // A refresh sorts with the routine last chosen, in the very order the list's sort gives.
    for (const char* column : {"UPDATED", "_STATUS", "_STATUS", "RETURNTIME", "PHONE", "PHONE"}) {
        SCOPED_TRACE(column);
        if (QString::fromUtf8(column) != QStringLiteral("UPDATED"))
            b.LISTVIEWCOLUMNCLICK(QString::fromUtf8(column));
        b.REFRESH();
        const std::vector<QString> refreshed = ids();
        b.list()->sort();
        EXPECT_EQ(ids(), refreshed);
    }
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("UPDATED")); // descending
    b.LISTVIEWCOLUMNCLICK(QStringLiteral("UPDATED")); // ascending
    b.REFRESH();
    EXPECT_EQ(listColumn(*b.list(), QStringLiteral("UPDATED")).back(), QStringLiteral("03/14/26 12:10"));

    // The next direction of each column outlives the board.
    b.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EMPEXPLORER& again = open();
    again.LISTVIEWCOLUMNCLICK(QStringLiteral("NAME")); // third click: ascending
    EXPECT_EQ(ids(), byName);
    again.LISTVIEWCOLUMNCLICK(QStringLiteral("UPDATED")); // fourth click: descending
    EXPECT_EQ(listColumn(*again.list(), QStringLiteral("UPDATED")).front(), QStringLiteral("03/14/26 12:10"));
}

TEST_F(BoardCommands, ARefreshWhileTheDialogIsOpenDisturbsNothing) {
    EMPEXPLORER& b = open();
    // The dialog's own event loop runs the board's timer: the list is rebuilt under it.
    std::vector<std::string> seen;
    ScopedWindowMaker dialog("SIGNINFORM", [&](const WindowRequest& r) -> QWidget* {
        seen.push_back(r.employeeId);
        b.REFRESH();
        EXPECT_EQ(b.CURRENTEMPITEM(), 0);
        return nullptr;
    });
    selectId("1006");
    b.EMPLOYEECHANGESTATUS();
    signInOpened();
    EXPECT_EQ(seen, std::vector<std::string>{"1006"});
    EXPECT_EQ(b.list()->rowCount(), 7);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(BoardCommands, TheMainWindowOpensTheBoardByItsClassName) {
    tp::board::registerBoardWindows();
    const WindowMaker* maker = findWindowMaker("EMPEXPLORER");
    ASSERT_NE(maker, nullptr);
    WindowRequest request;
    request.owner = &main;
    board = dynamic_cast<EMPEXPLORER*>((*maker)(request));
    ASSERT_FALSE(board.isNull());
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(board->parentWidget(), &main);
    EXPECT_TRUE(board->testAttribute(Qt::WA_DeleteOnClose));
    registerWindowMaker("EMPEXPLORER", {});
}
