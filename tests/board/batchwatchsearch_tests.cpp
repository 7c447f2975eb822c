// The board's batch status change, the watch list and the employee search, driven through
// their dialogs; another workstation is a second process holding locks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>

#include <functional>

#include "board/empexplorer.h"
#include "board/myfolder.h"
#include "board/signinform.h"
#include "board/windows.h"
#include "data/tables.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"
#include "resources/menus/ids.h"
#include "tests/board/boardfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/signedin.h"
#include "tests/support/slowfiles.h"
#include "tests/support/walk.h"
#include "tests/support/writefaults.h"
#include "tests/table/table_test_util.h"

using namespace tp;
using namespace tp::test;
using tp::board::EMPEXPLORER;
using tp::window::MessageKind;

namespace {

const QString kLevel3Notice = QStringLiteral("Sorry, you do not have access rights to change employee "
                                             "status. If you need this option, check with your "
                                             "System Administrator.");
const QString kLockedNotice =
    QStringLiteral("Unable to lock record to update changes. Please try again later.");

// The board, counting its refreshes.
class CountingBoard : public EMPEXPLORER {
public:
    using EMPEXPLORER::EMPEXPLORER;
    void REFRESH() override {
        ++refreshes;
        EMPEXPLORER::REFRESH();
    }
    int refreshes = 0;
};

struct Stored {
    std::string status, returnTime, comments, changedBy, updated;
    Date returnDate;
    bool operator==(const Stored&) const = default;
};

struct Logged {
    std::string nameId, status, returnTime, comments;
    bool operator==(const Logged&) const = default;
};

class BoardBatch : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        programOptions().HistoryLogEnabled = true;
    }

    CountingBoard& openCounting() {
        auto* b = new CountingBoard(&main);
        show(b);
        EXPECT_TRUE(waitUntil([b] { return !b->filling(); }));
        return *b;
    }

    void selectIds(std::initializer_list<const char*> idList) {
        board->list()->clearSelection();
        for (const char* id : idList)
            board->list()->selectRow(board->list()->findRow(QStringLiteral("NAME_ID"), QString::fromUtf8(id)),
                                     true);
    }

    // Marks an employee's row deleted, as another workstation would.
    static void deleteElsewhere(const std::string& id) {
        data::EMPSERVER e;
        e.SETORDER(std::string("NAME_ID"));
        ASSERT_TRUE(e.SEEK(table::Value(id)));
        ASSERT_TRUE(e.RLOCK());
        EXPECT_TRUE(e.DELETE());
        EXPECT_TRUE(e.COMMIT());
        EXPECT_TRUE(e.UNLOCK());
        EXPECT_TRUE(e.CLOSE());
    }

    static Stored stored(const std::string& id) {
        data::EMPSERVER e;
        Stored s;
        if (e.SETORDER(std::string("NAME_ID")) && e.SEEK(table::Value(id)))
            s = {e.STATUS_(),
                 trimRight(e.RETURNTIME()),
                 trimRight(e.COMMENTS()),
                 trimRight(e.CHANGED_BY()),
                 trimRight(e.UPDATED()),
                 e.RETURNDATE()};
        EXPECT_TRUE(e.CLOSE());
        return s;
    }

    static std::vector<Logged> history() {
        data::HISTORY h;
        std::vector<Logged> rows;
        h.SETORDER(0);
        for (h.GOTOP(); !h.EOF_(); tp::test::step(h))
            rows.push_back(
                {trimRight(h.NAME_ID()), h.STATUS_(), trimRight(h.RETURNTIME()), trimRight(h.COMMENTS())});
        EXPECT_TRUE(h.CLOSE());
        return rows;
    }

    static long recordOf(const char* table, const char* tag, const std::string& key) {
        data::EMPSERVER e;
        long rec = 0;
        if (std::string(table) == "EMPSERVER" && e.SETORDER(std::string(tag)) && e.SEEK(table::Value(key)))
            rec = e.RECNO();
        EXPECT_TRUE(e.CLOSE());
        return rec;
    }

    // Types the text into "Find Employee" and leaves it with the button ("Enter": the key).
    bool search(const QString& text, const char* button = "BUTTON_SEARCH") {
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Find Employee"));
            typeText(d, QStringLiteral("SLELASTNAME"), text);
            if (std::string(button) == "Enter")
                pressKey(*control(d, QStringLiteral("SLELASTNAME")), Qt::Key_Return);
            else
                click(d, QString::fromLatin1(button));
        });
        return runner.run([&] { board->MENUCOMMAND(cmd::FindEmployee); });
    }

    // The watch-list rows (owner, watched) in record order, deleted ones left out.
    static std::vector<std::pair<std::string, std::string>> watchRows() {
        data::MYFOLDER m;
        std::vector<std::pair<std::string, std::string>> rows;
        m.SETORDER(0);
        for (m.GOTOP(); !m.EOF_(); tp::test::step(m))
            rows.emplace_back(trimRight(m.NAME_ID()), trimRight(m.OTHER_ID()));
        EXPECT_TRUE(m.CLOSE());
        return rows;
    }
};

} // namespace

