#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "data/factory.h"
#include "data/layouts.h"
#include "data/tables.h"
#include "frame/options.h"
#include "frame/rebar.h"
#include "frame/registry.h"
#include "frame/session.h"
#include "frame/startupcheck.h"
#include "frame/statuscodes.h"
#include "frame/upgrade.h"
#include "frame/windowmakers.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/text.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "platform/window/frame.h"
#include "resources/menus/ids.h"
#include "shell/application.h"
#include "shell/programfiles.h"
#include "tests/app/startloop.h"
#include "tests/frame/startsandbox.h"
#include "tests/support/datafolder.h"
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/slowfiles.h"

using namespace tp;
using tp::test::DataFolder;
using tp::test::Row;
using tp::test::StartSandbox;

namespace {

Row employee(const std::string& id, const std::string& password, const std::string& option1) {
    return {{"NAME", "Employee " + id}, {"NAME_ID", id}, {"PASSWORD", password}, {"OPTION1", option1}};
}

class StartTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        ::unsetenv("USER");
        ::unsetenv("DBUSER");
        folder.addRows("EMPSERVER", {employee("1001", "SECRET", "5"), employee("1002", "NOCHECK", "0")});
        folder.addRow("STATCODE", {{"S_ID", "10"}, {"S_DESC", "Lunch"}, {"S_TYPE", "2"}, {"S_ICON", 6.0}});
        StatusCodeTable().clear();
        loginSession() = LoginSession{};
    }

    // Runs START; once its event loop runs, `inLoop` looks at the program and the main
    // window is closed as a user would close it.
    int start(const std::vector<std::string>& args, std::function<void(TallyportApp&)> inLoop = {}) {
        TallyportApp app(args);
        bool loopRan = false;
        bool exitQuestionAsked = false;
        // Only START's own event loop counts, not the login dialog's.
        QObject context;
        tp::test::whenStartLoops(app, context, [&] {
            loopRan = true;
            if (inLoop) inLoop(app);
            if (!app.mainWindow()) return;
            // With a user logged in the close asks the exit question: answered Yes.
            tp::test::DialogRunner exitQuestion;
            exitQuestion.then([&](QDialog& d) {
                exitQuestionAsked = d.windowTitle() == QStringLiteral("Exit Tallyport");
                tp::test::click(d, QStringLiteral("BUTTON_YES"));
            });
            exitQuestion.run([&] { app.mainWindow()->close(); });
        });
        int code = app.START();
        EXPECT_EQ(app.mainWindow(), nullptr);
        app_ = {app.loginOutcome(), app.startView()};
        loopRanLast = loopRan;
        exitQuestionLast = exitQuestionAsked;
        return code;
    }

    StartSandbox sandbox;
    // The start view's sign in/out dialog is modal and would wait for a person: a stand-in.
    std::optional<ScopedWindowMaker> signIn{std::in_place, "SIGNINFORM",
                                            [](const WindowRequest&) -> QWidget* { return nullptr; }};
    DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
    std::pair<std::optional<LoginOutcome>, std::optional<StartView>> app_;
    bool loopRanLast = false;
    bool exitQuestionLast = false;
};

} // namespace

