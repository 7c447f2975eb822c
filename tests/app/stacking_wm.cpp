// Under a real window manager: after the first "You have new messages." notice the main window
// stays on top, and every window the program opens from then on comes up above it, whoever
// owns it; a modal one is the active window. A trip into the notification area and back keeps
// the main window's native window, so the windows it owns keep it as their owner, and brings
// back every window that went there with it, in the order they stood in. A notice leaves a modal
// dialog that is open above the windows it blocks. The program ends with the main window alone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "frame/options.h"
#include "frame/session.h"
#include "messages/mexplorer.h"
#include "platform/report/rpreport.h"
#include "reports/reportwindow.h"
#include "resources/menus/ids.h"
#include "shell/commands.h"
#include "shell/mainwindow.h"
#include "tests/app/shellfixture.h"
#include "tests/support/signedin.h"
#include "tests/support/windowmanager.h"

using namespace tp;
using namespace tp::test;

namespace {

// The main window as start-up leaves it, under the window manager, with one unread message.
class ShellStacking : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        if (IsSkipped()) return;
        folder.use();
        folder.addRow("EMPSERVER", {{"NAME", "Ann Example"}, {"NAME_ID", "1001"}, {"PASSWORD", "SECRET"}});
        folder.addRow("MESSAGESERVER",
                      {{"ID_TO", "1001"}, {"ID_FROM", "1002"}, {"FROM", "Caller"}, {"MSG_READ", false}});
        programOptions() = ProgramOptions{};
        programOptions().CalendarEnabled = true;
        programOptions().ResourcesEnabled = true;
        loginSession() = LoginSession{};
        // Logged in as the login does (id, name and row), so that the user's own windows find them.
        ASSERT_TRUE(tp::test::logInFromRow("1001", "SECRET"));
        LoginSession& s = loginSession();
        s.SecurityLevel = "1";
        s.MessageCheckMinutes = 5;
        tp::window::setTray(&tray);
        registerSubsystemWindows();
        main = std::make_unique<STANDARDSHELLWINDOW>();
        (new MAINMENU())->attachTo(main.get());
        main->SHOW(tp::window::ShowState::Normal);
        main->CREATEREBAR();
        ASSERT_TRUE(waitUntilManaged(main.get()));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible()) w->close();
        main.reset();
        tp::window::setTray(nullptr);
        loginSession() = LoginSession{};
        programOptions() = ProgramOptions{};
    }

    // The visible top-level window that `open` brings up (none: null).
    QWidget* opens(const std::function<void()>& open) {
        std::set<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before.insert(w);
        open();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.count(w) && w->isWindow() && w->windowType() != Qt::Popup) return w;
        return nullptr;
    }

    // Runs a command that opens a modal window and checks it while it is up: above the main
    // window and the other windows named, and active. `meanwhile`, when given, then runs with the
    // window up, and the checks are made again once the desktop has done what it does after it.
    // The window is closed afterwards; the windows named stay above the main window throughout.
    void checkModal(unsigned command, const char* what, const std::vector<QWidget*>& staysAbove = {},
                    const std::function<void(QWidget* modal)>& meanwhile = {}) {
        checkModal(
            [&] {
                main->MENUCOMMAND(command);
                // Sign In/Out opens once its tables are open.
                waitUntil([&] { return !main->signInOpening(); }, 20000);
            },
            what, staysAbove, meanwhile);
    }
    void checkModal(const std::function<void()>& open, const char* what,
                    const std::vector<QWidget*>& staysAbove = {},
                    const std::function<void(QWidget* modal)>& meanwhile = {}) {
        SCOPED_TRACE(what);
        bool checked = false;
        // The checks start once the modal window is there (from its own event loop).
        QTimer poll;
        poll.setInterval(10);
        QElapsedTimer polled;
        polled.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal && !polled.hasExpired(5000)) return;
            poll.stop();
            ASSERT_NE(modal, nullptr);
            // Closed however the checks end: the command returns only then.
            const auto close = qScopeGuard([&] { modal->close(); });
            EXPECT_TRUE(waitUntilManaged(modal));
            waitUntil([&] { return activeWindow() == modal->winId(); }, 2000);
            expectModalOnTop(modal, staysAbove);
            if (meanwhile) {
                meanwhile(modal);
                if (HasFatalFailure()) return;
                SCOPED_TRACE("after it");
                waitUntil([] { return false; }, 500); // whatever the desktop does with the raises
                waitUntil([&] { return modalOnTop(modal, staysAbove); }, 2000);
                expectModalOnTop(modal, staysAbove);
            }
            checked = true;
        });
        poll.start();
        open();
        EXPECT_TRUE(checked);
        waitUntil([] { return false; }, 300); // whatever the desktop does as the modal goes
        for (QWidget* w : staysAbove)
            EXPECT_TRUE(stackedAbove(w, main.get())) << w->windowTitle().toStdString() << " after the modal";
    }

    // The modal window is active, above the main window and the windows named, and those above the
    // main window.
    bool modalOnTop(QWidget* modal, const std::vector<QWidget*>& staysAbove) {
        for (QWidget* w : staysAbove)
            if (!stackedAbove(modal, w) || !stackedAbove(w, main.get())) return false;
        return stackedAbove(modal, main.get()) && activeWindow() == modal->winId();
    }
    void expectModalOnTop(QWidget* modal, const std::vector<QWidget*>& staysAbove) {
        std::string order = "bottom to top: " + std::to_string(stackingIndex(main.get())) + " main";
        for (QWidget* w : staysAbove)
            order += ", " + std::to_string(stackingIndex(w)) + " " + w->windowTitle().toStdString();
        order += ", " + std::to_string(stackingIndex(modal)) + " the modal";
        EXPECT_TRUE(stackedAbove(modal, main.get())) << order;
        EXPECT_EQ(activeWindow(), modal->winId());
        for (QWidget* w : staysAbove) {
            EXPECT_TRUE(stackedAbove(modal, w)) << w->windowTitle().toStdString() << "; " << order;
            EXPECT_TRUE(stackedAbove(w, main.get()))
                << w->windowTitle().toStdString() << " while the modal is up; " << order;
        }
    }

    // The message explorer and the status board, open beside the main window; then a modal
    // dialog of the main window's comes and goes, and a modal set-up of the application's.
    void modalDialogsLeaveTheOtherWindowsAboveTheMainWindow() {
        QWidget* explorer = managed([&] { main->MESSAGES(); });
        QWidget* board = managed([&] { main->STATUSBOARD(); });
        ASSERT_TRUE(explorer && board);
        checkModal(cmd::SignIn, "sign in/out, the main window's", {explorer, board});
        checkModal(cmd::Preferences, "preferences, the main window's", {explorer, board});
        checkModal(cmd::DeptSetup, "department set-up, the application's", {explorer, board});
        // The explorer reads its message in a form that the main window owns.
        auto* messages = dynamic_cast<messages::MEXPLORER*>(explorer);
        ASSERT_NE(messages, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !messages->filling(); }));
        messages->list()->selectRow(0);
        checkModal([&] { messages->MESSAGEREAD(); }, "message form, the main window's, from the explorer",
                   {explorer, board});
    }

    // The message explorer, the status board and the scheduler go into the notification area
    // with the main window, and `comeBack` brings the main window back: they come back with
    // it, where they stood, in the order they stood in (the explorer, clicked last, on top),
    // above the main window.
    void trayTripBringsBackItsWindows(const std::function<void()>& comeBack) {
        const std::vector<QWidget*> order = openThreeWindows();
        ASSERT_EQ(order.size(), 3u);
        QWidget* board = order[0];
        std::vector<QPoint> places;
        for (QWidget* w : order)
            places.push_back(w->pos());

        main->SHOW(tp::window::ShowState::Minimized);
        ASSERT_TRUE(waitUntil([&] { return !main->isVisible(); })) << "the window did not go into the tray";
        for (QWidget* w : order)
            EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString() << " stayed out of the tray";

        comeBack();
        std::vector<QWidget*> all = {main.get()};
        all.insert(all.end(), order.begin(), order.end());
        ASSERT_TRUE(waitUntilAllManaged(all)) << "not all came back";
        waitUntilInOrder(order);
        for (size_t i = 0; i < order.size(); ++i) {
            QWidget* w = order[i];
            SCOPED_TRACE(w->windowTitle().toStdString());
            EXPECT_TRUE(w->isVisible());
            EXPECT_FALSE(w->isMinimized());
            EXPECT_TRUE(stackedAbove(w, main.get()));
            EXPECT_EQ(w->pos(), places[i]);
            if (i > 0) {
                EXPECT_TRUE(stackedAbove(w, order[i - 1])) << "out of order";
            }
        }
        // The next "Status Board" shows the same board, not a second one.
        EXPECT_EQ(opens([&] { main->STATUSBOARD(); }), nullptr);
        EXPECT_EQ(main->OWIN(), board);
    }

    // The message explorer, the status board and the scheduler, opened in that order; then the
    // explorer is clicked. Bottom first: the board, the scheduler, the explorer; none when one of
    // them did not open.
    std::vector<QWidget*> openThreeWindows() {
        QWidget* explorer = managed([&] { main->MESSAGES(); });
        QWidget* board = managed([&] { main->STATUSBOARD(); });
        QWidget* scheduler = managed([&] { main->SCHEDULE(); });
        if (!explorer || !board || !scheduler) return {};
        explorer->raise();
        explorer->activateWindow();
        const std::vector<QWidget*> order = {board, scheduler, explorer};
        EXPECT_TRUE(waitUntilInOrder(order));
        return order;
    }

    // Waits until the windows stand above the main window in the order given, bottom first. The
    // raises that put them in order reach the window manager one by one: on a busy machine the
    // last one can come well after the windows are back.
    bool waitUntilInOrder(const std::vector<QWidget*>& order) {
        return waitUntil(
            [&] {
                for (size_t i = 0; i < order.size(); ++i)
                    if (!stackedAbove(order[i], main.get()) ||
                        (i > 0 && !stackedAbove(order[i], order[i - 1])))
                        return false;
                return true;
            },
            5000);
    }

    // The window the command or call brings up, once the desktop manages it.
    QWidget* managed(const std::function<void()>& open) {
        QWidget* w = opens(open);
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(waitUntilManaged(w));
        }
        return w;
    }

    // Waits until the desktop lists every one of the windows (it has mapped and managed them),
    // then lets the events that follow be handled, as waitUntilManaged does for one window: once
    // for all of them. False, naming each window that is not listed, when one is not in time.
    bool waitUntilAllManaged(const std::vector<QWidget*>& windows) {
        const auto missing = [&] {
            const std::vector<unsigned long> listed = stackingOrder();
            std::vector<QWidget*> out;
            for (QWidget* w : windows)
                if (std::find(listed.begin(), listed.end(), static_cast<unsigned long>(w->winId())) ==
                    listed.end())
                    out.push_back(w);
            return out;
        };
        const bool all = waitUntil([&] { return missing().empty(); });
        waitUntil([] { return false; }, 150);
        if (all) return true;
        for (QWidget* w : missing())
            ADD_FAILURE() << w->windowTitle().toStdString() << " is not on screen: visible " << w->isVisible()
                          << " state " << int(w->windowState()) << " mapped "
                          << (w->windowHandle() ? w->windowHandle()->isVisible() : -1);
        return false;
    }

    // Opens the employee list's preview from its window, which stands away from the middle of
    // the screen; runs `then`; checks the preview over its window and above the main window,
    // also after clicks on the main window.
    void previewStaysAboveTheMainWindow(const std::function<void()>& then) {
        tp::report::setLayoutFolder(QString(TP_SOURCE_DIR) + "/resources/reports");
        auto* report = dynamic_cast<reports::RPTBASECLASS*>(
            managed([&] { main->MENUCOMMAND(cmd::ReportEmployeeList); }));
        ASSERT_NE(report, nullptr);
        // Where a preview placed anywhere else (the middle or a corner of the screen) would not cover it.
        const QRect area = report->screen()->availableGeometry();
        report->move(area.right() - report->frameGeometry().width() - 20,
                     area.bottom() - report->frameGeometry().height() - 20);
        ASSERT_TRUE(waitUntil([&] { return report->frameGeometry().right() > area.center().x() + 300; }));
        const QPoint middle = report->frameGeometry().center();

        report->BUTTON_DISPLAY();
        QWidget* preview = nullptr;
        ASSERT_TRUE(waitUntil([&] { return report->OREPORT && (preview = report->OREPORT->PreviewWindow()); },
                              60000));
        ASSERT_TRUE(waitUntilManaged(preview));
        waitUntil([] { return false; }, 300); // wherever the desktop puts it
        const QRect placed = preview->frameGeometry();
        EXPECT_TRUE(placed.contains(middle))
            << "the preview at " << placed.x() << "," << placed.y() << " does not cover its window's middle "
            << middle.x() << "," << middle.y();
        EXPECT_TRUE(area.contains(placed)) << "not wholly on the screen";
        then();
        if (HasFatalFailure()) return;
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(stackedAbove(preview, report));
        EXPECT_TRUE(stackedAbove(preview, main.get()));

        main->raise();
        main->activateWindow();
        waitUntil([&] { return activeWindow() == main->winId(); }, 2000);
        ASSERT_EQ(activeWindow(), main->winId());
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(stackedAbove(preview, main.get())) << "after a click on the main window";
        main->raise(); // clicked again while it is the active window
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(stackedAbove(preview, main.get())) << "after a click on the active main window";
        EXPECT_TRUE(stackedAbove(report, main.get())) << "after a click on the active main window";

        preview->close();
        EXPECT_TRUE(waitUntil([&] { return !report->jobRunning(); }));
        tp::report::setLayoutFolder({});
    }

    StartSandbox sandbox;
    DataFolder folder;
    ScriptedMessageBoxes boxes;
    DesktopTray tray;
    std::unique_ptr<STANDARDSHELLWINDOW> main;
};

