// The windows that open several tables, opened from the main window's toolbar on a slow file
// server: their tables open one a turn of the event loop and their lists fill in steps, so that
// no opening holds the program for longer than half a second, and each window ends showing
// what the tables hold. Sign In/Out, a modal dialog, opens once its tables are open: a second
// click meanwhile opens no second dialog, and a table that cannot be opened is told once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/empsetup.h"
#include "board/empexplorer.h"
#include "booking/daterange.h"
#include "booking/resourceexplorer.h"
#include "calendar/schedulerbrowser.h"
#include "data/tables.h"
#include "frame/startupcheck.h"
#include "frame/statuscodes.h"
#include "messages/mexplorer.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/window/controls.h"
#include "resources/menus/ids.h"
#include "shell/commands.h"
#include "tests/app/shellfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/slowfiles.h"
#include "tests/support/viewreaders.h"

using namespace tp;
using tp::test::Row;

namespace {

constexpr int kEmployees = 200;
constexpr int kMessages = 8;
constexpr int kEntries = 6;

class SlowWindowsTest : public tp::test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        registerSubsystemWindows();
        std::vector<Row> employees;
        for (int i = 0; i < kEmployees; ++i)
            employees.push_back({{"NAME_ID", std::to_string(2000 + i)},
                                 {"NAME", "Emp " + std::to_string(1000 + i)},
                                 {"PASSWORD", "P" + std::to_string(i)}});
        folder.addRows("EMPSERVER", employees);
        // The user's messages, and one of another employee's, appended out of date order.
        std::vector<Row> messages;
        for (int i = 0; i < kMessages; ++i)
            messages.push_back({{"ID_TO", std::string("1001")},
                                {"FROM", "Caller " + std::to_string(i)},
                                {"MSG_READ", false},
                                {"CALL_DATE", Date::fromYmd(2026, 3, 1 + (i * 3) % kMessages)},
                                {"CALL_TIME", std::string("10:00")}});
        messages.push_back({{"ID_TO", std::string("2003")}, {"FROM", std::string("Not mine")}});
        folder.addRows("MESSAGESERVER", messages);
        std::vector<Row> entries;
        for (int i = 0; i < kEntries; ++i)
            entries.push_back({{"NAME_ID", std::string("1001")},
                               {"START_DATE", Date::fromYmd(2027, 1, 10 + i)},
                               {"START_TIME", std::string("09:00")},
                               {"STATUS_", std::string("B ")},
                               {"COMMENTS", "Entry " + std::to_string(i)}});
        entries.push_back({{"NAME_ID", std::string("2004")},
                           {"START_DATE", Date::fromYmd(2027, 1, 1)},
                           {"COMMENTS", std::string("Not mine")}});
        folder.addRows("CALENDAR", entries);
        folder.addRows("RESTYPESSERVER",
                       {{{"RESTYPE_ID", std::string("2")}, {"RT_DESC", std::string("Rooms")}},
                        {{"RESTYPE_ID", std::string("1")}, {"RT_DESC", std::string("Cars")}}});
        folder.addRows("RESOURCESERVER", {{{"RES_ID", std::string("11")},
                                           {"RES_DESC", std::string("Van")},
                                           {"RESTYPE_ID", std::string("1")},
                                           {"STATUS", std::string("A")}},
                                          {{"RES_ID", std::string("12")},
                                           {"RES_DESC", std::string("Board room")},
                                           {"RESTYPE_ID", std::string("2")},
                                           {"STATUS", std::string("A")}},
                                          {{"RES_ID", std::string("13")},
                                           {"RES_DESC", std::string("Attic")},
                                           {"RESTYPE_ID", std::string("2")},
                                           {"STATUS", std::string("A")}}});
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible()) w->close();
        QApplication::processEvents();
        ShellTest::TearDown();
    }
};

struct SlowWindow {
    const char* name;
    unsigned command;
    // Whether the window is there and done reading; checked from the event loop.
    std::function<bool()> ready;
    // What it shows once done.
    std::function<void()> shows;
};

std::vector<QString> treeTexts(const window::TreeView& tree) {
    std::vector<QString> out;
    for (const tp::test::TreeItemInfo& item : tp::test::treeItems(tree))
        out.push_back(item.text);
    return out;
}

} // namespace