// ---- the batch change ---------------------------------------------------------------------------

TEST_F(BoardBatch, SignOutWritesEverySelectedRowAndItsHistoryThenRefreshesOnce) {
    CountingBoard& b = openCounting();
    const qint64 icon = main.windowIcon().cacheKey();
    selectIds({"1001", "1004", "1007"}); // the user's own row among them
    ASSERT_EQ(b.list()->selectedCount(), 3);
    b.multipleSelectionMenu()->trigger(cmd::SignOutSelected);
    EXPECT_EQ(b.refreshes, 1);
    EXPECT_EQ(b.list()->selectedCount(), 0);
    EXPECT_EQ(boxes.count(), 0u);
    for (const char* id : {"1001", "1004", "1007"}) {
        SCOPED_TRACE(id);
        const Stored s = stored(id);
        EXPECT_EQ(s.status, "B ");
        EXPECT_EQ(s.returnTime, "");
        EXPECT_EQ(s.comments, "");
        EXPECT_TRUE(s.returnDate.isEmpty());
        EXPECT_EQ(s.changedBy, "1001");
        EXPECT_EQ(s.updated.size(), 14u);
    }
    EXPECT_EQ(history(),
              (std::vector<Logged>{{"1001", "B ", "", ""}, {"1004", "B ", "", ""}, {"1007", "B ", "", ""}}));
    EXPECT_EQ(stored("1002").status, "B "); // untouched rows stay
    EXPECT_EQ(stored("1006").status, "L ");
    // The icons stay, even though the user's own row changed.
    EXPECT_EQ(main.windowIcon().cacheKey(), icon);
    EXPECT_EQ(b.MSSTATUSCODE, " ");

    // History off: the rows change, the log stays as it was.
    programOptions().HistoryLogEnabled = false;
    selectIds({"1002", "1006"});
    b.MSPOPUPMENUSIGNIN();
    EXPECT_EQ(stored("1002").status, "A ");
    EXPECT_EQ(history().size(), 3u);
}

TEST_F(BoardBatch, TwoEmployeesOfOneNameAreBothChanged) {
    CountingBoard& b = openCounting();
    selectIds({"1002", "1006"});
    EXPECT_EQ(b.list()->text(b.list()->selectedRows()[0], QStringLiteral("NAME")),
              b.list()->text(b.list()->selectedRows()[1], QStringLiteral("NAME")));
    b.MSPOPUPMENUSIGNIN();
    EXPECT_EQ(stored("1002").status, "A ");
    EXPECT_EQ(stored("1006").status, "A ");
    EXPECT_EQ(stored("1006").comments, "");
    const std::vector<Logged> log = history();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].nameId, log[1].nameId);
    EXPECT_EQ(b.refreshes, 1);
}

TEST_F(BoardBatch, LevelThreeIsRefusedEveryBatchCommand) {
    logIn("3");
    CountingBoard& b = openCounting();
    for (unsigned id : {cmd::SignInSelected, cmd::SignOutSelected, cmd::ChangeStatusOfSelected}) {
        SCOPED_TRACE(id);
        selectIds({"1002", "1004"});
        boxes.clear();
        b.multipleSelectionMenu()->trigger(id); // the dialog would block here: it must not open
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
        EXPECT_EQ(boxes.last().text, kLevel3Notice);
    }
    EXPECT_EQ(b.refreshes, 0);
    EXPECT_EQ(stored("1002").status, "B ");
    EXPECT_EQ(stored("1004").status, "C ");
    EXPECT_TRUE(history().empty());
}

TEST_F(BoardBatch, RowsLockedElsewhereOrUnloggedAreNamedInOneNotice) {
    CountingBoard& b = openCounting();
    tp::table::testing::Session other(folder.tableFile("EMPSERVER"));
    ASSERT_TRUE(other.opened());
    ASSERT_TRUE(other.yes("rlock " + std::to_string(recordOf("EMPSERVER", "NAME_ID", "1004"))));
    selectIds({"1003", "1004", "1007"});
    // And one row deleted on another workstation since the last refresh.
    deleteElsewhere("1007");
    // The other program keeps its lock past the (shortened) wait.
    tp::table::setRowLockWaitMs(100);
    b.MSPOPUPMENUSIGNOUT();
    tp::table::setRowLockWaitMs(0);
    other.finish();
    EXPECT_EQ(stored("1003").status, "B ");
    EXPECT_EQ(stored("1004").status, "C ");
    EXPECT_EQ(stored("1004").comments, "Room 4");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
    // The locked row under the table and its holder, as every box names them; the deleted one
    // under what happened to it.
    const QString text = boxes.last().text;
    const QString locked =
        board::batchLockedText({data::WriteCause::InUse, folder.tableFile("EMPSERVER"), {}});
    EXPECT_TRUE(tp::test::namesHeldLock(text, locked, folder.tableFile("EMPSERVER")));
    EXPECT_TRUE(text.startsWith(locked + QStringLiteral("\n    Dee Dunn\n\n") + board::batchGoneText() +
                                QStringLiteral("\n    Ian Irwin")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Cal Cole")));
    EXPECT_EQ(history(), (std::vector<Logged>{{"1003", "B ", "", ""}}));
    EXPECT_EQ(b.refreshes, 1);

    // A log that cannot take the row: the status changes and the employee is named.
    data::HISTORY log;
    ASSERT_TRUE(log.FLOCK());
    boxes.clear();
    selectIds({"1004"});
    b.MSPOPUPMENUSIGNIN();
    EXPECT_TRUE(log.CLOSE());
    EXPECT_EQ(stored("1004").status, "A ");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("history log entry could not be written")));
    EXPECT_TRUE(tp::test::namesHeldLock(boxes.last().text, folder.tableFile("HISTORY")));
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Dee Dunn")));
    EXPECT_EQ(history().size(), 1u);
}

