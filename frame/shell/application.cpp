#include "frame/shell/application.h"

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

#include "frame/menus.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/shell/commands.h"
#include "frame/shell/mainwindow.h"
#include "frame/statuscodes.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/table/dbserver.h"
#include "platform/window/frame.h"

#ifdef TP_HAVE_REINDEX
#include "admin/reindex.h"
#endif

namespace tp {

TallyportApp::TallyportApp(std::vector<std::string> arguments) : commandLine_(parseCommandLine(arguments)) {}

TallyportApp::~TallyportApp() = default;

void TallyportApp::SETUPDEFAULTS() {
    tp::SETUPDEFAULTS(commandLine_);
}

int TallyportApp::START() {
    SETUPDEFAULTS();
    ProgramOptions& options = programOptions();
    registerSubsystemWindows();

    // The main window's construction runs the table layout upgrade, the first open of a table.
    // Index mode runs from a nightly job with nobody at the screen: no box, no window shown.
    const bool unattended = commandLine_.indexMode;
    mainWindow_ = std::make_unique<STANDARDSHELLWINDOW>(nullptr, unattended ? &std::cerr : nullptr);
#ifdef TP_HAVE_REINDEX
    if (unattended && !mainWindow_->dataTablesReady()) {
        // Index mode is how a damaged index gets repaired, and a table whose index cannot be
        // read fails the layout check: re-index what can be re-indexed, then check again.
        std::cerr << "tallyport: re-indexing to repair the tables, then checking them again" << std::endl;
        runIndexMode(mainWindow_.get(), std::cerr);
        mainWindow_ = std::make_unique<STANDARDSHELLWINDOW>(nullptr, &std::cerr);
    }
#endif
    if (!mainWindow_->dataTablesReady()) {
        table::DBCLOSEALL();
        mainWindow_.reset();
        return 1;
    }
    (new MAINMENU())->attachTo(mainWindow_.get());
    if (!unattended) mainWindow_->SHOW(window::ShowState::Normal);

    loginOutcome_ = mainWindow_->LOGINSCREEN(LoginInputs::fromEnvironment(commandLine_));
    const bool loggedIn =
        *loginOutcome_ == LoginOutcome::LoggedIn && !trim(loginSession().CurrentUserKey).empty();
    if (!loggedIn && !options.IndexMode) {
        table::DBCLOSEALL();
        mainWindow_.reset();
        return 1;
    }

    if (options.DataPath.empty()) options.DataPath = withSeparator(trim(sys::currentFolder()));

    if (options.IndexMode) {
        // The unattended re-index closes the main window; the program ends without entering
        // the event loop.
        const int code = mainWindow_->INDEXFILES();
        table::DBCLOSEALL();
        mainWindow_.reset();
        return code;
    }

    mainWindow_->CREATEREBAR();
    POPULATESTATUSCODES();
    startView_ = readStartView();
    switch (*startView_) {
    case StartView::SignIn:
        mainWindow_->SIGNIN();
        break;
    case StartView::SignInThenStatusBoard:
        mainWindow_->SIGNIN();
        mainWindow_->STATUSBOARD();
        break;
    case StartView::SignInThenMessages:
        mainWindow_->SIGNIN();
        mainWindow_->MESSAGES();
        break;
    case StartView::MainWindowOnly:
        break;
    }
    const int minutes = loginSession().MessageCheckMinutes;
    if (minutes > 0) mainWindow_->setWindowTimer(MessageCheckTimer, minutes * 60000);

    // A start view may have ended the program already (its window closed the main window).
    const int code = mainWindow_->hasClosed() ? 0 : qApp->exec();
    table::DBCLOSEALL();
    mainWindow_.reset();
    return code;
}

void takeLocaleFormats() {
    const QLocale locale = QLocale::system();
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = format.indexOf(QLatin1Char('d'));
    const qsizetype m = format.indexOf(QLatin1Char('M'));
    const qsizetype y = format.indexOf(QLatin1Char('y'));
    DateTimeSettings& s = dateTimeSettings();
    if (d >= 0 && m >= 0 && y >= 0) {
        if (y < m && y < d)
            s.order = DateOrder::YMD;
        else if (d < m)
            s.order = DateOrder::DMY;
        else
            s.order = DateOrder::MDY;
    }
    for (QChar c : format) {
        if (!c.isLetter() && c.unicode() < 128) {
            s.separator = static_cast<char>(c.unicode());
            break;
        }
    }
    const QString am = locale.amText();
    if (!am.isEmpty()) s.amSuffix = " " + am.toStdString();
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