TEST_F(SlowWindowsTest, OnASlowFileServerNoWindowHoldsTheEventLoopWhileItOpens) {
    build();
    std::vector<QString> callers;
    for (int day = 1; day <= kMessages; ++day)
        for (int i = 0; i < kMessages; ++i)
            if (1 + (i * 3) % kMessages == day) callers.push_back(QStringLiteral("Caller %1").arg(i));
    std::vector<QString> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(QStringLiteral("Entry %1").arg(i));
    const std::vector<SlowWindow> windows = {
        {"SIGNIN", cmd::SignIn,
         [] {
             QWidget* modal = QApplication::activeModalWidget();
             return modal && modal->windowTitle() == QStringLiteral("Sign In/Out");
         },
         [] {
             EXPECT_EQ(tp::test::textOf(*QApplication::activeModalWidget(), QStringLiteral("MUSER")),
                       QStringLiteral("Ann Example"));
             EXPECT_EQ(tp::test::textOf(*QApplication::activeModalWidget(), QStringLiteral("MESSAGECOUNT")),
                       QString::number(kMessages));
         }},
        {"MESSAGES", cmd::Messages,
         [] {
             auto* e = shown<messages::MEXPLORER>();
             return e && !e->filling();
         },
         [&] {
             auto* e = shown<messages::MEXPLORER>();
             EXPECT_EQ(treeTexts(*e->tree()),
                       (std::vector<QString>{"Ann Example", "New Messages", "Saved Messages"}));
             EXPECT_EQ(tp::test::listColumn(*e->list(), QStringLiteral("FROM")), callers);
         }},
        {"SCHEDULER", cmd::Scheduler,
         [] {
             auto* b = shown<calendar::SCHEDULERBROWSER>();
             return b && !b->filling();
         },
         [&] {
             auto* b = shown<calendar::SCHEDULERBROWSER>();
             EXPECT_EQ(b->OSCHEDULERDETAIL()->TXTEMPLOYEENAME()->text(), QStringLiteral("Ann Example"));
             std::vector<QString> comments;
             for (const QString& c : tp::test::listColumn(*b->OLV(), QStringLiteral("COMMENTS")))
                 comments.push_back(c.trimmed());
             EXPECT_EQ(comments, entries);
             EXPECT_EQ(b->OLV()->nextSelected(), 0);
         }},
        {"RESOURCES", cmd::Resources,
         [] {
             auto* r = shown<booking::RESOURCEEXPLORER>();
             return r && !r->filling();
         },
         [] {
             auto* r = shown<booking::RESOURCEEXPLORER>();
             std::vector<QString> tree = treeTexts(*r->tree());
             ASSERT_EQ(tree.size(), 7u);
             EXPECT_EQ(
                 std::vector<QString>(tree.begin() + 1, tree.end()),
                 (std::vector<QString>{"Cars", "Van", "Rooms", "Attic", "Board room", "Deleted Items"}));
             EXPECT_EQ(r->CURRENTRESID(), "0");
             ASSERT_NE(r->bookings(), nullptr);
             EXPECT_TRUE(r->bookings()->isOpen());
         }},
        {"EMPSETUP", cmd::EmployeeSetup,
         [] {
             auto* s = dynamic_cast<admin::EMPSETUP*>(QApplication::activeModalWidget());
             return s && !s->filling();
         },
         [] {
             auto* s = dynamic_cast<admin::EMPSETUP*>(QApplication::activeModalWidget());
             EXPECT_EQ(s->control<window::ListBox>(QStringLiteral("LBEMP"))->count(), kEmployees + 1);
         }},
    };
    for (const SlowWindow& c : windows) {
        SCOPED_TRACE(c.name);
        long long longest = -1;
        long calls = 0;
        bool ready = false;
        {
            tp::test::SlowFileServer server(20);
            // The window is looked at from the event loop: a modal one runs its own.
            QTimer look;
            look.setInterval(0);
            QObject::connect(&look, &QTimer::timeout, [&] {
                if (ready || !c.ready()) return;
                ready = true;
                longest = server.longestStopMs();
                calls = server.calls();
                c.shows();
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            });
            look.start();
            const long before = server.calls();
            main->MENUCOMMAND(c.command);
            // A window that stays open is built and shown in a turn of its own: its first
            // opening comes in a later one.
            if (!QApplication::activeModalWidget() && !main->signInOpening() && !ready) {
                EXPECT_EQ(server.calls(), before) << "a table opened as the window was built";
            }
            EXPECT_TRUE(tp::test::waitUntil([&] { return ready; }, 60000));
        }
        EXPECT_GT(calls, 0);
        EXPECT_LE(longest, 500) << "over " << calls << " calls";
        EXPECT_EQ(boxes.count(), 0u);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible()) w->close();
        QApplication::processEvents();
    }
}