// After the first "You have new messages." notice, which keeps the main window on top.
class StackingAfterNotice : public ShellStacking {
protected:
    void SetUp() override {
        ShellStacking::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        main->messageCheckTick();
        ASSERT_EQ(boxes.count(), 1u);
        ASSERT_TRUE(tp::window::isStayOnTop(main.get()));
    }
};

} // namespace

TEST_F(StackingAfterNotice, EachKindOfWindowOpensAboveTheMainWindow) {
    QWidget* explorer = opens([&] { main->MESSAGES(); });
    ASSERT_NE(explorer, nullptr);
    ASSERT_TRUE(waitUntilManaged(explorer));
    EXPECT_TRUE(stackedAbove(explorer, main.get()));

    QWidget* board = opens([&] { main->STATUSBOARD(); });
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(waitUntilManaged(board));
    EXPECT_TRUE(stackedAbove(board, main.get()));

    QWidget* report =
        opens([&] { main->MENUCOMMAND(cmd::ReportStatusByEmployee); }); // a status report, the application's
    if (report) {
        ASSERT_TRUE(waitUntilManaged(report));
        EXPECT_TRUE(stackedAbove(report, main.get()));
    }

    // A click on the main window leaves them above it.
    main->raise();
    main->activateWindow();
    waitUntil([&] { return activeWindow() == main->winId(); }, 2000);
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(stackedAbove(explorer, main.get())) << "after the main window was clicked";
    EXPECT_TRUE(stackedAbove(board, main.get())) << "after the main window was clicked";

    // Clicked again while it is the active window: the desktop raises it, with no activation
    // for the program to answer; the windows it owns stay above it all the same.
    ASSERT_EQ(activeWindow(), main->winId());
    main->raise();
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(stackedAbove(explorer, main.get())) << "after a click on the active main window";
    EXPECT_TRUE(stackedAbove(board, main.get())) << "after a click on the active main window";

    checkModal(cmd::DeptSetup, "department set-up, the application's");
    checkModal(cmd::MessageGrantAccess, "message access list, the application's");
    checkModal(cmd::Preferences, "preferences, the main window's");
}