TEST_F(StartTest, PasswordArgumentLogsInAndRunsTheEventLoop) {
    bool timerActive = false;
    int timerChecked = 0;
    bool hasMenu = false;
    QString caption;
    const int code = start({"-D", folder.path(), "secret"}, [&](TallyportApp& app) {
        timerActive = app.mainWindow()->windowTimerActive(TallyportApp::MessageCheckTimer);
        hasMenu = app.mainWindow()->menu() != nullptr;
        caption = app.mainWindow()->windowTitle();
        ++timerChecked;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(loopRanLast);
    EXPECT_EQ(timerChecked, 1);
    EXPECT_TRUE(timerActive);
    EXPECT_TRUE(hasMenu);
    EXPECT_EQ(caption, QStringLiteral("TALLYPORT v9.1")); // no company name set
    EXPECT_EQ(app_.first, LoginOutcome::LoggedIn);
    EXPECT_EQ(app_.second, StartView::SignIn);
    EXPECT_EQ(tp::test::SessionAccess::nameId(), "1001");
    EXPECT_EQ(programOptions().DataPath, folder.path() + "/");
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/tallyport.ini"));
    ASSERT_EQ(StatusCodeTable().size(), 3u);
    EXPECT_EQ(StatusCodeTable()[2].S_ID, "10");
    // Closing with a user logged in asks the exit question first (answered Yes).
    EXPECT_TRUE(exitQuestionLast);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(StartTest, NoTimerWithoutCheckMinutesAndTheStartViewFromTheRegistry) {
    ASSERT_EQ(CLASS_HKCU().WRITESTRING(UserKey, "STARTUP", "4"), sys::regerr::Success);
    bool timerActive = true;
    EXPECT_EQ(start({"-D", folder.path(), "nocheck"},
                    [&](TallyportApp& app) {
                        timerActive = app.mainWindow()->windowTimerActive(TallyportApp::MessageCheckTimer);
                    }),
              0);
    EXPECT_FALSE(timerActive);
    EXPECT_EQ(app_.second, StartView::MainWindowOnly);
}

TEST_F(StartTest, IndexModeReindexesUnattendedBuildsNothingAndEnds) {
    // The re-index runs: a missing index file is there again afterwards.
    std::filesystem::remove(folder.indexFile("DEPTSERVER"));
    ASSERT_FALSE(std::filesystem::exists(folder.indexFile("DEPTSERVER")));
    // Nobody is at the screen of a nightly job: no window may be shown.
    struct ShownWindows : QObject {
        int count = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
                ++count;
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    EXPECT_EQ(start({"-D", folder.path(), "INDEX", "secret"}), 0);
    qApp->removeEventFilter(&shown);
    EXPECT_EQ(shown.count, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.indexFile("DEPTSERVER")));
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(loopRanLast);
    EXPECT_EQ(app_.first, LoginOutcome::IndexMode);
    EXPECT_FALSE(app_.second.has_value());
    EXPECT_TRUE(programOptions().IndexMode);
    EXPECT_TRUE(StatusCodeTable().empty());
    EXPECT_EQ(tp::test::SessionAccess::key(), "");
}

TEST_F(StartTest, IndexModeRepairsADamagedEmployeeIndex) {
    // A damaged index makes its table fail to open; index mode is the way to repair it.
    const std::string cdx = folder.indexFile("EMPSERVER");
    {
        std::FILE* f = std::fopen(cdx.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const unsigned char junk[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::fwrite(junk, 1, sizeof junk, f);
        std::fclose(f);
    }
    EXPECT_EQ(start({"-D", folder.path(), "INDEX"}), 0);
    EXPECT_EQ(boxes.count(), 0u);
    data::EMPSERVER employees;
    ASSERT_TRUE(employees.isOpen());
    ASSERT_TRUE(employees.SETORDER(std::string("NAME_ID")));
    EXPECT_TRUE(employees.SEEK(std::string("1002")));
}

TEST_F(StartTest, NobodyLoggedInEndsWithoutTheEventLoop) {
    tp::test::DialogRunner runner;
    runner.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_CANCEL")); });
    int code = -1;
    ASSERT_TRUE(runner.run([&] { code = start({"-D", folder.path()}); })) << runner.error().toStdString();
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(loopRanLast);
    EXPECT_EQ(app_.first, LoginOutcome::NobodyLoggedIn);
    EXPECT_TRUE(StatusCodeTable().empty());
}

TEST_F(StartTest, MissingEmployeeTableEndsAfterTheError) {
    std::filesystem::remove(folder.tableFile("EMPSERVER"));
    EXPECT_EQ(start({"-D", folder.path(), "secret"}), 1);
    EXPECT_FALSE(loopRanLast);
    // The layout check in the main window's construction is the first open: it ends the
    // program before the login.
    EXPECT_FALSE(app_.first.has_value());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, tp::window::MessageKind::Error);
    EXPECT_TRUE(boxes.last().text.startsWith(dataFileErrorText() + QStringLiteral(": ")));
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Emp.dbf not found")));
}

TEST_F(StartTest, ATableThatFailsToOpenLaterIsNamedAndTheProgramGoesOn) {
    // The status codes are read after the login: without their table the program says which
    // table is missing and that it goes on without it, instead of offering fewer statuses in
    // silence (and gives no advice to start again, since it carries on).
    std::filesystem::remove(folder.tableFile("STATCODE"));
    EXPECT_EQ(start({"-D", folder.path(), "secret"}), 0);
    EXPECT_TRUE(loopRanLast);
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, tp::window::MessageKind::Error);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(QStringLiteral("The table Statcode.dbf could not be opened. "
                                                                "Tallyport goes on without it")))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_FALSE(boxes.boxes()[0].text.contains(QStringLiteral("try starting")));
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("Statcode.dbf not found")))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_EQ(StatusCodeTable().size(), 2u); // In and Out
}

// Every index that is missing or lacks a tag is named at start, with the re-index as the
// remedy; the program goes on (the administrator can run the re-index from it).
TEST_F(StartTest, EveryMissingIndexIsNamedAtStartWithTheReindex) {
    std::filesystem::remove(folder.indexFile("HISTORY"));
    std::filesystem::remove(folder.indexFile("DEPTSERVER"));
    {
        table::Table dept;
        ASSERT_TRUE(dept.open(folder.tableFile("DEPTSERVER"), {table::ShareMode::Exclusive, false}));
        ASSERT_TRUE(dept.createOrder("DEPT", "DEPT_ID"));
    }
    EXPECT_EQ(start({"-D", folder.path(), "secret"}), 0);
    EXPECT_TRUE(loopRanLast);
    ASSERT_EQ(boxes.count(), 1u);
    const QString text = boxes.last().text;
    EXPECT_EQ(boxes.last().kind, tp::window::MessageKind::Error);
    // Each index as the folder has it (or as the re-index writes it): the table's own stem.
    EXPECT_TRUE(text.contains(QStringLiteral("history.dbf: no index file history.cdx")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Dept.dbf: index Dept.cdx has no tag DEPT_NAME")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Emp.dbf"))) << text.toStdString();
    // The re-index where the menus have it.
    EXPECT_TRUE(text.contains(QStringLiteral("rebuilt them: ") + toolbarCommandPath(cmd::ReindexFiles) +
                              QStringLiteral(", or")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("tallyport -D ") + QString::fromStdString(folder.path()) +
                              QStringLiteral(" INDEX")));
}

