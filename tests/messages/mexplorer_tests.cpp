// The message explorer: folders, reading, deleting, the refresh and who may open it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include "data/grants.h"
#include "frame/windowmakers.h"
#include "messages/messageform.h"
#include "messages/mexplorer.h"
#include "messages/windows.h"
#include "platform/table/file.h"
#include "resources/menus/ids.h"
#include "tests/admin/wholelists.h"
#include "tests/messages/messagesfixture.h"
#include "tests/support/viewreaders.h"
#include "tests/support/walk.h"
#include "tests/support/writefaults.h"

using namespace tp;
using namespace tp::test;
using tp::messages::MEXPLORER;
using tp::window::MessageKind;

namespace {

const QString LockRefused =
    QStringLiteral("Unable to lock record to update changes. Please try again later.");
const QString NoAccess = QStringLiteral("You don't have access to read this employee's phone messages.");

class ExplorerTest : public MessagesTest {
protected:
    // The explorer's tables and lists are read in steps; these tests want them whole at once.
    tp::test::WholeListsAtOnce wholeLists;

    void SetUp() override {
        MessagesTest::SetUp();
        messages::registerWindows();
        messages::MessageSortToggles() = {false, true, true, true};
    }
    void TearDown() override {
        for (QPointer<MEXPLORER>& e : opened)
            delete e.data();
        MessagesTest::TearDown();
    }

    // Opens the explorer as the main window's commands do; null when nothing opened.
    // The viewer is the user logged in.
    MEXPLORER* open(const std::string& employeeId = {}) {
        WindowRequest request;
        request.owner = &mainWindow;
        request.employeeId = employeeId;
        QWidget* w = (*findWindowMaker("MEXPLORER"))(request);
        auto* explorer = dynamic_cast<MEXPLORER*>(w);
        if (w) {
            EXPECT_NE(explorer, nullptr);
        }
        if (explorer) opened.emplace_back(explorer);
        // Its tables open and its list is read from the event loop.
        if (explorer) {
            EXPECT_TRUE(tp::test::waitUntil([explorer] { return !explorer->filling(); }));
        }
        return explorer;
    }

    static std::vector<std::string> callers(const MEXPLORER& e) {
        std::vector<std::string> out;
        for (const QString& s : listColumn(*e.list(), QStringLiteral("FROM")))
            out.push_back(s.trimmed().toStdString());
        return out;
    }
    static std::vector<QString> folders(const MEXPLORER& e) {
        std::vector<QString> out;
        for (const TreeItemInfo& item : treeItems(*e.tree()))
            out.push_back(item.text);
        return out;
    }
    static void selectCaller(MEXPLORER& e, const std::string& caller) {
        const auto rows = callers(e);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == caller) return e.list()->selectRow(static_cast<int>(i));
        ADD_FAILURE() << "no row for " << caller;
    }

    // A message appended through a table object of its own, as another workstation would.
    static void storeElsewhere(const Row& row) {
        data::MESSAGESERVER m;
        ASSERT_TRUE(m.APPEND());
        for (const auto& [field, value] : row)
            m.FIELDPUT(field, value);
        EXPECT_TRUE(m.UNLOCK());
        EXPECT_TRUE(m.COMMIT());
        EXPECT_TRUE(m.CLOSE());
    }

    QWidget mainWindow;
    std::vector<QPointer<MEXPLORER>> opened;
};

} // namespace