TEST_F(ShellStacking, ModalDialogsLeaveTheOtherWindowsAboveTheMainWindow) {
    modalDialogsLeaveTheOtherWindowsAboveTheMainWindow();
}

TEST_F(StackingAfterNotice, ModalDialogsLeaveTheOtherWindowsAboveTheMainWindow) {
    modalDialogsLeaveTheOtherWindowsAboveTheMainWindow();
}

TEST_F(StackingAfterNotice, TheTrayTripKeepsTheMainWindowAndItsOwnedWindows) {
    QWidget* explorer = opens([&] { main->MESSAGES(); });
    ASSERT_NE(explorer, nullptr);
    ASSERT_TRUE(waitUntilManaged(explorer));
    const WId id = main->winId();

    main->SHOW(tp::window::ShowState::Minimized);
    ASSERT_TRUE(waitUntil([&] { return !main->isVisible(); })) << "the window did not go into the tray";
    main->trayMessage(TrayCallbackMessage, tp::window::TrayLeftButtonDown);
    ASSERT_TRUE(waitUntilManaged(main.get()));

    EXPECT_EQ(main->winId(), id);
    ASSERT_NE(explorer->windowHandle(), nullptr);
    EXPECT_EQ(explorer->windowHandle()->transientParent(), main->windowHandle());
    // The desktop knows it again as the main window's: a raise of the main window leaves it above.
    main->raise();
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_TRUE(stackedAbove(explorer, main.get())) << "after a raise of the main window back from the tray";
    QWidget* board = opens([&] { main->STATUSBOARD(); });
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(waitUntilManaged(board));
    EXPECT_TRUE(stackedAbove(board, main.get()));
    checkModal(cmd::MessageGrantAccess, "message access list after the trip");
}

