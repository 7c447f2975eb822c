#include "shell/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include "admin/reindex.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/menus.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/startupcheck.h"
#include "frame/statuscodes.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/window/frame.h"
#include "resources/icons/icons.h"
#include "shell/commands.h"
#include "shell/mainwindow.h"

namespace tp {

namespace {

// The lines of `log` on standard error, but for those about a table that the re-index has
// reported already.
// Shows a window at once, painted, before the program goes on with work that may keep it busy
// for a while (a slow file server): waits, a second at most, until the window system shows it.
void showPainted(QWidget* window) {
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const QWindow* handle = window->windowHandle();
        if (handle && handle->isExposed()) break;
        QThread::msleep(5);
    }
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// The small window that says the program is starting while it opens the data folder, before
// the main window can show. It goes as soon as another window shows (a box that says why the
// program cannot start, the main window).
class StartingWindow : public QWidget {
public:
    // `closed` runs when the user closes the window: the start is given up.
    StartingWindow(std::string folder, std::function<void()> closed) : closed_(std::move(closed)) {
        setObjectName(QStringLiteral("StartingWindow"));
        setWindowTitle(QStringLiteral("Tallyport"));
        setWindowIcon(AAAICON().icon());
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        auto* text =
            new QLabel(openingDataFolderText() + QStringLiteral("\n") + QString::fromStdString(folder), this);
        text->setObjectName(QStringLiteral("STARTINGTEXT"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 18, 24, 18);
        layout->addWidget(text);
        adjustSize();
        setFixedSize(size());
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - rect().center());
        }
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched != this && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            hide();
        return false;
    }
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (closed_) closed_();
    }

private:
    std::function<void()> closed_;
};

QString openingDataFolderText() {
    return QStringLiteral("Opening the data folder\u2026");
}

TallyportApp::TallyportApp(std::vector<std::string> arguments) : commandLine_(parseCommandLine(arguments)) {}

TallyportApp::~TallyportApp() = default;

void TallyportApp::SETUPDEFAULTS() {
    tp::SETUPDEFAULTS(commandLine_);
}

int TallyportApp::START() {
    SETUPDEFAULTS();
    registerSubsystemWindows();

    // Index mode runs from a nightly job with nobody at the screen: no box, no window shown;
    // each problem is one line on standard error.
    const bool indexMode = programOptions().IndexMode;
    // From here on a table that fails to open is reported; the guarded opens of the layout
    // check and the login give their own messages.
    installOpenErrorHandler(indexMode ? &std::cerr : nullptr);
    // A table another program holds alone for a moment, or a row's lock, is waited for with
    // the windows painting (index mode has none).
    if (!indexMode) installWaitFeedback();
    struct HandlerKeeper {
        ~HandlerKeeper() {
            removeOpenErrorHandler();
            removeWaitFeedback();
        }
    } handlerKeeper;
    if (indexMode) return startIndexMode();

    // On a slow file server the opening of the data folder (one table after another) takes a
    // while: a window says so at once, and the opening runs in steps, one table each, from the
    // program's event loop, so that the windows paint and the clock goes on between them.
    // Closing that window, or the main window, or the program's end, stops it.
    starting_ = std::make_unique<StartingWindow>(tableFolder(), [] { QCoreApplication::exit(1); });
    showPainted(starting_.get());
    mainWindow_ =
        std::make_unique<STANDARDSHELLWINDOW>(nullptr, nullptr, STANDARDSHELLWINDOW::TablesCheck::InSteps);
    opening_ = std::make_unique<report::SlicedJob>();
    // What the steps after the index check use: the status codes, and the Sign In/Out's tables
    // when the start view opens it.
    std::vector<std::string> wanted{"STATCODE"};
    if (readStartView() != StartView::MainWindowOnly) {
        wanted.emplace_back("EMPSERVER");
        wanted.emplace_back("MESSAGESERVER");
    }
    opened_ = std::make_unique<OpenedTables>(std::move(wanted));
    openSteps_ = openingSteps();
    listings_ = std::make_unique<table::File::ListingScope>();
    opening_->start(
        [this] {
            if (openSteps_.front()()) openSteps_.pop_front();
            return openSteps_.empty();
        },
        [this](report::SlicedJob::End how) {
            if (how == report::SlicedJob::End::Finished) opened();
        });
    const int code = mainWindow_->runEventLoop();
    // Ended before anyone logged in (the data folder unusable, the login given up, the program
    // closed while it opened): nobody has used it.
    const bool loggedIn = loginOutcome_ == LoginOutcome::LoggedIn;
    return finish(loggedIn ? code : 1);
}