// A second click while the tables open opens no second dialog; the busy pointer shows until
// the dialog opens; once it has closed, the command opens it again.
TEST_F(SlowWindowsTest, ASecondSignInWhileItsTablesOpenOpensNoSecondDialog) {
    build();
    int made = 0;
    bool tablesOpen = false;
    ScopedWindowMaker signIn("SIGNINFORM", [&](const WindowRequest& r) -> QWidget* {
        ++made;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy pointer over the dialog";
        if (r.opened) {
            std::unique_ptr<data::EMPSERVER> employees = r.opened->take<data::EMPSERVER>("EMPSERVER");
            std::unique_ptr<data::MESSAGESERVER> messages =
                r.opened->take<data::MESSAGESERVER>("MESSAGESERVER");
            tablesOpen = employees && employees->isOpen() && messages && messages->isOpen();
        }
        return nullptr;
    });
    tp::test::SlowFileServer server(20);
    main->MENUCOMMAND(cmd::SignIn);
    EXPECT_TRUE(main->signInOpening());
    QApplication::processEvents();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    main->MENUCOMMAND(cmd::SignIn); // the second click
    QApplication::processEvents();
    main->MENUCOMMAND(cmd::SignIn); // and a third
    ASSERT_TRUE(tp::test::waitUntil([&] { return !main->signInOpening(); }, 60000));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(tablesOpen);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    main->MENUCOMMAND(cmd::SignIn);
    ASSERT_TRUE(tp::test::waitUntil([&] { return !main->signInOpening(); }, 60000));
    EXPECT_EQ(made, 2);
    EXPECT_LE(server.longestStopMs(), 500);
}

// A table that cannot be opened is told once, as the opening of the dialog's own told it, and
// the dialog opens all the same, on the employee table.
TEST_F(SlowWindowsTest, ASignInTableThatCannotBeOpenedIsToldOnceAndTheDialogOpens) {
    build();
    // The message table gone from the folder (as a user with no rights on it finds it).
    for (const auto& f : std::filesystem::directory_iterator(folder.path()))
        if (lower(f.path().filename().string()) == "messages.dbf")
            std::filesystem::rename(f.path(), folder.path() + "/elsewhere.bak");
    installOpenErrorHandler();
    QString user;
    tp::test::DialogRunner runner;
    runner.waitUntil([] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->windowTitle() == QStringLiteral("Sign In/Out");
    });
    runner.then([&](QDialog& d) { user = tp::test::textOf(d, QStringLiteral("MUSER")); });
    EXPECT_TRUE(runner.run(
        [&] {
            main->MENUCOMMAND(cmd::SignIn);
            tp::test::waitUntil([&] { return !main->signInOpening(); }, 60000);
        },
        60000));
    removeOpenErrorHandler();
    EXPECT_EQ(user, QStringLiteral("Ann Example"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("could not be opened")));
}

// Every other way to Sign In/Out opens its tables in steps as the toolbar's does: the status
// board's Change Status, a double click on its row and its Alt+S, and the exit question's
// "Change my status". Each opens one dialog on the employee asked for, a second request while
// the tables open does nothing, and after "Change my status" the program still closes.
TEST_F(SlowWindowsTest, OnASlowFileServerEverySignInOpensItsTablesInSteps) {
    build();
    POPULATESTATUSCODES(); // as the start has read them
    main->MENUCOMMAND(cmd::StatusBoard);
    ASSERT_TRUE(tp::test::waitUntil(
        [] {
            auto* b = shown<board::EMPEXPLORER>();
            return b && !b->filling() && b->list()->rowCount() > 0;
        },
        60000));
    board::EMPEXPLORER* board = shown<board::EMPEXPLORER>();
    auto selectRow = [board] {
        const int row = board->list()->findRow(QStringLiteral("NAME_ID"), QStringLiteral("2007"));
        board->list()->selectRow(row);
        return row;
    };
    struct Case {
        const char* name;
        std::function<void()> ask;
        QString employee;
        bool twice = true; // asked again while the first opens
    };
    const std::vector<Case> cases = {
        {"the board's Change Status", [&] { board->MENUCOMMAND(cmd::ChangeEmployeeStatus); },
         QStringLiteral("Emp 1007")},
        {"a double click on the board's row", [&] { emit board->list()->rowDoubleClicked(selectRow()); },
         QStringLiteral("Emp 1007")},
        {"the board's Alt+S", [&] { board->MENUCOMMAND(cmd::SignIn); }, QStringLiteral("Ann Example")},
        // Last: the program closes after it.
        {"the exit question's Change my status", [&] { main->close(); }, QStringLiteral("Ann Example"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectRow();
        std::vector<QString> dialogs;
        long long longest = -1;
        {
            tp::test::SlowFileServer server(20);
            bool askedToExit = false;
            QTimer look;
            look.setInterval(0);
            QObject::connect(&look, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) return;
                if (modal->windowTitle() == QStringLiteral("Exit Tallyport") && !askedToExit) {
                    askedToExit = true;
                    // From a turn of its own: the click waits for Sign In/Out to close.
                    QTimer::singleShot(0, modal, [modal] {
                        tp::test::click(*modal, QStringLiteral("BUTTON_CHANGESTATUS"));
                    });
                }
                if (modal->windowTitle() != QStringLiteral("Sign In/Out") || !modal->isVisible()) return;
                longest = std::max(longest, server.longestStopMs());
                dialogs.push_back(tp::test::textOf(*modal, QStringLiteral("MUSER")));
                modal->close();
            });
            look.start();
            c.ask();
            if (c.twice) {
                c.ask(); // a second request at once
                QApplication::processEvents();
                c.ask(); // and one while the tables open
            }
            EXPECT_TRUE(tp::test::waitUntil([&] { return !dialogs.empty(); }, 60000));
            EXPECT_TRUE(tp::test::waitUntil([&] { return !board->signInOpening() && !main->signInOpening(); },
                                            60000));
            QApplication::processEvents();
        }
        EXPECT_EQ(dialogs, std::vector<QString>{c.employee});
        EXPECT_GE(longest, 0);
        EXPECT_LE(longest, 500);
    }
    EXPECT_FALSE(main->isVisible()) << "the exit question's answer stands after Sign In/Out";
    EXPECT_EQ(boxes.count(), 0u);
}