// Rows the table refuses to write (every write failing, as on a full disk): none is reported as
// changed, no history row is written, and one error box names them under the cause. (With the
// index held by another program the rows cannot even be found by id: they are named among those
// that could not be changed, as a row locked elsewhere is.)
TEST_F(BoardBatch, RowsTheTableRefusesAreNamedUnderTheCauseAndNotLogged) {
    using tp::test::WriteFault;
    CountingBoard& b = openCounting();
    const std::string path = folder.tableFile("EMPSERVER");
    for (const WriteFault fault : {WriteFault::WritesFail}) {
        selectIds({"1003", "1004"});
        boxes.clear();
        {
            tp::test::WriteFaultOn on(fault, path);
            b.MSPOPUPMENUSIGNOUT();
        }
        EXPECT_EQ(stored("1003").status, "  ");
        EXPECT_EQ(stored("1004").status, "C ");
        EXPECT_EQ(stored("1004").comments, "Room 4");
        EXPECT_TRUE(history().empty());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, MessageKind::Error);
        data::WriteFailure failure{tp::test::causeOf(fault), path, {}};
        EXPECT_TRUE(boxes.last().text.startsWith(board::batchNotSavedText(failure)))
            << boxes.last().text.toStdString();
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Cal Cole")));
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Dee Dunn")));
    }
}

// Another program renumbers employees after the board listed them: Cal's id goes to Eve. The
// quick change reaches neither; Cal is named as not changed.
TEST_F(BoardBatch, AnIdGivenToSomeoneElseSinceTheListWasBuiltChangesNobody) {
    CountingBoard& b = openCounting();
    selectIds({"1003", "1004"});
    const long cal = recordOf("EMPSERVER", "NAME_ID", "1003");
    const long eve = recordOf("EMPSERVER", "NAME_ID", "1005");
    tp::test::changeElsewhere<data::EMPSERVER>(cal,
                                               [](data::EMPSERVER& e) { e.NAME_ID(std::string("1103")); });
    tp::test::changeElsewhere<data::EMPSERVER>(eve,
                                               [](data::EMPSERVER& e) { e.NAME_ID(std::string("1003")); });
    b.multipleSelectionMenu()->trigger(cmd::SignOutSelected);
    EXPECT_EQ(stored("1003").status, "ZZ") << "Eve's row, now at Cal's old id";
    EXPECT_EQ(stored("1103").status, "  ");
    EXPECT_EQ(stored("1004").status, "B ");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Cal Cole")));
    EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("Dee Dunn")));
    EXPECT_EQ(history(), (std::vector<Logged>{{"1004", "B ", "", ""}}));
}

