// The main window: caption, toolbar by rights and options, the new-message check, the tray,
// closing, and a picture of it after the login for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "frame/helpdialogs.h"
#include "frame/preferences.h"
#include "frame/rebar.h"
#include "platform/window/frame.h"
#include "resources/menus/ids.h"
#include "tests/app/shellfixture.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/signedin.h"

using namespace tp;
using tp::test::DialogRunner;
using tp::test::Row;
using tp::window::MessageKind;

namespace {

Row message(const std::string& to, bool read) {
    return {{"ID_TO", to},
            {"ID_FROM", "1002"},
            {"FROM", "Caller"},
            {"MSG_READ", read},
            {"CALL_DATE", Date::fromYmd(2026, 3, 1)}};
}

const QString kNewMessages = QStringLiteral("You have new messages.");

class MainWindowTest : public tp::test::ShellTest {
protected:
    BandToolBar& toolbar() { return *main->rebar()->FINDTOOLBARHANDLE_(kMainToolbar); }
    bool buttonEnabled(unsigned id) {
        auto info = toolbar().buttonInfo(id);
        return info && (info->state & window::tbstate::Enabled);
    }
    bool pressed(unsigned id) {
        const int index = toolbar().commandToIndex(id);
        return index >= 0 && toolbar().buttonWidget(index)->isDown();
    }
    bool topmost() const { return main->windowFlags() & Qt::WindowStaysOnTopHint; }
    void minimise() {
        main->SHOW(window::ShowState::Minimized);
        QApplication::processEvents();
    }

    // The exit question goes through the scripted boxes, even where a start run earlier in the
    // same process registered the real exit dialog (it would wait for a person).
    ScopedWindowMaker noExitDialog{"EXITTALLYPORT", {}};
};

} // namespace

TEST_F(MainWindowTest, CaptionIsTheCompanyNameOrTheProgramAndVersion) {
    struct Case {
        const char* company;
        QString caption;
    };
    for (const Case& c :
         {Case{"", QStringLiteral("TALLYPORT v9.1")}, Case{"Acme Freight Ltd", "Acme Freight Ltd"}}) {
        programOptions().CompanyName = c.company;
        build(false);
        EXPECT_EQ(main->windowTitle(), c.caption);
        EXPECT_TRUE(main->statusBar()->isVisible());
        EXPECT_FALSE(main->clockText().isEmpty());
        ASSERT_NE(TrayIcon, nullptr);
        EXPECT_EQ(TrayIcon->TOOLTIP(), QStringLiteral("Tallyport"));
        EXPECT_FALSE(TrayIcon->ISVISIBLE());
    }
    main.reset();
    EXPECT_EQ(TrayIcon, nullptr);
    EXPECT_EQ(boxes.count(), 0u);
}

// Before it shows, the window already stands in the middle of the screen, so that a box that
// comes before it is on screen (the layout upgrade's, the login's) opens over its middle.
TEST_F(MainWindowTest, TheWindowIsPlacedBeforeItShows) {
    STANDARDSHELLWINDOW window;
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.size(), screen.size() * 3 / 4);
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(MainWindowTest, AdministrationIsGreyedAndRefusedBelowLevelOne) {
    const std::vector<unsigned> administration = {
        cmd::AdministrationMenu, cmd::CompanySetup,    cmd::DeptSetup,
        cmd::EmployeeSetup,      cmd::StatusCodeSetup, cmd::ResourceSetup,
        cmd::ReindexFiles,       cmd::PurgeHistory,    cmd::PurgeBookings};
    const std::vector<unsigned> forEveryone = {cmd::Preferences, cmd::CalendarGrantAccess,
                                               cmd::CalendarGrantedToYou, cmd::MessageGrantAccess,
                                               cmd::MessageGrantedToYou};
    struct Case {
        const char* level;
        bool admin;
    };
    // A blank level is the super user's, as the login reads it.
    for (Case c : {Case{"1", true}, Case{"", true}, Case{"2", false}, Case{"3", false}, Case{"0", false}}) {
        SCOPED_TRACE(c.level);
        logIn(c.level);
        build();
        for (unsigned id : administration)
            EXPECT_EQ(main->setupMenu()->isEntryEnabled(id), c.admin) << id;
        for (unsigned id : forEveryone)
            EXPECT_TRUE(main->setupMenu()->isEntryEnabled(id)) << id;

        int companySetups = 0;
        ScopedWindowMaker maker("COMPANYSETUP", [&](const WindowRequest&) -> QWidget* {
            ++companySetups;
            return nullptr;
        });
        // Chosen from the (greyed) menu or sent by a key: the command itself refuses.
        main->command(cmd::CompanySetup);
        EXPECT_EQ(companySetups, c.admin ? 1 : 0);
    }
}