TEST_F(ShellStacking, ATrayClickBringsBackEveryWindowThatWentIntoTheTray) {
    trayTripBringsBackItsWindows(
        [&] { main->trayMessage(TrayCallbackMessage, tp::window::TrayLeftButtonDown); });
}

TEST_F(StackingAfterNotice, ATrayClickBringsBackEveryWindowThatWentIntoTheTray) {
    trayTripBringsBackItsWindows(
        [&] { main->trayMessage(TrayCallbackMessage, tp::window::TrayLeftButtonDown); });
}

TEST_F(ShellStacking, TheNewMessageNoticeBringsBackEveryWindowThatWentIntoTheTray) {
    trayTripBringsBackItsWindows([&] {
        main->messageCheckTick();
        EXPECT_EQ(boxes.count(), 1u);
    });
}

// The desktop activates the main window as it comes back from the notification area, and the
// program hears of it at some moment of the trip: on a busy machine before the desktop has
// mapped and stacked the windows that come back with it. Whenever it comes, they end in the
// order they left in, the one on top on top: a trip for each of several moments, the first trip
// among them.
TEST_F(StackingAfterNotice, WindowsBackFromTheTrayKeepTheirOrderWheneverTheMainWindowIsActivated) {
    // Opened in another order than they come to stand in.
    const std::vector<QWidget*> order = openThreeWindows();
    ASSERT_EQ(order.size(), 3u);
    for (int afterMs : {0, 1, 2, 3, 5, 10, 20, 40, 80}) {
        SCOPED_TRACE(afterMs);
        main->SHOW(tp::window::ShowState::Minimized);
        ASSERT_TRUE(waitUntil([&] { return !main->isVisible(); })) << "the window did not go into the tray";
        main->trayMessage(TrayCallbackMessage, tp::window::TrayLeftButtonDown);
        QElapsedTimer meanwhile;
        meanwhile.start();
        while (meanwhile.elapsed() < afterMs)
            QCoreApplication::processEvents();
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(main.get(), &activation);
        ASSERT_TRUE(waitUntilAllManaged({main.get(), order[0], order[1], order[2]})) << "not all came back";
        waitUntil([] { return false; }, 300); // whatever else the desktop does
        EXPECT_TRUE(waitUntilInOrder(order))
            << "bottom to top: " << stackingIndex(main.get()) << " main, " << stackingIndex(order[0])
            << " board, " << stackingIndex(order[1]) << " scheduler, " << stackingIndex(order[2])
            << " explorer";
    }
}