TEST_F(ExplorerTest, OwnMessagesShowBothFoldersInDateOrder) {
    folder.addRows("MESSAGESERVER", {message("1001", "Later", false, Date::fromYmd(2026, 3, 5)),
                                     message("1002", "Not mine", false),
                                     message("1001", "Earlier", false, Date::fromYmd(2026, 3, 1)),
                                     message("1001", "Same day second", false, Date::fromYmd(2026, 3, 5)),
                                     message("1001", "Read one", true)});
    folder.addRow("MESSAGESERVER", message("1001", "Deleted", false), /*deleted=*/true);
    loginSession().SecurityLevel = "3";
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Messages"));
    EXPECT_EQ(folders(*e), (std::vector<QString>{"Ann Taker", "New Messages", "Saved Messages"}));
    EXPECT_EQ(e->tree()->selectedName(), QStringLiteral("UNREAD_ROOT"));
    EXPECT_EQ(e->CURRENTVIEW(), "UNREAD");
    EXPECT_EQ(callers(*e), (std::vector<std::string>{"Earlier", "Later", "Same day second"}));
    EXPECT_EQ(listColumn(*e->list(), QStringLiteral("CALL_TIME")).front(), QStringLiteral("02:05 PM"));

    e->tree()->select(QStringLiteral("READ_ROOT"));
    EXPECT_EQ(e->CURRENTVIEW(), "READ");
    EXPECT_EQ(callers(*e), (std::vector<std::string>{"Read one"}));
    EXPECT_EQ(boxes.count(), 0u);
}

// The file server refuses each read in turn, and every one after it, while the user's own messages
// are read as the window opens, and again at a refresh: the window lists every new message, or
// an error box says why (the user's record or the messages could not be read), once. Never one
// message missing with no word.
TEST_F(ExplorerTest, AReadRefusedWhileTheOwnMessagesAreReadIsSaidNeverAMessageMissingSilently) {
    std::vector<Row> messages;
    std::vector<std::string> all;
    for (int i = 0; i < 20; ++i) {
        const std::string from = "Caller " + std::to_string(10 + i);
        messages.push_back(message("1001", from.c_str(), false, Date::fromYmd(2026, 3, 1) + i));
        all.push_back(from);
    }
    folder.addRows("MESSAGESERVER", messages);
    // Told once: one box that says why, or an opening that failed (the program's open-error
    // handler says it; the test has none).
    FailedOpenings openings;
    int said = 0;
    const auto whole = [&](MEXPLORER& e) {
        // The box for the user's row that could not be read comes in the turn after the reading.
        QCoreApplication::processEvents();
        if (callers(e) == all) {
            // A refresh whose reading of the user's row was refused keeps the list it had, and
            // says so; otherwise the list read whole says nothing.
            if (boxes.count() == 1 && boxes.last().text.startsWith(ownRowRefusedText({}))) {
                ++said;
                return false;
            }
            EXPECT_EQ(boxes.count() + openings.count(), 0)
                << (boxes.count() ? boxes.last().text.toStdString() : "");
            return true;
        }
        EXPECT_LE(boxes.count(), 1u);
        EXPECT_GE(boxes.count() + openings.count(), 1) << "messages missing with no word";
        if (boxes.count() == 1) {
            ++said;
            EXPECT_EQ(boxes.last().kind, MessageKind::Error);
            // (Where the fault fell on an opening's first row, the cause the opening leaves may
            // be another: the list says it could not be read all the same.)
            EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("could not be read")))
                << boxes.last().text.toStdString();
        }
        return false;
    };
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 1000);
        SCOPED_TRACE("opening, read " + std::to_string(n) + " refused");
        boxes.clear();
        openings.clear();
        tp::table::File::failReadsAfter(n);
        MEXPLORER* e = open();
        tp::table::File::failReadsAfter(0);
        ASSERT_NE(e, nullptr);
        const bool read = whole(*e);
        e->close();
        if (read) break;
    }
    EXPECT_GT(said, 0);
    said = 0;
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 1000);
        SCOPED_TRACE("refresh, read " + std::to_string(n) + " refused");
        boxes.clear();
        openings.clear();
        tp::table::File::failReadsAfter(n);
        e->REFRESH();
        tp::table::File::failReadsAfter(0);
        if (whole(*e)) break;
    }
    EXPECT_GT(said, 0);
}

TEST_F(ExplorerTest, AnotherEmployeesMessagesShowNewMessagesOnly) {
    folder.addRows("MESSAGESERVER",
                   {message("1002", "New for Bob", false), message("1002", "Read by Bob", true),
                    message("1999", "For nobody", false)});
    loginSession().SecurityLevel = "2";
    MEXPLORER* e = open("1002");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(folders(*e), (std::vector<QString>{"Bob Recipient", "New Messages"}));
    EXPECT_EQ(callers(*e), (std::vector<std::string>{"New for Bob"}));

    MEXPLORER* unknown = open("1999");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(folders(*unknown).front(), QStringLiteral("UNKNOWN EMPLOYEE"));
    EXPECT_EQ(callers(*unknown), (std::vector<std::string>{"For nobody"}));
}

