// The main window's commands: each id reaches its window's maker once with the owner and show
// state it needs; rights, the one status board, the sign in/out refresh and the help commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "frame/registry.h"
#include "resources/menus/ids.h"
#include "shell/application.h"
#include "shell/commands.h"
#include "tests/app/shellfixture.h"
#include "tests/app/startloop.h"

using namespace tp;
using tp::window::ShowState;

namespace {

struct Call {
    std::string window;
    WindowRequest request;
};

// What a command must open, as the menus promise it.
struct Expected {
    unsigned id;
    const char* window;
    bool ownedByMain; // else by the application
    std::optional<ShowState> show;
    bool administration;
};

const std::optional<ShowState> Plain;
const std::optional<ShowState> State3 = ShowState::Centered;

const std::vector<Expected> kOpeningCommands = {
    {cmd::Resources, "RESOURCEEXPLORER", true, Plain, false},
    {cmd::Messages, "MEXPLORER", true, Plain, false},
    {cmd::Scheduler, "SCHEDULERBROWSER", true, Plain, false},
    {cmd::CompanySetup, "COMPANYSETUP", true, State3, true},
    {cmd::DeptSetup, "DEPTSETUP", false, State3, true},
    {cmd::EmployeeSetup, "EMPSETUP", false, State3, true},
    {cmd::StatusCodeSetup, "STATUSCODESSETUP", false, State3, true},
    {cmd::ResourceSetup, "RESOURCEFORM", false, State3, true},
    {cmd::ReindexFiles, "REINDEXFILES", true, State3, true},
    {cmd::PurgeHistory, "PURGE_HISTORY", true, Plain, true},
    {cmd::PurgeBookings, "PURGEBOOKINGS", true, Plain, true},
    {cmd::Preferences, "USERSETTINGS", true, State3, false},
    {cmd::CalendarGrantAccess, "CALENDARUSERS", false, State3, false},
    {cmd::CalendarGrantedToYou, "YOURACCESSLIST", false, State3, false},
    {cmd::MessageGrantAccess, "MSGUSERACCESS", false, State3, false},
    {cmd::MessageGrantedToYou, "MSGYOURACCESSLIST", false, State3, false},
    {cmd::ReportEmployeeList, "REPORT_EMPLIST", true, State3, false},
    {cmd::ReportEmployeesByDept, "REPORT_DEPTEMPLIST", true, State3, false},
    {cmd::ReportStatusByEmployee, "RPTSTATUSBYEMPLOYEE", true, State3, false},
    {cmd::ReportStatusByDept, "RPTSTATUSBYGROUP", true, State3, false},
    {cmd::ReportStatusByCode, "RPTSTATUSBYSTATUSCODE", true, State3, false},
    {cmd::ReportHistory, "REPORT_HISTORYLOG", true, State3, false},
    {cmd::ReportFutureCalendar, "RPTFUTURECALENDARBYEMPLOYEE", true, State3, false},
    {cmd::HelpHomePage, "HELPONLINE", true, Plain, false},
    {cmd::HelpAbout, "HELPABOUT", true, Plain, false},
    {cmd::HelpAboutTallyport, "HELPABOUT", true, Plain, false},
    {cmd::SignIn, "SIGNINFORM", true, Plain, false},
    {cmd::StatusBoard, "EMPEXPLORER", true, Plain, false},
};

// Every window class any command opens, each standing in with a maker that records the call.
const std::vector<std::string> kAllWindows = {"RESOURCEEXPLORER",
                                              "MEXPLORER",
                                              "SCHEDULERBROWSER",
                                              "COMPANYSETUP",
                                              "DEPTSETUP",
                                              "EMPSETUP",
                                              "STATUSCODESSETUP",
                                              "RESOURCEFORM",
                                              "REINDEXFILES",
                                              "PURGE_HISTORY",
                                              "PURGEBOOKINGS",
                                              "USERSETTINGS",
                                              "CALENDARUSERS",
                                              "YOURACCESSLIST",
                                              "MSGUSERACCESS",
                                              "MSGYOURACCESSLIST",
                                              "REPORT_EMPLIST",
                                              "REPORT_DEPTEMPLIST",
                                              "RPTSTATUSBYEMPLOYEE",
                                              "RPTSTATUSBYGROUP",
                                              "RPTSTATUSBYSTATUSCODE",
                                              "REPORT_HISTORYLOG",
                                              "RPTFUTURECALENDARBYEMPLOYEE",
                                              "HELPONLINE",
                                              "HELPABOUT",
                                              "SIGNINFORM",
                                              "EMPEXPLORER",
                                              "EXITTALLYPORT"};

// A test window in place of the status board: counts its refreshes and, as the board does,
// tells its owner when it closes.
class StandInBoard : public QWidget, public RefreshableWindow {
public:
    explicit StandInBoard(QWidget* owner) : QWidget(nullptr), owner_(owner) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    void REFRESH() override { ++refreshes; }
    int refreshes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (auto* main = dynamic_cast<MainWindowCalls*>(owner_.data())) main->OWIN(nullptr);
        QWidget::closeEvent(event);
    }

private:
    QPointer<QWidget> owner_;
};