TEST_F(MainWindowTest, CompanyOptionsGreyTheSchedulerAndRemoveResources) {
    struct Case {
        bool calendar;
        bool resources;
    };
    for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << c.calendar << c.resources);
        programOptions().CalendarEnabled = c.calendar;
        programOptions().ResourcesEnabled = c.resources;
        build();
        EXPECT_GE(toolbar().commandToIndex(cmd::Scheduler), 0);
        EXPECT_EQ(buttonEnabled(cmd::Scheduler), c.calendar);
        EXPECT_EQ(toolbar().commandToIndex(cmd::Resources) >= 0, c.resources);
        // The buttons after Resources move up when it is gone.
        EXPECT_EQ(toolbar().commandToIndex(cmd::Messages), c.resources ? 5 : 4);
        for (unsigned id : {cmd::SignIn, cmd::StatusBoard, cmd::Messages, cmd::ReportsDropDown,
                            cmd::SetupDropDown, cmd::HelpDropDown})
            EXPECT_TRUE(buttonEnabled(id)) << id;
    }
}

TEST_F(MainWindowTest, ToolbarAndMenuBarAsStartUpLeavesThem) {
    build();
    // The menu bar was there first: the window carries no key table of its own.
    EXPECT_EQ(main->accelerators(), nullptr);
    EXPECT_EQ(toolbar().buttonCount(), 12);
    EXPECT_EQ(toolbar().captionAt(1), QStringLiteral("Sign In/Out"));

    // Without a menu bar, the window's own keys.
    main = std::make_unique<STANDARDSHELLWINDOW>();
    main->CREATEREBAR();
    ASSERT_NE(main->accelerators(), nullptr);
    EXPECT_EQ(main->accelerators()->name.compare(QStringLiteral("EmptyShellMenu"), Qt::CaseInsensitive), 0);
}

TEST_F(MainWindowTest, ATickWithUnreadMessagesBringsTheWindowBackOnTopAndSaysSo) {
    folder.addRows("MESSAGESERVER", {message("1001", false), message("1002", false), message("1001", true),
                                     message("1001", false)});
    build();
    main->setWindowTimer(STANDARDSHELLWINDOW::MessageCheckTimer, 5 * 60000);
    minimise(); // into the tray
    ASSERT_FALSE(main->isVisible());
    ASSERT_TRUE(tray.shown());

    bool timerStoppedDuringNotice = false;
    bool visibleDuringNotice = false;
    boxes.onShow([&](const tp::test::RecordedBox&) {
        timerStoppedDuringNotice = !main->windowTimerActive(STANDARDSHELLWINDOW::MessageCheckTimer);
        visibleDuringNotice = main->isVisible() && !main->isMinimized();
    });
    main->messageCheckTick();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, MessageKind::Notice);
    EXPECT_EQ(boxes.last().text, kNewMessages);
    EXPECT_TRUE(timerStoppedDuringNotice);
    EXPECT_TRUE(visibleDuringNotice);
    EXPECT_FALSE(tray.shown());
    EXPECT_TRUE(topmost());
    EXPECT_TRUE(main->windowTimerActive(STANDARDSHELLWINDOW::MessageCheckTimer));

    // With the check switched off meanwhile, the timer is not armed again.
    loginSession().MessageCheckMinutes = 0;
    main->messageCheckTick();
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_FALSE(main->windowTimerActive(STANDARDSHELLWINDOW::MessageCheckTimer));
}

TEST_F(MainWindowTest, ATickKeepsAnOpenModalDialogActiveAboveTheWindowThatTurnsTopmost) {
    folder.addRow("MESSAGESERVER", message("1001", false));
    // The preferences over the main window, and a dialog of the application's own.
    for (bool ownedByMain : {true, false}) {
        SCOPED_TRACE(ownedByMain);
        build();
        boxes.clear();
        USERSETTINGS preferences(ownedByMain ? main.get() : nullptr);
        bool dialogActiveAfterTick = false;
        bool dialogOnTop = false;
        DialogRunner runner;
        runner.waitUntil([&] { return QApplication::activeWindow() == &preferences; }).then([&](QDialog& d) {
            main->messageCheckTick();
            QApplication::processEvents();
            dialogActiveAfterTick = QApplication::activeWindow() == &d && d.isVisible();
            dialogOnTop = window::isStayOnTop(&d);
        });
        ASSERT_TRUE(runner.run([&] { preferences.SHOW(); })) << runner.error().toStdString();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, kNewMessages);
        EXPECT_TRUE(topmost());
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(dialogActiveAfterTick) << "the dialog fell behind the main window";
        EXPECT_TRUE(dialogOnTop);
    }
    // A dialog opened later over the topmost window opens above it too.
    HELPONLINE help(main.get());
    help.show();
    EXPECT_TRUE(window::isStayOnTop(&help));
}