TEST_F(ExplorerTest, TheMakerOpensAnothersMessagesOnlyForThoseWhoMayReadThem) {
    folder.addRows("MSGUSERSSERVER", {{{"NAME_ID", "1002"}, {"ACCESS_ID", "1003"}},
                                      {{"NAME_ID", "1004"}, {"ACCESS_ID", "1003"}}});
    folder.addRow("CALUSERSSERVER", {{"NAME_ID", "1001"}, {"ACCESS_ID", "1003"}});
    struct Case {
        const char* viewer;
        const char* level;
        const char* owner;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"1003", "3", "1003", true},                               // one's own, at any level
        {"1003", "3", "1002", true},                               // granted
        {"1003", "3", "1001", false},                              // a calendar grant is no message grant
        {"1002", "3", "1004", false},                              // a grant to someone else
        {"1004", "2", "1001", true},                               // any level but "3"
        {"1001", "1", "1003", true},  {"1003", "3", "100", false}, // no prefix of a granting owner's id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.viewer) + " -> " + c.owner);
        EXPECT_TRUE(logInFromRow(c.viewer, ""));
        loginSession().SecurityLevel = c.level;
        boxes.clear();
        MEXPLORER* e = open(c.owner);
        EXPECT_EQ(e != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(boxes.count(), 0u);
        } else {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().kind, MessageKind::Error);
            EXPECT_EQ(boxes.last().text, NoAccess);
        }
    }
}

TEST_F(ExplorerTest, ReadingOpensTheFormAndTheReadMessageLeavesTheNewFolder) {
    folder.addRows("MESSAGESERVER", {message("1001", "First", false), message("1001", "Second", false)});
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);

    e->MESSAGEREAD();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("You haven't selected a message to read!"));

    selectCaller(*e, "Second");
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(textOf(d, "MFROM"), QStringLiteral("Second"));
        click(d, "BUTTON_OK");
    });
    EXPECT_TRUE(runner.run([&] { e->MESSAGEREAD(); })) << runner.error().toStdString();
    EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
    EXPECT_EQ(callers(*e), (std::vector<std::string>{"First"}));
    e->tree()->select(QStringLiteral("READ_ROOT"));
    EXPECT_EQ(callers(*e), (std::vector<std::string>{"Second"}));
}

TEST_F(ExplorerTest, DeleteAsksAndRefreshesEitherWay) {
    const auto recnos =
        folder.addRows("MESSAGESERVER", {message("1001", "Keep", false), message("1001", "Drop", false)});
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    e->MESSAGEDELETE();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("You haven't selected a message to delete!"));

    for (bool yes : {false, true}) {
        boxes.clear();
        boxes.script({yes});
        selectCaller(*e, "Drop");
        e->MESSAGEDELETE();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().title, QStringLiteral("Delete Message"));
        EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to delete message?"));
        EXPECT_EQ(stored(recnos[1]).deleted, yes);
        EXPECT_EQ(e->list()->selectedCount(), 0);
    }
    EXPECT_EQ(callers(*e), (std::vector<std::string>{"Keep"}));
}

TEST_F(ExplorerTest, ARefreshWhileTheDeleteQuestionIsOpenDeletesTheMessageAskedAbout) {
    const auto recnos =
        folder.addRows("MESSAGESERVER", {message("1001", "A", false), message("1001", "B", false),
                                         message("1001", "C", false)});
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    selectCaller(*e, "B");
    boxes.script({true});
    boxes.onShow([&](const RecordedBox&) {
        // The two-minute refresh arrives while the question is up; another workstation's
        // new message comes in first so that the list really changes beneath the question.
        storeElsewhere(message("1001", "0 new", false, Date::fromYmd(2026, 1, 1)));
        e->REFRESH();
        e->list()->selectRow(0);
    });
    e->MESSAGEDELETE();
    EXPECT_TRUE(stored(recnos[1]).deleted);
    EXPECT_FALSE(stored(recnos[0]).deleted || stored(recnos[2]).deleted);
    EXPECT_EQ(callers(*e), (std::vector<std::string>{"0 new", "A", "C"}));
}