class CommandsTest : public tp::test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        for (const std::string& name : kAllWindows) {
            makers.push_back(std::make_unique<ScopedWindowMaker>(name, [this, name](const WindowRequest& r) {
                calls.push_back({name, r});
                return nullptr;
            }));
        }
    }
    void TearDown() override {
        makers.clear();
        ShellTest::TearDown();
    }

    // Runs a command as the toolbar does; Sign In/Out opens its tables in steps first.
    bool command(unsigned id) {
        const bool known = main->MENUCOMMAND(id);
        EXPECT_TRUE(tp::test::waitUntil([&] { return !main->signInOpening(); }));
        return known;
    }

    std::vector<Call> calls;
    std::vector<std::unique_ptr<ScopedWindowMaker>> makers;
};

} // namespace

TEST_F(CommandsTest, EachCommandReachesItsWindowOnceWithItsOwnerAndShowState) {
    build();
    for (const Expected& e : kOpeningCommands) {
        SCOPED_TRACE(e.id);
        calls.clear();
        EXPECT_TRUE(command(e.id));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].window, e.window);
        EXPECT_EQ(calls[0].request.owner, e.ownedByMain ? main.get() : nullptr);
        EXPECT_EQ(calls[0].request.ownerKind,
                  e.ownedByMain ? WindowOwner::MainWindow : WindowOwner::Application);
        EXPECT_EQ(calls[0].request.showState, e.show);
        const WindowRequest& r = calls[0].request;
        EXPECT_EQ(r.owner ? r.owner : r.openedFrom, main.get()) << "it would not open over the main window";
        EXPECT_TRUE(calls[0].request.employeeId.empty());
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CommandsTest, SetupAndHelpMenuEntriesReachTheirWindowsOnce) {
    build();
    // Chosen from the Set-up menu, whose items carry labels naming operations.
    for (unsigned id : {cmd::DeptSetup, cmd::ResourceSetup, cmd::ReindexFiles, cmd::CalendarGrantedToYou,
                        cmd::HelpHomePage}) {
        SCOPED_TRACE(id);
        calls.clear();
        ASSERT_TRUE(main->setupMenu()->trigger(id) || main->helpMenu()->trigger(id));
        EXPECT_EQ(calls.size(), 1u);
    }
}

TEST_F(CommandsTest, AdministrationCommandsDoNothingBelowLevelOne) {
    // A blank level is the super user's, as the login reads it.
    for (const char* level : {"1", "", "2", "3", "0"}) {
        SCOPED_TRACE(level);
        const bool superUser = std::string(level) == "1" || std::string(level).empty();
        logIn(level);
        build();
        for (const Expected& e : kOpeningCommands) {
            calls.clear();
            EXPECT_TRUE(command(e.id));
            EXPECT_EQ(calls.size(), e.administration && !superUser ? 0u : 1u) << e.id;
        }
    }
}

TEST_F(CommandsTest, UnknownAndEffectlessIdsDoNothing) {
    build();
    // Unknown ids are left to the caller (the explorers pass their own commands through).
    for (unsigned id : {0u, 1u, cmd::AdministrationMenu, 28502u, 28540u, 99999u})
        EXPECT_FALSE(main->MENUCOMMAND(id)) << id;
    // Known ids without an effect: "Close All" and the keys Ctrl+P, Alt+F4, F1, Alt+R.
    for (unsigned id :
         {cmd::WindowCloseAll, cmd::PrintKey, cmd::CloseKey, cmd::HelpKey, cmd::ReportsDropDown})
        EXPECT_TRUE(main->MENUCOMMAND(id)) << id;
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CommandsTest, AnUnregisteredWindowIsNotOpenedAndNothingIsSaid) {
    build();
    makers.clear(); // no subsystem windows at all
    for (const Expected& e : kOpeningCommands)
        EXPECT_TRUE(command(e.id)) << e.id;
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(main->OWIN(), nullptr);
}