TEST_F(MainWindowTest, ATickRestoresAWindowMinimisedWhereThereIsNoTray) {
    tray.present = false;
    folder.addRow("MESSAGESERVER", message("1001", false));
    build();
    minimise();
    ASSERT_TRUE(main->isMinimized());
    bool restoredDuringNotice = false;
    boxes.onShow([&](const tp::test::RecordedBox&) {
        restoredDuringNotice = main->isVisible() && !main->isMinimized();
    });
    main->messageCheckTick();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(restoredDuringNotice);
    EXPECT_FALSE(tray.shown());
}

TEST_F(MainWindowTest, F1ShowsTheContentsOfTheHelp) {
    tp::test::RecordingHelp help;
    build();
    main->activateWindow();
    ASSERT_TRUE(tp::test::waitUntil([&] { return QApplication::activeWindow() == main.get(); }));
    QTest::keyClick(main.get(), Qt::Key_F1);
    ASSERT_EQ(help.requests().size(), 1u);
    EXPECT_EQ(help.requests()[0].helpFile, QStringLiteral("TALLYPORT.HLP"));
    EXPECT_TRUE(help.requests()[0].topic.isEmpty());
}

// The keys the help page names: Alt and the letter a drop-down button marks ("&Set-up", "&Help")
// or its menu's own key (Alt+F, Alt+R) open that menu; Tab goes along the buttons and Enter or
// Space presses the one with the focus.
TEST_F(MainWindowTest, TheKeyboardReachesTheToolbarAndItsMenus) {
    int signIns = 0;
    ScopedWindowMaker signIn{"SIGNINFORM", [&](const WindowRequest&) -> QWidget* {
                                 ++signIns;
                                 return nullptr;
                             }};
    build();
    main->resize(1400, 400); // every button on the band, none behind the chevron
    QApplication::processEvents();
    // As the user sees it: the main window active again once a menu has gone.
    auto activate = [&] {
        main->activateWindow();
        return tp::test::waitUntil([&] { return QApplication::activeWindow() == main.get(); });
    };
    struct Case {
        Qt::Key key;
        MenuResource* menu;
    };
    for (const Case c : {Case{Qt::Key_S, main->setupMenu()}, Case{Qt::Key_F, main->setupMenu()},
                         Case{Qt::Key_H, main->helpMenu()}, Case{Qt::Key_R, main->reportsMenu()}}) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        ASSERT_TRUE(activate());
        bool open = false;
        QTimer::singleShot(0, main.get(), [&] {
            QMenu* menu = main->lastPopup();
            open = menu && menu->isVisible() && menu == c.menu->dropDown();
            if (menu) menu->hide();
        });
        QTest::keyClick(main.get(), c.key, Qt::AltModifier);
        QApplication::processEvents(); // a key that opened nothing: the check runs all the same
        EXPECT_TRUE(open);
    }

    // The window's first control, the first button, has the focus as the window comes up.
    ASSERT_TRUE(activate());
    auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    EXPECT_EQ(focused(), QStringLiteral("button%1").arg(cmd::SignIn));
    // Each opens Sign In/Out once its tables are open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(tp::test::waitUntil([&] { return !main->signInOpening(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(tp::test::waitUntil([&] { return !main->signInOpening(); }));
    EXPECT_EQ(signIns, 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("button%1").arg(cmd::StatusBoard));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), QStringLiteral("button%1").arg(cmd::SignIn));
}

// What the board wrote into the status bar goes when the board closes.
TEST_F(MainWindowTest, TheBoardsStatusTextsGoWithTheBoard) {
    build();
    QWidget board;
    main->OWIN(&board);
    main->setStatusText(QStringLiteral("3 employees"));
    main->setPermanentText(QStringLiteral("Last Refresh was at 10:15:00"));
    main->OWIN(nullptr);
    EXPECT_TRUE(main->statusText().isEmpty());
    EXPECT_TRUE(main->permanentText().isEmpty());
    EXPECT_FALSE(main->clockText().isEmpty());
}