// Another program swaps the ids of Dee and Eve after the board listed them. Each way of acting on
// the one picked row (a double click, Change Status, a phone message, the messages) finds the
// row of Dee's id holding Eve: it says so, opens nothing, writes nothing and reads the list
// again; picked again from the list as read then, Dee is the one the dialog opens on and writes.
TEST_F(BoardBatch, AnActionOnAPickedRowWhoseIdNowNamesSomeoneElseSaysSoAndReadsTheListAgain) {
    tp::board::registerSignInWindows();
    CountingBoard& b = openCounting();
    const long dee = recordOf("EMPSERVER", "NAME_ID", "1004");
    const long eve = recordOf("EMPSERVER", "NAME_ID", "1005");
    const auto setId = [](long recno, const char* id) {
        tp::test::changeElsewhere<data::EMPSERVER>(recno,
                                                   [id](data::EMPSERVER& e) { e.NAME_ID(std::string(id)); });
    };
    struct Case {
        const char* what;
        std::function<void(int row)> act;
    };
    const std::vector<Case> cases = {
        {"double click",
         [&](int row) {
             emit b.list()->rowDoubleClicked(row);
             QApplication::processEvents();
         }},
        {"Change Status", [&](int) { b.EMPLOYEECHANGESTATUS(); }},
        {"phone message", [&](int) { b.PHONEMESSAGE(); }},
        {"messages", [&](int) { b.VIEWMESSAGES(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.REFRESH();
        ASSERT_TRUE(waitUntil([&b] { return !b.filling(); }));
        const int row = selectId("1004");
        ASSERT_EQ(b.list()->text(row, QStringLiteral("NAME")), QStringLiteral("Dee Dunn"));
        setId(dee, "1005");
        setId(eve, "1004");
        boxes.clear();
        main.messagesOf.clear();
        const int refreshes = b.refreshes;
        DialogRunner none;
        EXPECT_FALSE(none.run([&] { c.act(row); }, 500)) << "a dialog opened on Eve";
        EXPECT_TRUE(waitUntil([&] { return boxes.count() > 0 && !b.signInOpening(); }));
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, tp::pickedRowText(tp::PickedRow::SomeoneElse));
        EXPECT_EQ(b.refreshes, refreshes + 1);
        EXPECT_TRUE(main.messagesOf.empty());
        EXPECT_EQ(stored("1004").status, "ZZ");
        EXPECT_EQ(stored("1005").status, "C ");
        EXPECT_TRUE(history().empty());
        setId(dee, "1004");
        setId(eve, "1005");
    }

    // As the list is read again after the swap, Dee is found at her new id and changed there.
    setId(dee, "1005");
    setId(eve, "1004");
    b.REFRESH();
    ASSERT_TRUE(waitUntil([&b] { return !b.filling(); }));
    const int row = selectId("1005");
    ASSERT_EQ(b.list()->text(row, QStringLiteral("NAME")), QStringLiteral("Dee Dunn"));
    boxes.clear();
    DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(textOf(d, QStringLiteral("MUSER")), QStringLiteral("Dee Dunn"));
        choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Lunch"));
        click(d, QStringLiteral("BUTTON_OK"));
    });
    ASSERT_TRUE(runner.run([&] {
        emit b.list()->rowDoubleClicked(row);
        QApplication::processEvents();
    })) << runner.error().toStdString();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(stored("1005").status, "L ");
    EXPECT_EQ(stored("1004").status, "ZZ");
}

TEST_F(BoardBatch, TheDialogsChoiceGoesToTheRowsSelectedWhenItOpenedDespiteATimerTick) {
    programOptions().TimeFormat = "AMPM";
    CountingBoard& b = openCounting();
    selectIds({"1003", "1004"});
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Change Status for Selected Employees"));
        EXPECT_EQ(textOf(d, QStringLiteral("MUSER")), QStringLiteral("Selected Employees"));
        EXPECT_EQ(b.MSSTATUSCODE, " ");
        b.REFRESH(); // the board's timer, ticking inside the dialog's loop
        EXPECT_EQ(b.list()->selectedCount(), 0);
        choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Lunch"));
        choose(d, QStringLiteral("LBHOUR"), QStringLiteral("12"));
        choose(d, QStringLiteral("LBMIN"), QStringLiteral("30"));
        choose(d, QStringLiteral("LBAMPM"), QStringLiteral("PM"));
        // Nothing is checked: a return date of an earlier year goes through.
        d.findChild<tp::window::DatePicker*>(QStringLiteral("MDATE"))->setValue(Date::fromYmd(2025, 12, 31));
        typeText(d, QStringLiteral("MCOMMENTS"), QStringLiteral("  Canteen  "));
        click(d, QStringLiteral("BUTTON_OK"));
    });
    ASSERT_TRUE(runner.run([&] { b.multipleSelectionMenu()->trigger(cmd::ChangeStatusOfSelected); }))
        << runner.error().toStdString();
    EXPECT_TRUE(runner.closedBySteps());
    for (const char* id : {"1003", "1004"}) {
        SCOPED_TRACE(id);
        const Stored s = stored(id);
        EXPECT_EQ(s.status, "L ");
        EXPECT_EQ(s.returnTime, "12:30");
        EXPECT_EQ(s.returnDate, Date::fromYmd(2025, 12, 31));
        EXPECT_EQ(s.comments, "Canteen");
    }
    EXPECT_EQ(history().size(), 2u);
    EXPECT_EQ(b.refreshes, 2); // the tick's and the batch's own
    EXPECT_EQ(b.MSSTATUSCODE, " ");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(BoardBatch, CancelOrNoStatusChangesNobodyAndDoesNotRefresh) {
    CountingBoard& b = openCounting();
    for (const char* button : {"BUTTON_CANCEL", "BUTTON_OK"}) {
        SCOPED_TRACE(button);
        selectIds({"1003", "1004"});
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            choose(d, QStringLiteral("LBHOUR"), QStringLiteral("9 "));
            click(d, QString::fromLatin1(button));
        });
        ASSERT_TRUE(runner.run([&] { b.MSPOPUPCHANGESTATUSWINDOW(); })) << runner.error().toStdString();
        EXPECT_TRUE(runner.closedBySteps());
    }
    EXPECT_EQ(b.refreshes, 0);
    EXPECT_EQ(stored("1004").status, "C ");
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(boxes.count(), 0u);

    // In: no return time and no date, whatever the boxes show.
    selectIds({"1004"});
    DialogRunner in;
    in.then([&](QDialog& d) {
        choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("In"));
        choose(d, QStringLiteral("LBHOUR"), QStringLiteral("10"));
        choose(d, QStringLiteral("LBMIN"), QStringLiteral("15"));
        click(d, QStringLiteral("BUTTON_OK"));
    });
    ASSERT_TRUE(in.run([&] { b.MSPOPUPCHANGESTATUSWINDOW(); }));
    EXPECT_EQ(stored("1004").status, "A ");
    EXPECT_EQ(stored("1004").returnTime, "");
    EXPECT_TRUE(stored("1004").returnDate.isEmpty());
}