TEST_F(CommandsTest, OneStatusBoardUntilItClosesAndSignInRefreshesIt) {
    build();
    int boardsMade = 0;
    QPointer<StandInBoard> last;
    ScopedWindowMaker board("EMPEXPLORER", [&](const WindowRequest& r) -> QWidget* {
        ++boardsMade;
        EXPECT_EQ(r.owner, main.get());
        EXPECT_FALSE(r.showState.has_value());
        last = new StandInBoard(r.owner);
        last->show();
        return last;
    });

    // Sign in/out without a board: the dialog, nothing else.
    main->SIGNIN();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, "SIGNINFORM");

    main->MENUCOMMAND(cmd::StatusBoard);
    main->MENUCOMMAND(cmd::StatusBoard);
    EXPECT_EQ(boardsMade, 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(main->OWIN(), last.data());
    EXPECT_TRUE(last->isVisible());

    // A minimised board comes back.
    last->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(last->isMinimized());
    main->MENUCOMMAND(cmd::StatusBoard);
    EXPECT_FALSE(last->isMinimized());
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(boardsMade, 1);

    command(cmd::SignIn);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(last->refreshes, 1);

    last->close();
    QApplication::processEvents();
    EXPECT_EQ(main->OWIN(), nullptr);
    main->STATUSBOARD();
    EXPECT_EQ(boardsMade, 2);
    EXPECT_EQ(main->OWIN(), last.data());

    // A board that goes without a word is not shown again either.
    delete last.data();
    main->STATUSBOARD();
    EXPECT_EQ(boardsMade, 3);
    delete last.data();
}

TEST_F(CommandsTest, ViewingAnotherEmployeesMessagesOrCalendar) {
    build();
    main->STATUSBOARD_VIEWMESSAGES("1002");
    main->STATUSBOARD_VIEWEMPLOYEECALENDAR("1003");
    main->MESSAGES();
    main->MESSAGES();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].window, "MEXPLORER");
    EXPECT_EQ(calls[0].request.employeeId, "1002");
    EXPECT_EQ(calls[1].window, "SCHEDULERBROWSER");
    EXPECT_EQ(calls[1].request.employeeId, "1003");
    // Each command opens a further explorer of the user's own messages.
    EXPECT_EQ(calls[2].window, "MEXPLORER");
    EXPECT_EQ(calls[3].window, "MEXPLORER");
    EXPECT_TRUE(calls[3].request.employeeId.empty());
    for (const Call& c : calls)
        EXPECT_EQ(c.request.owner, main.get());
}

TEST_F(CommandsTest, HelpIndexAndExit) {
    tp::test::RecordingHelp help;
    build();
    EXPECT_TRUE(main->MENUCOMMAND(cmd::HelpContents));
    ASSERT_EQ(help.requests().size(), 1u);
    EXPECT_EQ(help.requests()[0].helpFile, QStringLiteral("TALLYPORT.HLP"));
    EXPECT_EQ(help.requests()[0].topic, QStringLiteral("HelpIndex"));
    // Chosen from the Help menu, whose entry carries the label of the operation that opens the
    // online-help dialog: the id decides, once.
    EXPECT_TRUE(main->helpMenu()->trigger(cmd::HelpContents));
    ASSERT_EQ(help.requests().size(), 2u);
    EXPECT_EQ(help.requests()[1].topic, QStringLiteral("HelpIndex"));
    EXPECT_TRUE(calls.empty());

    // Exit asks through the exit dialog when one is registered.
    EXPECT_TRUE(main->MENUCOMMAND(cmd::FileExit));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, "EXITTALLYPORT");
    // The stand-in closed without a button: OKTOEXIT stayed true and the window closed.
    EXPECT_FALSE(main->isVisible());
}

TEST_F(CommandsTest, TheSetupAndHelpKeysOpenTheirDropDowns) {
    build();
    struct Case {
        unsigned id;
        MenuResource* menu;
    };
    for (Case c : {Case{cmd::SetupDropDown, main->setupMenu()}, Case{cmd::HelpDropDown, main->helpMenu()}}) {
        SCOPED_TRACE(c.id);
        // The menu waits for the user; the key's button looks pressed while it is open.
        bool open = false;
        bool pressed = false;
        QTimer::singleShot(0, [&] {
            QMenu* menu = main->lastPopup();
            open = menu && menu->isVisible();
            BandToolBar* bar = main->rebar()->FINDTOOLBARHANDLE_(kMainToolbar);
            pressed = bar->buttonWidget(bar->commandToIndex(c.id))->isDown();
            if (menu) menu->hide();
        });
        EXPECT_TRUE(main->MENUCOMMAND(c.id));
        ASSERT_NE(main->lastPopup(), nullptr);
        EXPECT_EQ(main->lastPopup(), c.menu->dropDown());
        EXPECT_TRUE(open);
        EXPECT_TRUE(pressed);
    }
    EXPECT_TRUE(calls.empty());
}