// Something shows at once while the data folder opens: a small window until the main window
// can show, then the main window with the same line, cleared as the start view opens.
TEST_F(StartTest, TheProgramShowsItIsStartingWhileTheDataFolderOpens) {
    auto startingWindow = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("StartingWindow") && w->isVisible()) return w;
        return nullptr;
    };
    // The first opens: a table that is missing ends the program while the window is up.
    DataFolder broken;
    std::filesystem::remove(broken.tableFile("EMPSERVER"));
    QString shownWhileOpening;
    boxes.onShow([&](const tp::test::RecordedBox&) {
        if (QWidget* w = startingWindow()) shownWhileOpening = w->findChild<QLabel*>()->text();
    });
    EXPECT_EQ(start({"-D", broken.path(), "secret"}), 1);
    EXPECT_EQ(shownWhileOpening,
              openingDataFolderText() + QStringLiteral("\n") + QString::fromStdString(broken.path()));
    EXPECT_EQ(startingWindow(), nullptr);

    // After the main window shows: a table missing from the reads after the login finds the
    // main window up, saying what it does, and the small window gone.
    std::filesystem::remove(folder.tableFile("STATCODE"));
    boxes.clear();
    bool mainShown = false;
    QString mainLine;
    QWidget* smallWindow = reinterpret_cast<QWidget*>(1);
    boxes.onShow([&](const tp::test::RecordedBox&) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<window::ShellWindow*>(w); main && main->isVisible()) {
                mainShown = true;
                mainLine = main->statusText();
            }
        smallWindow = startingWindow();
    });
    QString lineInTheLoop = QStringLiteral("not looked at");
    EXPECT_EQ(start({"-D", folder.path(), "secret"},
                    [&](TallyportApp& app) { lineInTheLoop = app.mainWindow()->statusText(); }),
              0);
    ASSERT_GE(boxes.count(), 1u); // Statcode.dbf could not be opened
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(mainLine, openingDataFolderText());
    EXPECT_EQ(smallWindow, nullptr);
    EXPECT_EQ(lineInTheLoop, QString());
}

// The main window once it is on the screen; null before.
window::ShellWindow* shownMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<window::ShellWindow*>(w); main && main->isVisible()) return main;
    return nullptr;
}

// The status line says the data folder is being opened only while it is: not behind the login
// dialog, nor behind the box that names the missing indexes, which both wait for the user.
TEST_F(StartTest, NothingSaysTheFolderIsOpeningWhileTheLoginOrABoxWaits) {
    std::filesystem::remove(folder.indexFile("HISTORY"));
    QString behindLogin = QStringLiteral("not seen");
    QString behindBox = QStringLiteral("not seen");
    boxes.onShow([&](const tp::test::RecordedBox&) {
        if (window::ShellWindow* main = shownMainWindow()) behindBox = main->statusText();
    });
    tp::test::DialogRunner login;
    login.then([&](QDialog& d) {
        if (window::ShellWindow* main = shownMainWindow()) behindLogin = main->statusText();
        tp::test::typeText(d, QStringLiteral("MPASSWORD"), QStringLiteral("secret"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    int code = -1;
    ASSERT_TRUE(login.run(
        [&] {
            code = start({"-D", folder.path()});
        },
        30000))
        << login.error().toStdString();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app_.first, LoginOutcome::LoggedIn);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("history.dbf: no index file")));
    EXPECT_EQ(behindLogin.toStdString(), "");
    EXPECT_EQ(behindBox.toStdString(), "");
}

// The names (in lower case) of the files of `folder` this process has open.
std::set<std::string> filesOpenIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    const std::string prefix = folder + "/";
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind(prefix, 0) == 0) names.insert(lower(target.substr(prefix.size())));
    }
    return names;
}

// The start keeps tables open for its later steps, but none while a box waits for the user:
// behind the login's notice and dialog only the employee table they read is open.
TEST_F(StartTest, NoTableTheStartKeepsStaysOpenWhileTheLoginWaits) {
    std::set<std::string> behindNotice = {"not seen"};
    std::set<std::string> behindDialog = {"not seen"};
    boxes.onShow([&](const tp::test::RecordedBox&) { behindNotice = filesOpenIn(folder.path()); });
    tp::test::DialogRunner login;
    login.then([&](QDialog& d) {
        behindDialog = filesOpenIn(folder.path());
        tp::test::typeText(d, QStringLiteral("MPASSWORD"), QStringLiteral("secret"));
        tp::test::click(d, QStringLiteral("BUTTON_OK"));
    });
    int code = -1;
    ASSERT_TRUE(login.run(
        [&] {
            code = start({"-D", folder.path(), "wrong"});
        },
        30000))
        << login.error().toStdString();
    EXPECT_EQ(code, 0);
    ASSERT_EQ(boxes.count(), 1u); // the command line password was not found
    const std::set<std::string> employees{"emp.cdx", "emp.dbf"};
    EXPECT_EQ(behindNotice, employees);
    EXPECT_EQ(behindDialog, employees);
}