TEST_F(BoardBatch, ASelectedRowPutsItsSummaryInTheStatusBar) {
    open();
    selectId("1002");
    EXPECT_EQ(main.permanentText(), QStringLiteral("Bob Baker: Out 14:30 Tomorrow At the bank"));
}

// ---- the watch list -----------------------------------------------------------------------------

TEST_F(BoardBatch, AddingThroughTheDialogStoresARowAndShowsTheWatchList) {
    EMPEXPLORER& b = open();
    DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Add Employees to your MyFolder "));
        auto* employees = d.findChild<QComboBox*>(QStringLiteral("CBEMPLOYEES"));
        ASSERT_NE(employees, nullptr);
        EXPECT_EQ(employees->currentIndex(), -1);
        EXPECT_EQ(employees->count(), 7);
        EXPECT_EQ(employees->itemText(0), QStringLiteral("Ann Able"));
        choose(d, QStringLiteral("CBEMPLOYEES"), QStringLiteral("Dee Dunn"));
        click(d, QStringLiteral("BUTTON_ADD"));
    });
    ASSERT_TRUE(runner.run([&] { b.treeMenu()->trigger(cmd::WatchListAdd); }))
        << runner.error().toStdString();
    EXPECT_EQ(watchRows().back(), (std::pair<std::string, std::string>{"1001", "1004"}));
    EXPECT_EQ(b.tree()->selectedName(), QStringLiteral("MYFOLDER_ROOT"));
    EXPECT_TRUE(b.tree()->isExpanded(QStringLiteral("MYFOLDER_ROOT")));
    EXPECT_EQ(b.tree()->childNames(QStringLiteral("MYFOLDER_ROOT")),
              (std::vector<QString>{QStringLiteral("Myfoldertree_1002"), QStringLiteral("Myfoldertree_1004"),
                                    QStringLiteral("Myfoldertree_1006")}));
    EXPECT_EQ(b.CURRENTVIEW(), EMPEXPLORER::View::MyFolder);
    EXPECT_EQ(ids().size(), 3u);

    // Cancel, or Add with nobody chosen: no row.
    const size_t before = watchRows().size();
    for (const char* button : {"BUTTON_CANCEL", "BUTTON_ADD"}) {
        DialogRunner none;
        none.then([&](QDialog& d) { click(d, QString::fromLatin1(button)); });
        ASSERT_TRUE(none.run([&] { b.MYFOLDER_ADDEMPLOYEEWINDOW(); }));
    }
    EXPECT_EQ(watchRows().size(), before);

    // Twice the same employee: two rows, and one watch-list node still.
    b.MYFOLDER_ADDEMPLOYEE("1004");
    EXPECT_EQ(watchRows().size(), before + 1);
    int roots = 0;
    for (const QString& n : b.tree()->childNames(QStringLiteral("ALL_ROOT")))
        roots += n == QStringLiteral("MYFOLDER_ROOT");
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(boxes.count(), 0u);
}

// The employee picked in the add dialog is added only while the id the list gave is still theirs:
// another program gave Dee's id to Eve, or deleted Dee, while the dialog was open. The board says
// so and writes nothing, and the dialog stays with its list read again, to pick from.
TEST_F(BoardBatch, AnEmployeeRenumberedOrDeletedWhileTheAddDialogIsOpenIsNotAdded) {
    const long dee = recordOf("EMPSERVER", "NAME_ID", "1004");
    const long eve = recordOf("EMPSERVER", "NAME_ID", "1005");
    const auto change = tp::test::changeFieldElsewhere<data::EMPSERVER>;
    struct Case {
        const char* what;
        std::function<void()> elsewhere, undo;
        QString says;
        std::vector<QString> listedAfter; // of Dee's and Eve's names, as the dialog lists them again
    };
    const std::vector<Case> cases = {
        {"her id given to Eve",
         [&] {
             change(dee, "NAME_ID", "1104");
             change(eve, "NAME_ID", "1004");
         },
         [&] {
             change(eve, "NAME_ID", "1005");
             change(dee, "NAME_ID", "1004");
         },
         pickedRowText(PickedRow::SomeoneElse),
         {QStringLiteral("Dee Dunn"), QStringLiteral("Eve Evans")}},
        {"deleted",
         [&] {
             tp::test::changeElsewhere<data::EMPSERVER>(dee,
                                                        [](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
         },
         [&] {
             tp::test::changeElsewhere<data::EMPSERVER>(
                 dee, [](data::EMPSERVER& e) { EXPECT_TRUE(e.table().recall()); });
         },
         pickedRowText(PickedRow::Gone),
         {QStringLiteral("Eve Evans")}},
    };
    EMPEXPLORER& b = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = watchRows();
        boxes.clear();
        std::vector<QString> listed;
        bool stayed = false;
        DialogRunner runner;
        runner.then([&](QDialog& d) {
            choose(d, QStringLiteral("CBEMPLOYEES"), QStringLiteral("Dee Dunn"));
            c.elsewhere();
            click(d, QStringLiteral("BUTTON_ADD"));
            auto& dialog = dynamic_cast<board::MYFOLDERWINDOW&>(d);
            stayed = !dialog.isClosed();
            EXPECT_TRUE(waitUntil([&] { return !dialog.filling(); }));
            for (const QString& name : tp::test::comboTexts(*dialog.CBEMPLOYEES()))
                if (name.startsWith(QStringLiteral("Dee")) || name.startsWith(QStringLiteral("Eve")))
                    listed.push_back(name.trimmed());
            click(d, QStringLiteral("BUTTON_CANCEL"));
        });
        ASSERT_TRUE(runner.run([&] { b.MYFOLDER_ADDEMPLOYEEWINDOW(); })) << runner.error().toStdString();
        c.undo();
        EXPECT_EQ(watchRows(), before) << "the picked id written for whoever holds it now";
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, c.says);
        EXPECT_TRUE(stayed) << "the dialog closed as though the employee were added";
        EXPECT_EQ(listed, c.listedAfter);
    }
}