// The chevron popup of a narrow window: hidden buttons and the copied drop-down menus send
// their commands to the main window, and the copy keeps the Administration entry greyed.
TEST_F(CommandsTest, ChevronPopupOfANarrowWindowCarriesTheHiddenCommands) {
    logIn("2");
    build();
    main->resize(150, 200);
    QApplication::processEvents();
    ASSERT_TRUE(main->rebar()->isChevronShown(0));
    ASSERT_TRUE(main->rebar()->pushChevron(0));
    QMenu* entries = main->lastPopup();
    ASSERT_NE(entries, nullptr);

    QAction* messages = nullptr;
    QAction* administration = nullptr;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (commandIdOf(a) == cmd::Messages) messages = a;
            if (a->text() == QStringLiteral("Administration")) administration = a;
            if (a->menu()) walk(a->menu());
        }
    };
    walk(entries);
    ASSERT_NE(messages, nullptr);
    ASSERT_NE(administration, nullptr);
    EXPECT_FALSE(administration->isEnabled());
    messages->trigger();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, "MEXPLORER");
    entries->hide();
}

// The program itself in index mode: no window, no question, the tables re-indexed, exit 0.
TEST(IndexModeProgram, ReindexesUnattendedAndExitsZero) {
    tp::test::StartSandbox box;
    tp::test::DataFolder folder;
    folder.addRow("EMPSERVER", {{"NAME", "Ann Example"}, {"NAME_ID", "1001"}, {"PASSWORD", "SECRET"}});
    const std::string deptIndex = folder.indexFile("DEPTSERVER");
    std::filesystem::remove(deptIndex);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("USER");
        ::unsetenv("DBUSER");
        static std::string program = TP_PROGRAM;
        std::string d = "-D", index = "INDEX", path = folder.path();
        char* argv[] = {program.data(), d.data(), path.data(), index.data(), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL); // waiting for a person: the test fails below
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.indexFile("DEPTSERVER")));
}

// A window that the application owns does not keep the program going once the main window
// has closed.
TEST_F(CommandsTest, TheProgramEndsWithTheMainWindowWhateverElseIsOpen) {
    tp::test::writeWholeFile(folder.path() + "/tallyport.ini", "[SETUP]\r\nAUTOCLOSE=YES\r\n");
    QPointer<QWidget> appOwned;
    ScopedWindowMaker dept("DEPTSETUP", [&](const WindowRequest& r) -> QWidget* {
        EXPECT_EQ(r.owner, nullptr);
        appOwned = new QWidget();
        appOwned->show();
        return appOwned;
    });
    TallyportApp app({"-D", folder.path(), "secret"});
    bool openAtClose = false;
    QObject context;
    tp::test::whenStartLoops(app, context, [&] {
        ASSERT_NE(app.mainWindow(), nullptr);
        app.mainWindow()->MENUCOMMAND(cmd::DeptSetup);
        openAtClose = appOwned && appOwned->isVisible();
        app.mainWindow()->close();
    });
    bool stuck = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        stuck = true;
        QApplication::closeAllWindows();
        QCoreApplication::exit(2);
    });
    rescue.start(10000);
    EXPECT_EQ(app.START(), 0);
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(openAtClose);
    delete appOwned.data();
}

// What opens after the login, by the user's start view.
TEST_F(CommandsTest, TheStartViewOpensItsWindowsAfterTheLogin) {
    tp::test::writeWholeFile(folder.path() + "/tallyport.ini", "[SETUP]\r\nAUTOCLOSE=YES\r\n");
    struct Case {
        const char* value;
        std::vector<std::string> windows;
    };
    for (const Case& c : {Case{"1", {"SIGNINFORM"}}, Case{"2", {"SIGNINFORM", "EMPEXPLORER"}},
                          Case{"3", {"SIGNINFORM", "MEXPLORER"}}, Case{"4", {}}}) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(CLASS_HKCU().WRITESTRING(UserKey, "STARTUP", c.value), sys::regerr::Success);
        calls.clear();
        TallyportApp app({"-D", folder.path(), "secret"});
        std::vector<std::string> beforeTheLoop;
        QObject context;
        tp::test::whenStartLoops(app, context, [&] {
            for (const Call& call : calls)
                beforeTheLoop.push_back(call.window);
            // The start registers the board folder's own status board over the stand-in.
            if (app.mainWindow()->OWIN()) beforeTheLoop.push_back("EMPEXPLORER");
            app.mainWindow()->close();
        });
        EXPECT_EQ(app.START(), 0);
        EXPECT_EQ(beforeTheLoop, c.windows);
    }
}