// A notice that comes while a modal dialog is open leaves the dialog above every window it
// blocks, and the other windows in the order they stood in: the first notice, which keeps the
// main window on top from then on, and those after it, each over the windows in another order.
TEST_F(ShellStacking, ANoticeLeavesAnOpenModalDialogAboveTheWindowsItBlocks) {
    tp::report::setLayoutFolder(QString(TP_SOURCE_DIR) + "/resources/reports");
    QWidget* report = managed([&] { main->MENUCOMMAND(cmd::ReportEmployeeList); });
    QWidget* explorer = managed([&] { main->MESSAGES(); });
    QWidget* board = managed([&] { main->STATUSBOARD(); });
    ASSERT_TRUE(report && explorer && board);
    // Bottom first; none of them the order they opened in or its reverse.
    const std::vector<std::vector<QWidget*>> orders = {
        {explorer, board, report}, {board, report, explorer}, {report, explorer, board}};
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = nullptr;
        waitUntil([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
        ASSERT_NE(modal, nullptr);
        ASSERT_TRUE(waitUntilManaged(modal));
        for (size_t notice = 1; notice <= orders.size(); ++notice) {
            const std::vector<QWidget*>& order = orders[notice - 1];
            SCOPED_TRACE(notice);
            std::vector<QWidget*> arranged = order;
            arranged.push_back(modal);
            for (QWidget* w : arranged)
                w->raise();
            ASSERT_TRUE(waitUntilInOrder(arranged));
            main->messageCheckTick();
            ASSERT_EQ(boxes.count(), notice);
            waitUntil([] { return false; }, 500); // whatever the desktop does with the raises
            for (QWidget* w : order)
                EXPECT_TRUE(stackedAbove(modal, w)) << w->windowTitle().toStdString() << " over the dialog";
            for (size_t i = 1; i < order.size(); ++i)
                EXPECT_TRUE(stackedAbove(order[i], order[i - 1]))
                    << order[i]->windowTitle().toStdString() << " below "
                    << order[i - 1]->windowTitle().toStdString();
        }
        checked = true;
        modal->close();
    });
    main->MENUCOMMAND(cmd::Preferences);
    EXPECT_TRUE(checked);
    tp::report::setLayoutFolder({});
}