// On a slow file server the add dialog opens before its list is whole and fills it in steps,
// in the order of names, nobody chosen; closing it stops the reading.
TEST_F(BoardBatch, OnASlowFileServerTheAddDialogFillsItsListInStepsAndClosingStopsIt) {
    const auto zed = [](int n) { return QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0')); };
    std::vector<Row> many;
    for (int i = 0; i < 300; ++i) {
        const int n = (i * 7) % 300;
        many.push_back({{"NAME_ID", std::to_string(3000 + n)}, {"NAME", zed(n).toStdString()}});
    }
    folder.addRows("EMPSERVER", many);
    const int all = 7 + 300;          // the fixture's seven and these
    report::setSliceMilliseconds(-1); // the program's slice
    {
        tp::test::SlowFileServer server(20);
        board::MYFOLDERWINDOW w(nullptr);
        EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
        EXPECT_TRUE(w.filling());
        EXPECT_LT(w.CBEMPLOYEES()->count(), all);
        w.show();
        ASSERT_TRUE(waitUntil([&] { return !w.filling(); }, 60000));
        EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
        ASSERT_EQ(w.CBEMPLOYEES()->count(), all);
        EXPECT_EQ(w.CBEMPLOYEES()->currentIndex(), -1);
        EXPECT_EQ(w.CBEMPLOYEES()->itemText(0), QStringLiteral("Ann Able"));
        for (int n = 0; n < 300; ++n)
            EXPECT_EQ(w.CBEMPLOYEES()->itemText(all - 300 + n), zed(n));
    }
    tp::test::SlowFileServer server(20);
    board::MYFOLDERWINDOW w(nullptr);
    w.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(w.filling());
    w.close();
    EXPECT_FALSE(w.filling());
    const long calls = server.calls();
    const int read = w.CBEMPLOYEES()->count();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.calls(), calls);
    EXPECT_EQ(w.CBEMPLOYEES()->count(), read);
}

TEST_F(BoardBatch, DeletingNeedsAWatchedEmployeeAndATakenLock) {
    EMPEXPLORER& b = open();
    for (const char* node : {"MYFOLDER_ROOT", "DeptTree_1", "ALL_ROOT"}) {
        SCOPED_TRACE(node);
        b.tree()->select(QString::fromLatin1(node));
        boxes.clear();
        b.treeMenu()->trigger(cmd::WatchListDelete);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text,
                  QStringLiteral("Please select an Employee in MyFolder before attempting to "
                                 "delete an employee from you list."));
    }
    EXPECT_EQ(watchRows().size(), 4u);

    // Another workstation holds the row: it stays, and the user is told.
    boxes.clear();
    {
        tp::table::testing::Session other(folder.tableFile("MYFOLDER"));
        ASSERT_TRUE(other.opened());
        ASSERT_TRUE(other.yes("rlock 3")); // 1001 watching 1002
        b.tree()->select(QStringLiteral("Myfoldertree_1002"));
        b.MYFOLDER_DELETEEMPLOYEE();
        other.finish();
    }
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(namesHeldLock(boxes.last().text, kLockedNotice, folder.tableFile("MYFOLDER")));
    EXPECT_EQ(watchRows().size(), 4u);
    EXPECT_TRUE(b.tree()->contains(QStringLiteral("Myfoldertree_1002")));

    boxes.clear();
    b.tree()->select(QStringLiteral("Myfoldertree_1002"));
    b.MYFOLDER_DELETEEMPLOYEE();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(watchRows(), (std::vector<std::pair<std::string, std::string>>{
                               {"1001", "1006"}, {"1001", "9999"}, {"1002", "1003"}}));
    EXPECT_FALSE(b.tree()->contains(QStringLiteral("Myfoldertree_1002")));
    EXPECT_EQ(b.tree()->selectedName(), QStringLiteral("MYFOLDER_ROOT"));
    EXPECT_EQ(ids(), std::vector<QString>{QStringLiteral("1006")});
}