// Nor behind the start's other boxes: the layout upgrade's notice and the missing indexes.
TEST_F(StartTest, NoTableTheStartKeepsStaysOpenBehindItsBoxes) {
    struct Case {
        const char* name;
        std::function<void(DataFolder&)> prepare;
        QString box;
    };
    const std::vector<Case> cases{
        {"an old message table",
         [](DataFolder& f) { f.writeTable("MESSAGES.DBF", tp::test::olderMessageLayout()); },
         upgradeNotice(UpgradeTable::Messages)},
        {"a missing index", [](DataFolder& f) { std::filesystem::remove(f.indexFile("DEPTSERVER")); },
         QStringLiteral("These indexes are missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder f;
        f.addRow("EMPSERVER", employee("1001", "SECRET", "5"));
        c.prepare(f);
        boxes.clear();
        std::set<std::string> behindBox = {"not seen"};
        boxes.onShow([&](const tp::test::RecordedBox& box) {
            if (box.text.startsWith(c.box)) behindBox = filesOpenIn(f.path());
        });
        EXPECT_EQ(start({"-D", f.path(), "secret"}), 0);
        EXPECT_EQ(behindBox, std::set<std::string>{});
    }
}

// While the data folder still opens after the login (the indexes are being looked at), the menu
// bar's popups hold their items, and File's Exit ends the program after the exit question.
TEST_F(StartTest, TheMenusHoldTheirItemsAndExitEndsTheProgramWhileTheFolderOpens) {
    struct HookOff {
        ~HookOff() { table::File::setCallHook({}); }
    } hookOff;
    std::map<QString, QStringList> items;
    bool duringStart = false;
    bool asked = false;
    QObject context;
    table::File::setCallHook([&] {
        // Logged in, and the opening not over: the status codes are its last step.
        if (asked || trim(tp::test::SessionAccess::key()).empty() || !StatusCodeTable().empty()) return;
        window::ShellWindow* main = shownMainWindow();
        if (!main) return;
        asked = true;
        QTimer::singleShot(0, &context, [&, main] {
            duringStart = StatusCodeTable().empty();
            QAction* exit = nullptr;
            for (QAction* top : main->menuBar()->actions())
                if (QMenu* popup = top->menu()) {
                    emit popup->aboutToShow(); // as it opens
                    for (QAction* a : popup->actions()) {
                        if (!a->isSeparator() && a->isVisible()) items[top->text()] << a->text();
                        if (a->text() == QStringLiteral("Exit") && a->isEnabled()) exit = a;
                    }
                }
            ASSERT_NE(exit, nullptr);
            tp::test::DialogRunner question;
            question.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_YES")); });
            EXPECT_TRUE(question.run([&] { exit->trigger(); })) << question.error().toStdString();
        });
    });
    EXPECT_EQ(start({"-D", folder.path(), "secret"}), 0);
    EXPECT_TRUE(duringStart);
    EXPECT_FALSE(loopRanLast) << "the start view opened: Exit did not end the start";
    EXPECT_EQ(items[QStringLiteral("File")], QStringList{QStringLiteral("Exit")});
    EXPECT_EQ(items[QStringLiteral("Window")], QStringList{QStringLiteral("Close All")});
    EXPECT_EQ(items[QStringLiteral("Help")], QStringList{QStringLiteral("About Tallyport")});
}

// On a slow file server every call to the file system takes its time, and the data folder's
// opening makes hundreds: it goes one table at a time, and between two tables the event loop
// runs (the windows paint, the clock goes on), never a whole series of openings at once.
TEST_F(StartTest, TheEventLoopRunsBetweenTheTablesWhileTheFolderOpens) {
    struct HookOff {
        ~HookOff() { table::File::setCallHook({}); }
    } hookOff;
    // The calls of one table's opening: the employee table's, the largest.
    folder.use();
    long oneTable = 0;
    table::File::setCallHook([&] { ++oneTable; });
    {
        data::EMPSERVER employees;
        ASSERT_TRUE(employees.isOpen());
    }
    // The start, with a timer of no interval, which fires at every turn of the event loop.
    long sinceTurn = 0;
    long longest = 0;
    bool counting = true;
    table::File::setCallHook([&] {
        if (counting) longest = std::max(longest, ++sinceTurn);
    });
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] { sinceTurn = 0; });
    turn.start();
    EXPECT_EQ(start({"-D", folder.path(), "secret"}, [&](TallyportApp&) { counting = false; }), 0);
    EXPECT_TRUE(loopRanLast);
    EXPECT_GT(oneTable, 0);
    EXPECT_LE(longest, oneTable * 3 / 2)
        << "calls without a turn of the loop: " << longest << "; one table's opening: " << oneTable;
}

// Counts the openings of the files of a folder, as the kernel reports them.
class FileOpenings {
public:
    explicit FileOpenings(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watching_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) >= 0;
    }
    ~FileOpenings() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOpenings(const FileOpenings&) = delete;
    FileOpenings& operator=(const FileOpenings&) = delete;
    bool watching() const { return watching_; }
    // The openings of each file (its name in lower case) since the last call.
    std::map<std::string, int> take() {
        std::map<std::string, int> counts;
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0) ++counts[lower(std::string(e->name))];
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return counts;
    }

private:
    int fd_;
    bool watching_ = false;
};