TEST_F(ExplorerTest, ADeleteWhoseLockIsRefusedSaysSoAndKeepsTheMessage) {
    const long recno = folder.addRow("MESSAGESERVER", message("1001", "Held", false));
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    data::MESSAGESERVER other; // another workstation holding the row
    other.GOTO(recno);
    ASSERT_TRUE(other.RLOCK());
    selectCaller(*e, "Held");
    boxes.script({true});
    e->MESSAGEDELETE();
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Error);
    EXPECT_TRUE(namesHeldLock(boxes.last().text, LockRefused, other.table().path()));
    EXPECT_FALSE(stored(recno).deleted);
    EXPECT_EQ(callers(*e), (std::vector<std::string>{"Held"}));
    EXPECT_TRUE(other.CLOSE());
}

TEST_F(ExplorerTest, TheTwoMinuteRefreshShowsAMessageStoredElsewhere) {
    folder.addRow("MESSAGESERVER", message("1001", "Old", false));
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    QTimer* refresh = nullptr;
    for (QTimer* t : e->findChildren<QTimer*>())
        if (t->interval() == 120000) refresh = t;
    ASSERT_NE(refresh, nullptr) << "no two-minute timer";
    ASSERT_TRUE(refresh->isActive());

    // Another workstation takes a message; the tick (made to come at once) lists it.
    storeElsewhere(message("1001", "New", false));
    EXPECT_EQ(callers(*e).size(), 1u);
    refresh->start(1);
    EXPECT_TRUE(waitUntil([&] { return callers(*e).size() == 2; }));
}

TEST_F(ExplorerTest, HeaderClicksSortAndTheTogglesAreShared) {
    auto from = [](const char* caller, const char* company, int day, const char* time) {
        Row row = message("1001", caller, false, Date::fromYmd(2026, 3, day), time);
        for (auto& [field, value] : row)
            if (field == "COMPANY") value = table::Value(std::string(company));
        return row;
    };
    // Callers and companies of either case: the order ignores it, as the program's other lists do.
    folder.addRows("MESSAGESERVER", {from("bea", "Zenith", 1, "12:30"), from("Al", "acme", 2, "13:15"),
                                     from("Cy", "bolt", 3, "09:00"), from("dee", "Delta", 4, "00:15")});
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    using V = std::vector<std::string>;
    e->LISTVIEWCOLUMNCLICK(QStringLiteral("CALL_DATE"));
    EXPECT_EQ(callers(*e), (V{"dee", "Cy", "Al", "bea"})); // newest first on the first click
    EXPECT_EQ(listColumn(*e->list(), QStringLiteral("CALL_TIME")).front(), QStringLiteral("12:15 AM"));
    e->LISTVIEWCOLUMNCLICK(QStringLiteral("CALL_TIME"));
    // By the time of day: 12:15 AM, 09:00 AM, 12:30 PM, 01:15 PM.
    EXPECT_EQ(callers(*e), (V{"dee", "Cy", "bea", "Al"}));
    e->LISTVIEWCOLUMNCLICK(QStringLiteral("CALL_TIME"));
    EXPECT_EQ(callers(*e), (V{"Al", "bea", "Cy", "dee"}));
    e->LISTVIEWCOLUMNCLICK(QStringLiteral("FROM"));
    EXPECT_EQ(callers(*e), (V{"Al", "bea", "Cy", "dee"}));
    e->LISTVIEWCOLUMNCLICK(QStringLiteral("FROM"));
    EXPECT_EQ(callers(*e), (V{"dee", "Cy", "bea", "Al"}));
    e->LISTVIEWCOLUMNCLICK(QStringLiteral("COMPANY"));
    EXPECT_EQ(callers(*e), (V{"Al", "Cy", "dee", "bea"})); // acme, bolt, Delta, Zenith
    e->LISTVIEWCOLUMNCLICK(QStringLiteral("RECNO"));
    EXPECT_EQ(callers(*e), (V{"Al", "Cy", "dee", "bea"}));

    // Another explorer's first click on "DATE" now sorts oldest first.
    MEXPLORER* second = open();
    ASSERT_NE(second, nullptr);
    second->LISTVIEWCOLUMNCLICK(QStringLiteral("CALL_DATE"));
    EXPECT_EQ(callers(*second), (V{"bea", "Al", "Cy", "dee"}));
}