TEST_F(BoardBatch, ARefusedAppendIsTold) {
    EMPEXPLORER& b = open();
    data::MYFOLDER other; // another opening holds the whole table
    ASSERT_TRUE(other.FLOCK());
    b.MYFOLDER_ADDEMPLOYEE("1004");
    EXPECT_TRUE(other.CLOSE());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(namesHeldLock(boxes.last().text, kLockedNotice, folder.tableFile("MYFOLDER")));
    EXPECT_EQ(watchRows().size(), 4u);
}

// The watch list is the signed-in user's own: after another program renumbered or renamed them,
// it is written under the id they are found again by, and not at all when they cannot be told
// apart (it never adds to or deletes from the list of whoever holds their old id now).
TEST_F(BoardBatch, TheWatchListIsWrittenOnlyUnderTheUsersIdAsItIsNow) {
    const long ann = recordOf("EMPSERVER", "NAME_ID", "1001");
    const long cal = recordOf("EMPSERVER", "NAME_ID", "1003");
    const auto change = tp::test::changeFieldElsewhere<data::EMPSERVER>;
    struct Case {
        const char* what;
        std::function<void()> elsewhere;
        const char* writtenAs; // empty: nothing written
    };
    const std::vector<Case> cases = {
        {"her id given to Cal, she alone has her name and password",
         [&] {
             change(ann, "NAME_ID", "1009");
             change(cal, "NAME_ID", "1001");
         },
         "1009"},
        {"her row renamed", [&] { change(ann, "NAME", "Ann Other"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logIn("1");
        EMPEXPLORER& b = open();
        const auto before = watchRows();
        c.elsewhere();
        boxes.clear();
        b.MYFOLDER_ADDEMPLOYEE("1004");
        const bool written = std::string(c.writtenAs).size() > 0;
        if (written) {
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_EQ(watchRows().back(), (std::pair<std::string, std::string>{c.writtenAs, "1004"}));
            EXPECT_EQ(trim(tp::test::SessionAccess::nameId()), c.writtenAs);
            // The rebuilt list is hers under the new id: deleting from it takes her row away.
            b.tree()->select(QStringLiteral("Myfoldertree_1004"));
            b.MYFOLDER_DELETEEMPLOYEE();
            EXPECT_EQ(boxes.count(), 0u);
        } else {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, ownRowLostText());
            // The list as read before: a delete from it is refused the same way.
            b.tree()->select(QStringLiteral("Myfoldertree_1002"));
            b.MYFOLDER_DELETEEMPLOYEE();
            ASSERT_EQ(boxes.count(), 2u);
            EXPECT_EQ(boxes.last().text, ownRowLostText());
        }
        EXPECT_EQ(watchRows(), before);
        // Put back for the next case.
        delete board.data();
        if (written) {
            change(cal, "NAME_ID", "1003");
            change(ann, "NAME_ID", "1001");
        } else {
            change(ann, "NAME", "Ann Able");
        }
    }
}

// ---- the employee search ------------------------------------------------------------------------

TEST_F(BoardBatch, SearchListsNamesBeginningWithTheTextInAnyCaseUntilTheNextRefresh) {
    folder.addRows("EMPSERVER", {{{"NAME_ID", "1008"}, {"NAME", "smythe Ann"}, {"DEPT", "2"}},
                                 {{"NAME_ID", "1009"}, {"NAME", "Smith Sam"}, {"DEPT", "2"}},
                                 {{"NAME_ID", "1010"}, {"NAME", "Asmith Al"}, {"DEPT", "2"}},
                                 {{"NAME_ID", "1011"}, {"NAME", "SMALL Sue"}, {"DEPT", "1"}}});
    EMPEXPLORER& b = open();
    b.tree()->select(QStringLiteral("DeptTree_1"));
    ASSERT_EQ(b.CURRENTVIEW(), EMPEXPLORER::View::Department);
    // Cancel leaves the list and the view.
    const std::vector<QString> department = names();
    ASSERT_TRUE(search(QStringLiteral("sm"), "BUTTON_CANCEL"));
    EXPECT_EQ(names(), department);
    EXPECT_EQ(b.CURRENTVIEW(), EMPEXPLORER::View::Department);

    ASSERT_TRUE(search(QStringLiteral("  sm "), "Enter")); // Enter presses "Search"
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("SMALL Sue"), QStringLiteral("Smith Sam"),
                                             QStringLiteral("smythe Ann")}));
    EXPECT_EQ(b.CURRENTVIEW(), EMPEXPLORER::View::All);
    EXPECT_EQ(b.tree()->selectedName(), QStringLiteral("DeptTree_1"));

    ASSERT_TRUE(search(QStringLiteral("zz"), "BUTTON_SEARCH"));
    EXPECT_TRUE(names().empty());

    // The next refresh lists every employee again.
    b.REFRESH();
    EXPECT_EQ(names().size(), 11u);
    EXPECT_EQ(boxes.count(), 0u);
}