// With every call to the file server taking 20 ms, no step of the start holds the event loop
// for more than half a second, from the start to the start view's Sign In/Out on the screen:
// the tables' check, the login, the indexes, the status codes and the Sign In/Out's own opening.
// Each table is opened once for all of them, and nothing the start opened stays open but what
// the Sign In/Out shows; after it, nothing.
TEST_F(StartTest, OnASlowFileServerTheStartNeverHoldsTheEventLoop) {
    std::vector<Row> many;
    for (int i = 0; i < 50; ++i)
        many.push_back(employee(std::to_string(2000 + i), "PW" + std::to_string(i), "5"));
    folder.addRows("EMPSERVER", many);
    folder.use();
    FileOpenings openings(folder.path());
    ASSERT_TRUE(openings.watching());
    // How often a lone opening of each table opens its files.
    for (const data::TableLayout& layout : data::officeTables())
        ASSERT_TRUE(data::makeServer(layout.className)->isOpen()) << layout.className;
    const std::map<std::string, int> oneOpening = openings.take();

    signIn.reset(); // the real Sign In/Out
    long long longest = -1;
    long calls = 0;
    QString shownUser;
    std::map<std::string, int> opened;
    std::set<std::string> openWhileShown;
    std::set<std::string> openAfter = {"not looked at"};
    {
        tp::test::SlowFileServer server(20);
        TallyportApp app({"-D", folder.path(), "secret"});
        bool seen = false;
        bool closing = false;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!seen && modal && modal->windowTitle() == QStringLiteral("Sign In/Out")) {
                seen = true;
                longest = server.longestStopMs();
                calls = server.calls();
                opened = openings.take();
                openWhileShown = filesOpenIn(folder.path());
                shownUser = tp::test::textOf(*modal, QStringLiteral("MUSER"));
                tp::test::click(*modal, QStringLiteral("BUTTON_CANCEL"));
                return;
            }
            if (closing || modal || !app.startView() || !app.mainWindow()) return;
            closing = true;
            look.stop();
            openAfter = filesOpenIn(folder.path());
            tp::test::DialogRunner exitQuestion;
            exitQuestion.then([](QDialog& d) { tp::test::click(d, QStringLiteral("BUTTON_YES")); });
            exitQuestion.run([&] { app.mainWindow()->close(); });
        });
        look.start();
        EXPECT_EQ(app.START(), 0);
        EXPECT_TRUE(seen) << "no Sign In/Out";
    }
    EXPECT_EQ(shownUser, QStringLiteral("Employee 1001"));
    EXPECT_GT(calls, 0);
    EXPECT_LE(longest, 500) << "over " << calls << " calls";
    for (const data::TableLayout& layout : data::officeTables()) {
        const std::string file = lower(std::string(layout.fileName));
        EXPECT_EQ(opened[file], oneOpening.at(file)) << file << " opened more than once";
    }
    EXPECT_EQ(openWhileShown, (std::set<std::string>{"emp.dbf", "emp.cdx", "messages.dbf", "messages.cdx"}));
    EXPECT_EQ(openAfter, std::set<std::string>{});
}

TEST_F(StartTest, AFolderWithoutTablesIsNamedOnTheScreen) {
    const std::string empty = sandbox.folder("empty");
    for (const std::string& where : {sandbox.root + "/no such folder", empty}) {
        SCOPED_TRACE(where);
        boxes.clear();
        EXPECT_EQ(start({"-D", where, "secret"}), 1);
        EXPECT_FALSE(app_.first.has_value()); // ended before the login
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_TRUE(boxes.last().text.startsWith(dataFileErrorText()));
        EXPECT_TRUE(boxes.last().text.contains(QString::fromStdString(where)));
        // How the folder is given on this system, not a Windows shortcut's fields.
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("tallyport -D ")));
        EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("Start In")));
    }
    EXPECT_TRUE(std::filesystem::is_empty(empty));
}