// The status board and the scheduler open, the main window makes a trip into the notification
// area, and the sign in/out dialog is open over them, modal: a notice that comes then leaves the
// dialog above them, while the notice is up and once it is answered, as it does without the trip. The trip
// comes before the dialog opens, or with it open and ends with a click on the tray icon, or the notice ends
// it.
enum class Trip { BeforeTheDialog, WithTheDialogOpen, EndedByTheNotice };

class SignInOverATrayTrip : public ShellStacking,
                            public ::testing::WithParamInterface<std::tuple<Trip, bool>> {
protected:
    // Into the notification area and, unless the notice is to bring it back, back by a tray click.
    void trip(bool back) {
        main->SHOW(tp::window::ShowState::Minimized);
        ASSERT_TRUE(waitUntil([&] { return !main->isVisible(); })) << "the window did not go into the tray";
        if (!back) return;
        main->trayMessage(TrayCallbackMessage, tp::window::TrayLeftButtonDown);
        ASSERT_TRUE(waitUntilManaged(main.get()));
        // Back once the windows that came with it stand in their order again.
        ASSERT_TRUE(waitUntil([&] { return main->windowsComingBack().empty(); }, 5000));
    }
};

TEST_P(SignInOverATrayTrip, ANoticeLeavesTheModalSignInAboveTheWindowsItBlocks) {
    const auto [when, noticeBefore] = GetParam();
    QWidget* board = managed([&] { main->STATUSBOARD(); });
    QWidget* scheduler = managed([&] { main->SCHEDULE(); });
    ASSERT_TRUE(board && scheduler);
    // An earlier notice has kept the main window on top since.
    if (noticeBefore) main->messageCheckTick();
    tp::window::setMessageBoxes(nullptr); // the notice below a real one, answered as a person would
    if (when == Trip::BeforeTheDialog) trip(true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntilAllManaged({board, scheduler})) << "not back before the dialog";
    checkModal(cmd::SignIn, "sign in/out", {board, scheduler}, [&](QWidget* modal) {
        if (when != Trip::BeforeTheDialog) trip(when == Trip::WithTheDialogOpen);
        if (HasFatalFailure()) return;
        // The notice a person reads and answers with its button: over the dialog, which stays
        // over the windows it blocks meanwhile.
        bool answered = false;
        QTimer::singleShot(0, main.get(), [&] {
            QMessageBox* notice = nullptr;
            waitUntil([&] {
                return (notice = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr;
            });
            if (!notice) return;
            EXPECT_TRUE(waitUntilManaged(notice));
            waitUntil([] { return false; }, 300); // whatever the desktop does with the raises
            const auto inOrder = [&] {
                return stackedAbove(notice, modal) && stackedAbove(modal, board) &&
                       stackedAbove(modal, scheduler);
            };
            EXPECT_TRUE(waitUntil(inOrder, 2000))
                << "with the notice up, bottom to top: " << stackingIndex(main.get()) << " main, "
                << stackingIndex(board) << " board, " << stackingIndex(scheduler) << " scheduler, "
                << stackingIndex(modal) << " sign in/out, " << stackingIndex(notice) << " notice";
            answered = true;
            notice->button(QMessageBox::Ok)->click();
        });
        main->messageCheckTick();
        EXPECT_TRUE(answered);
        ASSERT_TRUE(waitUntilAllManaged({main.get(), board, scheduler, modal})) << "not all came back";
    });
}

std::string tripCaseName(const ::testing::TestParamInfo<std::tuple<Trip, bool>>& info) {
    static const char* const names[] = {"TripBeforeTheDialog", "TripWithTheDialogOpen",
                                        "TripEndedByTheNotice"};
    return std::string(names[static_cast<int>(std::get<0>(info.param))]) +
           (std::get<1>(info.param) ? "AfterANotice" : "");
}

INSTANTIATE_TEST_SUITE_P(ShellStacking, SignInOverATrayTrip,
                         ::testing::Combine(::testing::Values(Trip::BeforeTheDialog, Trip::WithTheDialogOpen,
                                                              Trip::EndedByTheNotice),
                                            ::testing::Bool()),
                         tripCaseName);

// A notice closed while the main window is in the notification area leaves no window on screen:
// the program runs on all the same, and ends when the main window closes.
TEST_F(ShellStacking, ClosingANoticeWhileInTheTrayEndsNothing) {
    tp::window::setMessageBoxes(nullptr); // a real notice, answered as a person would
    programOptions().AutoClose = true;    // the close at the end asks nothing
    bool wentIntoTray = false;
    bool answered = false;
    bool ranOnAfterTheNotice = false;
    QTimer::singleShot(0, main.get(), [&] {
        main->messageCheckTick(); // returns once the notice is answered
        QTimer::singleShot(500, main.get(), [&] {
            ranOnAfterTheNotice = true;
            main->FILEEXIT();
        });
    });
    QTimer::singleShot(0, main.get(), [&] {
        auto* notice = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!notice) {
            waitUntil(
                [&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; });
            notice = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        }
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(waitUntilManaged(notice));
        main->SHOW(tp::window::ShowState::Minimized);
        wentIntoTray = waitUntil([&] { return !main->isVisible(); });
        EXPECT_TRUE(notice->isVisible()) << "the notice went with the main window";
        answered = true;
        notice->button(QMessageBox::Ok)->click();
    });
    // Should the program end on its own, this ends the wait.
    QTimer::singleShot(30000, main.get(), [] { QCoreApplication::exit(1); });
    EXPECT_EQ(main->runEventLoop(), 0);
    EXPECT_TRUE(wentIntoTray);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(ranOnAfterTheNotice) << "the program ended with the notice";
    EXPECT_TRUE(main->hasClosed());
}