// The search finds names as the lists sort them: case and accents aside.
TEST_F(BoardBatch, SearchFindsANameWhateverItsAccents) {
    folder.addRows("EMPSERVER", {{{"NAME_ID", "1008"}, {"NAME", fromUtf8("Émile Dupont", CodePage::CP437)}},
                                 {{"NAME_ID", "1009"}, {"NAME", "emily Eck"}},
                                 {{"NAME_ID", "1010"}, {"NAME", "Emma Ede"}},
                                 {{"NAME_ID", "1011"}, {"NAME", fromUtf8("Zoë Émery", CodePage::CP437)}}});
    open();
    const std::vector<QString> emi = {QStringLiteral("Émile Dupont"), QStringLiteral("emily Eck")};
    for (const char* text : {"emi", "EMI", "Émi", "émI"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(search(QString::fromUtf8(text)));
        EXPECT_EQ(names(), emi);
    }
    ASSERT_TRUE(search(QStringLiteral("zoe")));
    EXPECT_EQ(names(), std::vector<QString>{QStringLiteral("Zoë Émery")});
}

// ---- the status bar after a change -------------------------------------------------------------

// Each change made from the board lists its view anew: the status bar then says when, and counts
// the rows listed, also after another workstation has removed an employee.
TEST_F(BoardBatch, AfterEachChangeTheStatusBarHasTheTimeAndTheCountOfTheRowsListed) {
    tp::board::registerSignInWindows();
    EMPEXPLORER& b = open();
    b.tree()->select(QStringLiteral("DeptTree_1"));
    ASSERT_EQ(main.statusText(), QStringLiteral("Employees in department Sales:    3"));
    deleteElsewhere("1003");
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* message;
        size_t rows;
    };
    const std::vector<Case> cases = {
        {"batch sign out",
         [&] {
             selectIds({"1001", "1007"});
             b.multipleSelectionMenu()->trigger(cmd::SignOutSelected);
         },
         "Employees in department Sales:    2", 2},
        {"status change through the dialog",
         [&] {
             selectId("1007");
             DialogRunner runner;
             runner.then([](QDialog& d) {
                 choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("In"));
                 click(d, QStringLiteral("BUTTON_OK"));
             });
             EXPECT_TRUE(runner.run([&] { b.EMPLOYEECHANGESTATUS(); })) << runner.error().toStdString();
         },
         "Employees in department Sales:    2", 2},
        // A search's narrowed list gives way to every employee.
        {"Refresh Now after a search",
         [&] {
             b.DELETELISTVIEWITEMS();
             b.BUILDLISTVIEWITEMS("Ian");
             b.MENUCOMMAND(cmd::RefreshNow);
         },
         "Total Employee count:    6", 6},
        {"an employee added to the watch list", [&] { b.MYFOLDER_ADDEMPLOYEE("1004"); }, "", 3},
    };
    int minute = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int m = minute++;
        setClockOverride([m] { return DateTime{Date::fromYmd(2026, 3, 14), 13, m, 0}; });
        c.change();
        EXPECT_EQ(main.permanentText(), QStringLiteral("Last Refresh was at 13:%1:00").arg(m));
        EXPECT_EQ(main.statusText(), QString::fromUtf8(c.message));
        EXPECT_EQ(ids().size(), c.rows);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// ---- the single change from the board, through the registered dialog -----------------------------

TEST_F(BoardBatch, ChangeEmployeeStatusOpensTheDialogOnTheSelectedEmployee) {
    tp::board::registerSignInWindows();
    CountingBoard& b = openCounting();
    selectId("1004");
    DialogRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(textOf(d, QStringLiteral("MUSER")), QStringLiteral("Dee Dunn"));
        choose(d, QStringLiteral("COMBOBOXSTATUS"), QStringLiteral("Out"));
        click(d, QStringLiteral("BUTTON_OK"));
    });
    ASSERT_TRUE(runner.run([&] { b.EMPLOYEECHANGESTATUS(); })) << runner.error().toStdString();
    EXPECT_EQ(stored("1004").status, "B ");
    EXPECT_EQ(stored("1001").status, "A ");
    EXPECT_EQ(b.refreshes, 1);
}

TEST_F(BoardBatch, ADoubleClickOnAnEmployeeDeletedElsewhereSaysSoAndOpensNoDialog) {
    tp::board::registerSignInWindows();
    CountingBoard& b = openCounting();
    const int row = selectId("1004");
    deleteElsewhere("1004");
    DialogRunner runner;
    EXPECT_FALSE(runner.run(
        [&] {
            emit b.list()->rowDoubleClicked(row);
            QApplication::processEvents();
        },
        500))
        << "an empty dialog opened";
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
    EXPECT_EQ(boxes.last().text, tp::board::SIGNINFORM::employeeGoneText());
    // The board drops the row of the employee who is gone.
    EXPECT_EQ(b.refreshes, 1);
    EXPECT_EQ(b.list()->findRow(QStringLiteral("NAME_ID"), QStringLiteral("1004")), -1);
    EXPECT_TRUE(history().empty());
}