// The program itself, on the offscreen platform, ended from outside by SIGTERM.
namespace {

struct ProgramRun {
    int exitCode = -1;
    bool iniAppeared = false;
};

// Whether the process holds open every one of `files` (paths) at this moment, and none of
// `closed`.
bool holdsOpen(pid_t pid, const std::vector<std::string>& files, const std::vector<std::string>& closed) {
    std::error_code ec;
    std::vector<std::string> open;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        open.push_back(std::filesystem::read_symlink(fd.path(), ec).string());
    for (const std::string& f : files)
        if (std::find(open.begin(), open.end(), f) == open.end()) return false;
    for (const std::string& f : closed)
        if (std::find(open.begin(), open.end(), f) != open.end()) return false;
    return true;
}

// Runs the program with `args` and ends it by SIGTERM once its ini file has appeared and the
// process holds every one of `heldFiles` open and none of `closedFiles`.
ProgramRun runProgram(const StartSandbox& box, const std::vector<std::string>& args,
                      const std::string& iniPath, const std::vector<std::string>& heldFiles = {},
                      const std::vector<std::string>& closedFiles = {}) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", box.config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", box.data.c_str(), 1);
        ::unsetenv("USER");
        ::unsetenv("DBUSER");
        std::vector<char*> argv;
        static std::string program = TP_PROGRAM;
        argv.push_back(program.data());
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(60);
    while (steady_clock::now() < deadline && !std::filesystem::exists(iniPath))
        std::this_thread::sleep_for(milliseconds(20));
    run.iniAppeared = std::filesystem::exists(iniPath);
    while (steady_clock::now() < deadline && !heldFiles.empty() && !holdsOpen(pid, heldFiles, closedFiles))
        std::this_thread::sleep_for(milliseconds(20));
    ::kill(pid, SIGTERM);
    int status = 0;
    // A program that does not end on SIGTERM is killed, and the test fails.
    for (int i = 0; i < 3000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(milliseconds(20));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(ProgramTest, StartsLogsInAndRunsUntilTerminated) {
    StartSandbox box;
    DataFolder folder;
    folder.addRow("EMPSERVER", employee("1001", "SECRET", "5"));
    const std::string ini = folder.path() + "/tallyport.ini";

    // Ended once logged in: the start view's sign in/out dialog holds the employee and message
    // tables open while it waits. (The start keeps them open before it too, but then with the
    // history table, or the status codes', which it reads last.)
    const std::vector<std::string> signInTables{folder.tableFile("EMPSERVER"),
                                                folder.tableFile("MESSAGESERVER")};
    ProgramRun loggedIn = runProgram(box, {"-D", folder.path(), "secret"}, ini, signInTables,
                                     {folder.tableFile("HISTORY"), folder.tableFile("STATCODE")});
    EXPECT_TRUE(loggedIn.iniAppeared);
    EXPECT_EQ(loggedIn.exitCode, 0);

    // Without a password the login dialog waits; ended there, nobody has logged in.
    std::filesystem::remove(ini);
    ProgramRun waiting = runProgram(box, {"-D", folder.path()}, ini);
    EXPECT_TRUE(waiting.iniAppeared);
    EXPECT_EQ(waiting.exitCode, 1);

    // A wrong password first shows its notice, then the dialog: both close.
    std::filesystem::remove(ini);
    ProgramRun wrong = runProgram(box, {"-D", folder.path(), "wrong"}, ini);
    EXPECT_TRUE(wrong.iniAppeared);
    EXPECT_EQ(wrong.exitCode, 1);
}

// The program on a folder that is no data folder: the error on standard error (and, until it
// is ended, on the screen), a failing exit status, and not a file written.
TEST(ProgramTest, ANonDataFolderIsNamedOnStandardErrorAndGetsNoFile) {
    StartSandbox box;
    const std::string parent = box.folder("place");
    const std::string empty = box.folder("place/empty");
    for (const std::string& where : {parent + "/no such folder", empty}) {
        SCOPED_TRACE(where);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(box.config));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(box.data));
        env.remove(QStringLiteral("USER"));
        env.remove(QStringLiteral("DBUSER"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TP_PROGRAM), {QStringLiteral("-D"), QString::fromStdString(where)});
        QByteArray err;
        // The lines come before the box; the box waits for a person, so the test ends it. Other
        // lines (a warning of the platform) may come first: wait for the folder's.
        const auto folderLineRead = [&err] {
            const qsizetype at = err.indexOf("Data folder tried: ");
            return at >= 0 && err.indexOf('\n', at) >= 0;
        };
        for (int i = 0; i < 600 && !folderLineRead() && p.state() != QProcess::NotRunning; ++i) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        p.terminate();
        if (!p.waitForFinished(30000)) p.kill();
        p.waitForFinished(5000);
        err += p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(p.exitCode(), 0);
        const QString text = QString::fromUtf8(err);
        EXPECT_TRUE(text.contains(QStringLiteral("tallyport: ") + startupErrorHeading(QString())))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Data folder tried: ") + QString::fromStdString(where)))
            << text.toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(parent + "/no such folder"));
    EXPECT_TRUE(std::filesystem::is_empty(empty));
}

// Help and the version are printed, and the program ends at once, with no display and no data
// folder: "--version" is no password to log in with. The version names the data folder this
// command line would start on, and what is wrong with it.
TEST(ProgramTest, HelpAndTheVersionArePrintedAndTheProgramEnds) {
    StartSandbox box;
    const std::string here = box.dataFolder("office");
    struct Case {
        QStringList args;
        std::vector<QString> says;
    };
    const QString version =
        QStringLiteral("Tallyport ") + QString::fromStdString(ProgramOptions{}.ProgramVersion);
    const QString folder = QString::fromStdString(here);
    for (const Case& c :
         {Case{{QStringLiteral("--help")}, {QStringLiteral("-D <folder>"), QStringLiteral("INDEX")}},
          Case{{QStringLiteral("-h")}, {QStringLiteral("-D <folder>"), QStringLiteral("INDEX")}},
          Case{{QStringLiteral("--version")},
               {version + QStringLiteral("\n"),
                QStringLiteral("\nData folder: ") + folder + QStringLiteral("\n")}},
          Case{{QStringLiteral("-D"), QStringLiteral("../elsewhere/"), QStringLiteral("--version")},
               {QStringLiteral("\nData folder: ") + QString::fromStdString(box.root) +
                QStringLiteral("/elsewhere; the folder does not exist\n")}}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(TP_PROGRAM), c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString& said : c.says)
            EXPECT_TRUE(out.contains(said)) << out.toStdString();
        EXPECT_TRUE(p.readAllStandardError().isEmpty());
    }
}