TEST_F(ExplorerTest, TheExplorerOpensWhollyOnScreenWithEveryColumnAndUnpaddedCells) {
    folder.addRow("MESSAGESERVER", message("1001", "Mr Jones", false));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Owners in the middle of the screen and at its foot; shown, as the main window is, so that
    // their frame tells how large the desktop's frame round the explorer will be.
    mainWindow.show();
    for (const QPoint ownerAt : {area.center(), QPoint(area.left() + 20, area.bottom() - 40)}) {
        mainWindow.setGeometry(QRect(ownerAt, QSize(600, 400)));
        MEXPLORER* e = open();
        ASSERT_NE(e, nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(e->frameGeometry()))
            << e->frameGeometry().x() << "," << e->frameGeometry().y();
        const QTreeView* report = e->list()->reportView();
        for (const char* column : {"CALL_DATE", "CALL_TIME", "FROM", "COMPANY"}) {
            const int c = e->list()->columnIndex(QString::fromLatin1(column));
            EXPECT_LE(report->columnViewportPosition(c) + report->columnWidth(c), report->viewport()->width())
                << column << " is not wholly in view";
        }
        // The stored padding blanks are not shown: a long cell would end in "..." for them.
        const auto row = listRows(*e->list(), {QStringLiteral("FROM"), QStringLiteral("COMPANY")});
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0][0].toStdString(), "Mr Jones");
        EXPECT_EQ(row[0][1].toStdString(), "Acme");
    }
}

TEST_F(ExplorerTest, ARecordNumberAbove65535ReachesItsOwnMessage) {
    // Record 1 belongs to another employee; 65537 would wrap onto it in 16 bits.
    folder.eraseIndex("MESSAGESERVER");
    std::vector<Row> rows(65536, message("1003", "Filler", true));
    rows.front() = message("1002", "Bob's", false);
    folder.addRows("MESSAGESERVER", rows);
    const long mine = folder.addRow("MESSAGESERVER", message("1001", "Mine", false));
    ASSERT_TRUE(folder.buildTags("MESSAGESERVER"));
    ASSERT_EQ(mine, 65537);

    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(callers(*e), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(listColumn(*e->list(), QStringLiteral("RECNO")).front(), QStringLiteral("65537"));
    e->list()->selectRow(0);
    DialogRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(textOf(d, "MFROM"), QStringLiteral("Mine"));
        click(d, "BUTTON_CANCEL");
    });
    EXPECT_TRUE(runner.run([&] { e->MESSAGEREAD(); })) << runner.error().toStdString();

    e->list()->selectRow(0);
    boxes.script({true});
    e->MESSAGEDELETE();
    EXPECT_TRUE(stored(mine).deleted);
    EXPECT_FALSE(stored(1).deleted);
}

TEST_F(ExplorerTest, ToolbarCommandsAndCloseReleaseTheTable) {
    folder.addRow("MESSAGESERVER", message("1001", "Only", false));
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    // The message table, and the employee table the user's own row is checked on.
    EXPECT_EQ(tp::table::Table::openCount(), 2);
    e->command(cmd::ExplorerDelete); // delete without a selection
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("You haven't selected a message to delete!"));
    // The context menu's items run the operations of their names.
    ASSERT_NE(e->list()->contextMenu(), nullptr);
    e->list()->openContextMenu(QPoint(5, 5));
    e->list()->contextMenu()->popupMenu()->close();
    e->list()->contextMenu()->trigger(cmd::MessageRead);
    EXPECT_EQ(boxes.last().text, QStringLiteral("You haven't selected a message to read!"));
    e->list()->selectRow(0);
    boxes.script({true});
    e->list()->contextMenu()->trigger(cmd::MessageDelete);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ok to delete message?"));
    EXPECT_TRUE(stored(1).deleted);
    EXPECT_EQ(e->list()->rowCount(), 0);
    e->command(cmd::CloseWindow);
    EXPECT_EQ(tp::table::Table::openCount(), 0);
}