TEST_F(MainWindowTest, ATickWithoutUnreadMessagesChangesNothing) {
    folder.addRows("MESSAGESERVER", {message("1002", false), message("1001", true)});
    build();
    main->setWindowTimer(STANDARDSHELLWINDOW::MessageCheckTimer, 5 * 60000);
    for (bool inTray : {false, true}) {
        SCOPED_TRACE(inTray);
        if (inTray) minimise();
        tray.clear();
        main->messageCheckTick();
        EXPECT_EQ(main->isVisible(), !inTray);
        EXPECT_TRUE(tray.calls().empty());
        EXPECT_FALSE(topmost());
        EXPECT_TRUE(main->windowTimerActive(STANDARDSHELLWINDOW::MessageCheckTimer));
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowTest, TheRealTimerTicksTheCheck) {
    folder.addRow("MESSAGESERVER", message("1001", false));
    build();
    main->setWindowTimer(STANDARDSHELLWINDOW::MessageCheckTimer, 1);
    ASSERT_TRUE(tp::test::waitUntil([&] { return boxes.count() > 0; }));
    EXPECT_EQ(boxes.last().text, kNewMessages);
}

TEST_F(MainWindowTest, MinimisingHidesIntoTheTrayOnlyWhereThereIsOne) {
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        tray.present = present;
        tray.clear();
        build();
        minimise();
        EXPECT_EQ(main->isVisible(), !present);
        EXPECT_TRUE(main->isMinimized());
        EXPECT_EQ(tray.shown(), present);
        EXPECT_EQ(TrayIcon->ISVISIBLE(), present);
    }
}

TEST_F(MainWindowTest, TrayClicksBringTheWindowBack) {
    build();
    minimise();
    ASSERT_FALSE(main->isVisible());

    // A message the window does not know: nothing.
    main->trayMessage(TrayCallbackMessage, 512);
    EXPECT_FALSE(main->isVisible());

    ASSERT_TRUE(tray.click(window::TrayLeftButtonDown));
    QApplication::processEvents();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(tray.shown()); // the icon stays until the next minimise or notice

    // Left click on a visible window: nothing; right click: down into the tray and straight back.
    tray.clear();
    ASSERT_TRUE(tray.click(window::TrayLeftButtonDown));
    EXPECT_TRUE(tray.calls().empty());
    ASSERT_TRUE(tray.click(window::TrayRightButtonDown));
    QApplication::processEvents();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(tray.shown());
}