// A report whose layout is missing names the folder it was looked for in, the one that
// `tallyport --help` names, so that whoever installed the program knows where to put it.
TEST(ProgramTest, AMissingLayoutIsNamedWithTheFolderHelpNames) {
    StartSandbox box;
    const QString folder = QString::fromStdString(box.folder("layouts"));
    report::setLayoutFolder(folder);
    tp::test::ScriptedMessageBoxes boxes;
    {
        report::RpReport missing(nullptr, QStringLiteral("EMPLIST.RPT"));
        EXPECT_FALSE(missing.IsValid());
    }
    const std::string help = programFilesText();
    report::setLayoutFolder({});
    ASSERT_EQ(boxes.count(), 1u);
    const QString text = boxes.last().text;
    EXPECT_TRUE(text.contains(QStringLiteral("\"EMPLIST.RPT\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(folder)) << text.toStdString();
    EXPECT_NE(help.find("Report layouts and help page: " + folder.toStdString() + "\n"), std::string::npos)
        << help;
}

// A command line the program cannot take for what was meant is refused with the usage, before
// anything is opened or written and before a display is looked for: "-D" without a folder
// after it (the current folder is not taken for the one the user forgot to name), an option it
// does not know (not tried as a password), a folder typed without "-D" (neither a password nor,
// with INDEX, the current folder's re-index). The line repeats no argument: it may be a password.
TEST(ProgramTest, ACommandLineThatCannotBeMeantIsRefusedWithTheUsage) {
    StartSandbox box;
    const std::string here = box.folder("here");
    const QString office = QString::fromStdString(box.folder("office"));
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("-D")}, QStringList{QStringLiteral("secret"), QStringLiteral("-d")},
          QStringList{QStringLiteral("-D"), QStringLiteral(" "), QStringLiteral("INDEX")},
          QStringList{QStringLiteral("--verison")}, QStringList{QStringLiteral("-v")},
          QStringList{QStringLiteral("-V"), QStringLiteral("-D"), office}, QStringList{office},
          QStringList{office, QStringLiteral("INDEX")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(box.config));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(box.data));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(here));
        p.start(QStringLiteral(TP_PROGRAM), arguments);
        if (!p.waitForFinished(30000)) p.kill();
        p.waitForFinished(5000);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        std::vector<std::string> given;
        for (const QString& a : arguments)
            given.push_back(a.toStdString());
        const std::string refusal = commandLineRefusal(parseCommandLine(given));
        const std::string err = QString::fromUtf8(p.readAllStandardError()).toStdString();
        ASSERT_FALSE(refusal.empty());
        EXPECT_EQ(err.rfind("tallyport: " + refusal + "\n\n" + commandLineHelp(), 0), 0u) << err;
        const std::string line = err.substr(0, err.find('\n'));
        for (const std::string& a : given)
            if (a.size() > 2) {
                EXPECT_EQ(line.find(a), std::string::npos) << line;
            }
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(std::filesystem::is_empty(here));
        EXPECT_TRUE(std::filesystem::is_empty(office.toStdString()));
    }
}

// Index mode from a scheduled job prints only its own lines: after a clean run, none at all,
// even where Qt would note its environment (no XDG_RUNTIME_DIR).
TEST(ProgramTest, IndexModePrintsOnlyItsOwnLines) {
    StartSandbox box;
    DataFolder folder;
    folder.addRow("EMPSERVER", employee("1001", "SECRET", "5"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(box.config));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(box.data));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TP_PROGRAM),
            {QStringLiteral("-D"), QString::fromStdString(folder.path()), QStringLiteral("INDEX")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QString());
}

namespace {

// Whether an account that is neither the owner nor in the group of any folder on the way may
// pass through every folder down to `path`.
bool othersMayReach(const std::filesystem::path& path) {
    for (std::filesystem::path p = std::filesystem::absolute(path);; p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (p == p.root_path()) return true;
    }
}

// Sanitizer options (name=value pairs joined by ':') with the file of any "suppressions=" copied
// into `folder` and named there, so that another account can read it.
std::string withSuppressionsIn(const std::string& options, const std::string& folder) {
    std::string out;
    size_t start = 0;
    while (start <= options.size()) {
        size_t end = options.find(':', start);
        if (end == std::string::npos) end = options.size();
        std::string item = options.substr(start, end - start);
        const std::string key = "suppressions=";
        if (item.rfind(key, 0) == 0) {
            const std::filesystem::path from = item.substr(key.size());
            const std::filesystem::path to = std::filesystem::path(folder) / from.filename();
            std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::permissions(to, std::filesystem::perms::others_read,
                                         std::filesystem::perm_options::add);
            item = key + to.string();
        }
        if (!item.empty()) out += (out.empty() ? "" : ":") + item;
        start = end + 1;
    }
    return out;
}

} // namespace