// The same while a Delete's question is up: the message picked from the list read under 1001 is
// Bob's by the answer, and is not deleted; the explorer says so and lists hers under 1101.
TEST_F(ExplorerTest, OwnMessageRenumberedWhileItsDeleteIsAskedIsNotDeleted) {
    tp::test::changeFieldElsewhere<data::EMPSERVER>(1, "PASSWORD", "ANN");
    const long mine = folder.addRow("MESSAGESERVER", message("1001", "Mine", false));
    folder.addRow("MESSAGESERVER", message("1101", "Under her new id", false));
    EXPECT_TRUE(logInFromRow("1001", "ANN"));
    MEXPLORER* e = open();
    ASSERT_NE(e, nullptr);
    selectCaller(*e, "Mine");
    boxes.clear();
    boxes.script({true});
    boxes.onShow([](const RecordedBox& box) {
        if (box.text != QStringLiteral("Ok to delete message?")) return;
        tp::test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", "1101");
        tp::test::changeFieldElsewhere<data::EMPSERVER>(2, "NAME_ID", "1001");
    });
    e->MESSAGEDELETE();
    boxes.onShow({});
    EXPECT_FALSE(stored(mine).deleted) << "deleted for whoever holds 1001 now";
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.last().text, ownIdChangedText());
    EXPECT_EQ(e->CURRENTEMPID(), "1101");
    EXPECT_EQ(callers(*e), std::vector<std::string>{"Under her new id"});
}

// Another program renumbers the user while their own explorer is open: Ann becomes 1101 and Bob
// is given 1001, so the list read under 1001 is no longer hers. A message picked from it is not
// opened and not marked read: the explorer says so and lists her messages under 1101. A message
// already open when it happens is not marked read at OK either.
TEST_F(ExplorerTest, OwnMessagesRenumberedWhileOpenAreNeverAnothersReadMark) {
    // Her password tells her apart from whoever holds 1001.
    tp::test::changeFieldElsewhere<data::EMPSERVER>(1, "PASSWORD", "ANN");
    const long mine = folder.addRow("MESSAGESERVER", message("1001", "Mine", false));
    folder.addRow("MESSAGESERVER", message("1101", "Under her new id", false));
    const auto renumber = [](const char* ann, const char* bob) {
        tp::test::changeFieldElsewhere<data::EMPSERVER>(1, "NAME_ID", ann);
        tp::test::changeFieldElsewhere<data::EMPSERVER>(2, "NAME_ID", bob);
    };
    struct Case {
        const char* when;
        bool formOpen; // renumbered while the message is open in the form
        QString says;
    };
    for (const Case& c : {Case{"before Read", false, ownIdChangedText()},
                          Case{"while the message is open", true, messages::MESSAGEFORM::notYoursText()}}) {
        SCOPED_TRACE(c.when);
        EXPECT_TRUE(logInFromRow("1001", "ANN"));
        MEXPLORER* e = open();
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(callers(*e), std::vector<std::string>{"Mine"});
        selectCaller(*e, "Mine");
        boxes.clear();
        if (c.formOpen) {
            DialogRunner runner;
            runner.then([&](QDialog& d) {
                renumber("1101", "1001");
                click(d, "BUTTON_OK");
            });
            EXPECT_TRUE(runner.run([&] { e->MESSAGEREAD(); })) << runner.error().toStdString();
        } else {
            renumber("1101", "1001");
            DialogRunner none;
            none.then([](QDialog& d) {
                ADD_FAILURE() << "a message was opened";
                click(d, "BUTTON_CANCEL");
            });
            EXPECT_FALSE(none.run([&] { e->MESSAGEREAD(); }, 300));
        }
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, c.says);
        EXPECT_FALSE(stored(mine).read) << "marked read for whoever holds 1001 now";
        EXPECT_EQ(e->CURRENTEMPID(), "1101");
        EXPECT_EQ(callers(*e), std::vector<std::string>{"Under her new id"});
        renumber("1001", "1002");
    }
}