// The report windows belong to the main window: opened after a notice, a click on the main
// window leaves them above it, and the Window menu lists them.
TEST_F(StackingAfterNotice, AReportWindowStaysAboveTheMainWindowAfterAClickOnIt) {
    QWidget* report = managed([&] { main->MENUCOMMAND(cmd::ReportEmployeeList); });
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(stackedAbove(report, main.get()));
    main->raise();
    main->activateWindow();
    waitUntil([&] { return activeWindow() == main->winId(); }, 2000);
    ASSERT_EQ(activeWindow(), main->winId());
    main->raise(); // clicked again while it is the active window
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(stackedAbove(report, main.get())) << "after a click on the active main window";

    auto* menu = dynamic_cast<MAINMENU*>(main->menu());
    ASSERT_NE(menu, nullptr);
    menu->updateWindowList();
    bool listed = false;
    for (const QAction* a : menu->windowPopup()->actions())
        listed = listed || a->text().endsWith(report->windowTitle());
    EXPECT_TRUE(listed) << "the Window menu does not list " << report->windowTitle().toStdString();
}

// A report's preview opens over its report window, not in a corner of the screen, and stays above
// the main window that stays on top after a notice when the main window is clicked, as its report
// window does: opened after the notice, or open when it comes.
TEST_F(StackingAfterNotice, AReportsPreviewOpensOverItsWindowAndStaysAboveTheMainWindow) {
    previewStaysAboveTheMainWindow([] {});
}

TEST_F(ShellStacking, AReportsPreviewOpenWhenANoticeComesStaysAboveTheMainWindow) {
    previewStaysAboveTheMainWindow([&] {
        main->messageCheckTick();
        ASSERT_EQ(boxes.count(), 1u);
        ASSERT_TRUE(tp::window::isStayOnTop(main.get()));
    });
}