// Index mode on a data folder that its job cannot write (a read-only mount, an account without
// the rights) says so in one line, naming the folder and the cause, rather than once per table;
// nothing is tried, and the exit status fails.
TEST(ProgramTest, IndexModeOnAFolderItCannotWriteSaysSoInOneLine) {
    StartSandbox box;
    DataFolder folder;
    folder.addRow("EMPSERVER", employee("1001", "SECRET", "5"));
    namespace fs = std::filesystem;
    // Others may read the folder and the settings: the account of the job below may be another.
    fs::permissions(box.root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (const std::string& home : {box.config, box.data}) {
        fs::create_directories(home);
        fs::permissions(home, fs::perms::all);
    }
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    struct Writable {
        std::string path;
        ~Writable() { std::filesystem::permissions(path, std::filesystem::perms::owner_all); }
    } writableAgain{folder.path()};
    auto names = [&folder] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = names();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(box.config));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(box.data));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(box.config));
    p.setProcessEnvironment(env);
    // The system's administrator writes wherever the modes say no: as such, the job runs under
    // an account without rights of its own ("nobody"). That account may not reach the build (a
    // clone in /root, or in a folder of mode 700): it runs a copy of the program, with a copy of
    // the sanitizers' suppressions, from a folder it can reach.
    QString program = QStringLiteral(TP_PROGRAM);
    if (::geteuid() == 0) {
        const std::string copies = box.folder("program");
        fs::permissions(copies, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        for (const std::string& reached : {copies, folder.path()})
            if (!othersMayReach(reached))
                GTEST_SKIP() << "an account without rights of its own cannot reach " << reached
                             << " (a folder above it is closed to others); set TMPDIR to a folder it can";
        const std::string copy = copies + "/tallyport";
        fs::copy_file(TP_PROGRAM, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        program = QString::fromStdString(copy);
        for (const char* options : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (env.contains(QString::fromLatin1(options)))
                env.insert(QString::fromLatin1(options),
                           QString::fromStdString(withSuppressionsIn(
                               env.value(QString::fromLatin1(options)).toStdString(), copies)));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(copies));
        p.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        });
    }
    p.start(program, {QStringLiteral("-D"), QString::fromStdString(folder.path()), QStringLiteral("INDEX")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0].toStdString(),
              "tallyport: " + indexModeFolderText(folder.path(), std::strerror(EACCES)));
    EXPECT_EQ(names(), before);
}

// A platform named by QT_QPA_PLATFORM (or -platform) that has no display to start on gets the
// program's one line and status 1, as no display at all does, instead of Qt's abort.
// The line names the platform as the user chose it: the variable, or the argument (which Qt
// takes over the variable); with no variable set, the argument alone.
TEST(ProgramTest, APlatformThatCannotStartIsToldInOneLine) {
    struct Case {
        const char* platform; // QT_QPA_PLATFORM; null: not set
        QStringList arguments;
        const char* named;        // what the line blames
        const char* wayland = ""; // WAYLAND_DISPLAY, in an empty XDG_RUNTIME_DIR
    };
    StartSandbox box;
    const QString runtime = QString::fromStdString(box.folder("runtime"));
    const QStringList waylandArgument{QStringLiteral("-platform"), QStringLiteral("wayland")};
    for (const Case& c :
         {Case{"xcb", {}, "(QT_QPA_PLATFORM=xcb, but DISPLAY is not set)"},
          Case{"wayland", {}, "(QT_QPA_PLATFORM=wayland, but WAYLAND_DISPLAY is not set)"},
          Case{"", {}, "(neither DISPLAY nor WAYLAND_DISPLAY is set)"},
          Case{"offscreen",
               {QStringLiteral("-platform"), QStringLiteral("xcb")},
               "(-platform xcb, but DISPLAY"},
          Case{nullptr, waylandArgument, "(-platform wayland, but WAYLAND_DISPLAY is not set)"},
          Case{nullptr, {QStringLiteral("--platform"), QStringLiteral("xcb")}, "(-platform xcb, but DISPLAY"},
          // A Wayland display that nothing serves: Qt would try it, then X11, then abort.
          Case{
              nullptr,
              {},
              "(nothing serves the Wayland display wayland-9 that WAYLAND_DISPLAY names; DISPLAY is not set)",
              "wayland-9"}}) {
        SCOPED_TRACE(c.named);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_SOCKET"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (*c.wayland)
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.wayland));
        else
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        else
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TP_PROGRAM),
                QStringList{QStringLiteral("-D"), QStringLiteral("/nowhere")} + c.arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QStringLiteral("tallyport: no desktop session ("))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.named))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Index mode needs none: tallyport -D <folder> INDEX")));
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    }
}

// Another program holds a table alone at the start for a moment (the night job's re-index holds
// each for a few milliseconds): the start waits for it, its windows painting meanwhile, and goes on
// to the main window.
TEST_F(StartTest, ATableHeldAloneForAMomentAtTheStartIsWaitedFor) {
    for (const char* cls : {"HISTORY", "EMPSERVER", "STATCODE"}) {
        SCOPED_TRACE(cls);
        boxes.clear();
        table::Table other;
        ASSERT_TRUE(other.open(folder.tableFile(cls), {table::ShareMode::Exclusive, false}));
        table::setNetErr(false);
        // Let go once an opening of the start has met the hold: from the start's own loop, which
        // turns while the opening waits.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!table::netErr()) return;
            (void)other.close(); // only held
            look.stop();
        });
        look.start(5);
        EXPECT_EQ(start({"-D", folder.path(), "secret"}), 0);
        EXPECT_TRUE(loopRanLast);
        EXPECT_FALSE(other.isOpen()) << "no opening met the hold";
        EXPECT_EQ(app_.first, LoginOutcome::LoggedIn);
        EXPECT_EQ(boxes.count(), 0u);
    }
}