TEST_F(MainWindowTest, ClosingAsksOnlyWhenSomeoneIsLoggedInOutsideIndexModeWithoutAutoClose) {
    struct Case {
        const char* name;
        bool autoClose;
        bool indexMode;
        bool loggedIn;
        std::optional<bool> answer; // none: no question
        bool closes;
    };
    for (const Case& c :
         {Case{"AutoClose", true, false, true, {}, true}, Case{"index mode", false, true, true, {}, true},
          Case{"nobody", false, false, false, {}, true},
          Case{"answered No", false, false, true, false, false},
          Case{"answered Yes", false, false, true, true, true}}) {
        SCOPED_TRACE(c.name);
        programOptions().AutoClose = c.autoClose;
        programOptions().IndexMode = c.indexMode;
        tp::test::SessionAccess::typedKey(c.loggedIn ? "SECRET" : " ");
        build();
        boxes.clear();
        if (c.answer) boxes.script({*c.answer});
        main->FILEEXIT();
        EXPECT_EQ(main->isVisible(), !c.closes);
        ASSERT_EQ(boxes.count(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(boxes.last().kind, MessageKind::YesNo);
            EXPECT_EQ(boxes.last().text, QStringLiteral("Are you sure you want to exit?"));
        }
    }
}

TEST_F(MainWindowTest, AnExitDialogInPlaceAnswersThroughOkToExit) {
    build();
    int shown = 0;
    ScopedWindowMaker exitDialog("EXITTALLYPORT", [&](const WindowRequest& request) -> QWidget* {
        ++shown;
        EXPECT_EQ(request.owner, main.get());
        EXPECT_TRUE(main->OKTOEXIT()); // set before each question
        dynamic_cast<MainWindowCalls*>(request.owner)->OKTOEXIT(false);
        return nullptr;
    });
    main->close();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(main->isVisible());
    // At the end of the desktop session it is a reminder: asked once, holding nothing up.
    main->QUERYENDSESSION();
    EXPECT_EQ(shown, 2);
    programOptions().AutoClose = true;
    main->QUERYENDSESSION();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowTest, TheSessionsEndShowsTheReminderOnlyWithLeaveAndHoldsNothingUp) {
    struct Case {
        const char* name;
        bool autoClose;
        bool leave; // the session manager lets the program interact
        int reminders;
        int asked; // times the manager was asked for leave
    };
    for (const Case& c : {Case{"leave given", false, true, 1, 1}, Case{"no leave", false, false, 0, 1},
                          Case{"AutoClose", true, true, 0, 0}}) {
        SCOPED_TRACE(c.name);
        programOptions().AutoClose = c.autoClose;
        build();
        int shown = 0;
        ScopedWindowMaker exitDialog("EXITTALLYPORT", [&](const WindowRequest& request) -> QWidget* {
            ++shown;
            // "No" at the end of the session keeps nothing open.
            dynamic_cast<MainWindowCalls*>(request.owner)->OKTOEXIT(false);
            return nullptr;
        });
        int asked = 0;
        auto leave = [&] {
            ++asked;
            return c.leave;
        };
        EXPECT_EQ(main->sessionEnding(leave), c.reminders == 1);
        // A second announcement of the same end shows nothing more.
        EXPECT_FALSE(main->sessionEnding(leave));
        EXPECT_EQ(shown, c.reminders);
        EXPECT_EQ(asked, c.asked);
        // The session's end then closes the window without a further question.
        main->close();
        EXPECT_FALSE(main->isVisible());
        EXPECT_EQ(shown, c.reminders);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowTest, DropDownsShowTheirMenusAndTheChevronOffersThemAsSubmenus) {
    build();
    struct Case {
        unsigned id;
        const MenuResource* menu;
    };
    for (Case c : {Case{cmd::SetupDropDown, main->setupMenu()}, Case{cmd::HelpDropDown, main->helpMenu()},
                   Case{cmd::ReportsDropDown, main->reportsMenu()}}) {
        SCOPED_TRACE(c.id);
        // The menu waits for the user; while it is open the button looks pressed.
        bool shownPressed = false;
        QTimer::singleShot(0, [&] {
            shownPressed = pressed(c.id) && main->lastPopup() && main->lastPopup()->isVisible();
            if (main->lastPopup()) main->lastPopup()->hide();
        });
        main->ONTOOLBARMENU(c.id, QPoint(10, 10));
        EXPECT_TRUE(shownPressed);
        EXPECT_FALSE(pressed(c.id));
        ASSERT_NE(main->lastPopup(), nullptr);
        EXPECT_EQ(main->lastPopup(), const_cast<MenuResource*>(c.menu)->dropDown());
        std::unique_ptr<QMenu> copy = main->ONCHEVRONMENUGETSUBMENU(c.id);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->actions().size(), const_cast<MenuResource*>(c.menu)->dropDown()->actions().size());
    }
    EXPECT_EQ(main->ONCHEVRONMENUGETSUBMENU(cmd::SignIn), nullptr);
}

// The window after the login, drawn to a file beside the tests for a person to look at.
TEST_F(MainWindowTest, PictureAfterTheLogin) {
    programOptions().CompanyName = "Acme Freight Ltd";
    loginSession() = LoginSession{};
    main = std::make_unique<STANDARDSHELLWINDOW>();
    (new MAINMENU())->attachTo(main.get());
    main->SHOW(window::ShowState::Normal);
    LoginInputs inputs;
    inputs.commandLine.password = "secret";
    ASSERT_EQ(main->LOGINSCREEN(inputs), LoginOutcome::LoggedIn);
    ASSERT_EQ(tp::test::SessionAccess::nameId(), "1001");
    main->CREATEREBAR();
    main->resize(800, 200);
    QApplication::processEvents();
    // The offscreen platform draws no title bar: the caption goes in a strip above.
    const QImage client = main->grab().toImage();
    QImage picture(client.width(), client.height() + 22, QImage::Format_RGB32);
    picture.fill(QColor(0, 84, 147));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.drawText(QRect(6, 0, client.width() - 12, 22), Qt::AlignVCenter, main->windowTitle());
    painter.drawImage(0, 22, client);
    painter.end();
    const QString file = QStringLiteral(TP_BINARY_DIR) + QStringLiteral("/mainwindow-after-login.png");
    ASSERT_TRUE(picture.save(file));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Acme Freight Ltd"));
}