std::deque<std::function<bool()>> TallyportApp::openingSteps() {
    std::deque<std::function<bool()>> steps;
    // The layout upgrade and check of the tables, one table a step.
    steps.emplace_back([this] {
        if (!mainWindow_->checkDataTablesStep(opened_.get())) return false;
        if (!mainWindow_->dataTablesReady()) endStart();
        return true;
    });
    // The main window in place of the small one, saying what goes on.
    steps.emplace_back([this] {
        (new MAINMENU())->attachTo(mainWindow_.get());
        mainWindow_->setStatusText(openingDataFolderText());
        mainWindow_->SHOW(window::ShowState::Normal);
        starting_.reset();
        shownAt_.start();
        return true;
    });
    // Painted before the next step keeps the program busy (a second at most).
    steps.emplace_back([this] {
        const QWindow* handle = mainWindow_->windowHandle();
        return (handle && handle->isExposed()) || shownAt_.hasExpired(1000);
    });
    // The login: its dialog waits for the user, while nothing is being opened.
    steps.emplace_back([this] {
        mainWindow_->setStatusText(QString());
        listings_.reset();
        if (!logIn()) endStart();
        listings_ = std::make_unique<table::File::ListingScope>();
        return true;
    });
    // Every index that is missing or lacks a tag, one table a step.
    steps.emplace_back([this] {
        if (!missing_) {
            mainWindow_->setStatusText(openingDataFolderText());
            missing_ = std::make_unique<MissingIndexCheck>(opened_.get());
        }
        return missing_->step();
    });
    steps.emplace_back([this] {
        mainWindow_->CREATEREBAR();
        if (std::unique_ptr<data::STATCODE> codes = opened_->take<data::STATCODE>("STATCODE"))
            POPULATESTATUSCODES(*codes);
        else
            POPULATESTATUSCODES();
        return true;
    });
    return steps;
}

void TallyportApp::endStart() {
    opening_->cancel();
    QCoreApplication::exit(1);
}

void TallyportApp::opened() {
    listings_.reset();
    // A box that waits for the user now (the exit question of a close asked for while the folder
    // opened) is answered first.
    if (QApplication::activeModalWidget()) {
        // No table stays open for a box that waits for the user.
        opened_->closeAll();
        QTimer::singleShot(50, mainWindow_.get(), [this] { opened(); });
        return;
    }
    if (mainWindow_->statusText() == openingDataFolderText()) mainWindow_->setStatusText(QString());
    // Every index that is missing or lacks a tag is named now, with the re-index as the remedy,
    // rather than by whichever window first needs it.
    if (const std::vector<std::string> missing = missing_->lines(); !missing.empty()) {
        opened_->closeAll();
        reportStartupError(mainWindow_.get(), missingIndexesText(missing, tableFolder()));
    }
    if (const std::vector<OpenFailure>& unusable = missing_->unusable(); !unusable.empty()) {
        opened_->closeAll();
        reportStartupError(mainWindow_.get(), unusableTablesText(unusable));
    }
    missing_.reset();
    // The start view's windows show next (the sign in/out dialog waits for the user there, on
    // the tables kept open for it; nothing else is open then).
    openStartView();
    opened_->closeAll();
    const int minutes = loginSession().MessageCheckMinutes;
    if (minutes > 0 && mainWindow_ && !mainWindow_->hasClosed())
        mainWindow_->setWindowTimer(MessageCheckTimer, minutes * 60000);
}