// A new date range in Resources reads the tree again in steps, as the window's opening does:
// the categories' opening and the rows hold the program no longer than half a second, and the
// tree ends showing the range and every category with its resources.
TEST_F(SlowWindowsTest, OnASlowFileServerANewDateRangeReadsTheResourcesTreeInSteps) {
    // Twenty more categories of one resource each: a tree read at once takes well over half a
    // second here.
    constexpr int kMore = 20;
    std::vector<Row> types, resources;
    std::vector<QString> expected{"Cars", "Van"};
    for (int i = 0; i < kMore; ++i) {
        const std::string n = std::to_string(10 + i);
        types.push_back({{"RESTYPE_ID", n}, {"RT_DESC", "Kind " + n}});
        resources.push_back({{"RES_ID", std::to_string(100 + i)},
                             {"RES_DESC", "Thing " + n},
                             {"RESTYPE_ID", n},
                             {"STATUS", std::string("A")}});
        expected.push_back(QString::fromStdString("Kind " + n));
        expected.push_back(QString::fromStdString("Thing " + n));
    }
    for (const char* text : {"Rooms", "Attic", "Board room", "Deleted Items"})
        expected.push_back(QString::fromLatin1(text));
    folder.addRows("RESTYPESSERVER", types);
    folder.addRows("RESOURCESERVER", resources);
    build();
    main->MENUCOMMAND(cmd::Resources);
    ASSERT_TRUE(tp::test::waitUntil(
        [] {
            auto* r = shown<booking::RESOURCEEXPLORER>();
            return r && !r->filling();
        },
        60000));
    booking::RESOURCEEXPLORER* r = shown<booking::RESOURCEEXPLORER>();
    const Date start = Date::fromYmd(2027, 2, 1);
    const Date end = Date::fromYmd(2027, 2, 28);
    tp::test::SlowFileServer server(20);
    tp::test::DialogRunner runner;
    runner.then([&](QDialog& d) {
        auto& dialog = static_cast<booking::DLGDATERANGE&>(d);
        dialog.setStartDate(start);
        dialog.setEndDate(end);
        tp::test::click(d, QStringLiteral("BUTTON_APPLY"));
    });
    ASSERT_TRUE(runner.run([&] { r->MENUCOMMAND(booking::RESOURCEEXPLORER::CmdDateRange); }, 60000))
        << runner.error().toStdString();
    ASSERT_TRUE(tp::test::waitUntil([&] { return !r->filling(); }, 60000));
    EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
    const std::vector<QString> tree = treeTexts(*r->tree());
    ASSERT_EQ(tree.size(), expected.size() + 1);
    EXPECT_EQ(tree[0], QStringLiteral("Resources (") + QString::fromStdString(DTOC(start)) +
                           QStringLiteral(" through ") + QString::fromStdString(DTOC(end)) +
                           QStringLiteral(")"));
    EXPECT_EQ(std::vector<QString>(tree.begin() + 1, tree.end()), expected);
    EXPECT_EQ(r->CURRENTRESID(), "0");
    EXPECT_EQ(boxes.count(), 0u);
}