int TallyportApp::startIndexMode() {
    // A folder the job cannot write is told once, not once per table.
    const std::string folder = tableFolder();
    if (dataFolderProblem(folder).empty())
        if (const std::string why = folderWriteProblem(folder); !why.empty()) {
            std::cerr << "tallyport: " << indexModeFolderText(folder, why) << std::endl;
            return finish(1);
        }
    if (std::optional<int> repaired = createMainWindow()) return finish(*repaired);
    if (!mainWindow_->dataTablesReady()) return finish(1);
    (new MAINMENU())->attachTo(mainWindow_.get());
    logIn();
    // The unattended re-index closes the main window; the program ends without entering the
    // event loop.
    return finish(mainWindow_->INDEXFILES());
}

std::optional<int> TallyportApp::createMainWindow() {
    // The main window's construction runs the table layout upgrade, the first open of a table.
    if (!programOptions().IndexMode) {
        mainWindow_ = std::make_unique<STANDARDSHELLWINDOW>(nullptr);
        return std::nullopt;
    }
    std::ostringstream checked;
    mainWindow_ = std::make_unique<STANDARDSHELLWINDOW>(nullptr, &checked);
    if (mainWindow_->dataTablesReady() || !dataFolderProblem(tableFolder()).empty()) {
        std::cerr << checked.str() << std::flush;
        return std::nullopt;
    }
    // Index mode is how a damaged index gets repaired, and a table whose index cannot be read
    // fails the check: re-index what can be, then check again. What the re-index reports about
    // a table is not reported again by the second check.
    std::vector<admin::ReindexFailure> failures;
    const int code = admin::runIndexMode(mainWindow_.get(), std::cerr, &failures);
    std::vector<std::string> told;
    for (const auto& f : failures)
        told.emplace_back(f.table->fileName);
    std::ostringstream again;
    const bool ready = mainWindow_->checkDataTables(&again, std::move(told));
    std::cerr << again.str() << std::flush;
    // Nothing was rebuilt by the second check: every index is as fresh as it gets.
    if (ready && again.str().empty()) return code;
    return std::nullopt;
}

bool TallyportApp::logIn() {
    loginOutcome_ = mainWindow_->LOGINSCREEN(LoginInputs::fromEnvironment(commandLine_), opened_.get());
    return *loginOutcome_ == LoginOutcome::LoggedIn && loginSession().loggedIn();
}

void TallyportApp::openStartView() {
    startView_ = readStartView();
    switch (*startView_) {
    case StartView::SignIn:
        mainWindow_->signInOn(opened_.get());
        break;
    case StartView::SignInThenStatusBoard:
        mainWindow_->signInOn(opened_.get());
        mainWindow_->STATUSBOARD();
        break;
    case StartView::SignInThenMessages:
        mainWindow_->signInOn(opened_.get());
        mainWindow_->MESSAGES();
        break;
    case StartView::MainWindowOnly:
        break;
    }
}

int TallyportApp::finish(int code) {
    // What the opening had under way goes first: it may hold a table.
    opening_.reset();
    missing_.reset();
    opened_.reset();
    listings_.reset();
    starting_.reset();
    table::DBCLOSEALL();
    mainWindow_.reset();
    return code;
}

void takeLocaleFormats() {
    const QLocale locale = QLocale::system();
    takeShortDateFormat(locale.name().toStdString(), locale.dateFormat(QLocale::ShortFormat).toStdString());
    const QString am = locale.amText();
    if (!am.isEmpty()) dateTimeSettings().amSuffix = " " + am.toStdString();
}

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals() {
    if (signalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
        // Keeps closing until the program has ended, so that a message box or dialog that
        // opens after the first close (the login going on) closes too.
        auto closeEverything = [] {
            // Ended from outside, as at the end of a desktop session whose manager gives no leave
            // to interact: the main window closes without the exit question, which would only
            // flash up and be closed again by the next round.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<STANDARDSHELLWINDOW*>(w))
                    main->sessionEnding([] { return false; });
            QApplication::closeAllWindows();
            QCoreApplication::exit(0);
        };
        auto* again = new QTimer(qApp);
        QObject::connect(again, &QTimer::timeout, qApp, closeEverything);
        again->start(50);
        closeEverything();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace tp
