#include "frame/shell/application.h"

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frame/menus.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/table/dbserver.h"
#include "platform/window/frame.h"

namespace tp {

TallyportApp::TallyportApp(std::vector<std::string> arguments) : commandLine_(parseCommandLine(arguments)) {}

TallyportApp::~TallyportApp() = default;

void TallyportApp::SETUPDEFAULTS() {
    tp::SETUPDEFAULTS(commandLine_);
}

int TallyportApp::START() {
    SETUPDEFAULTS();
    ProgramOptions& options = programOptions();

    // A plain frame window stands where the main window goes.
    mainWindow_ = std::make_unique<window::ShellWindow>();
    mainWindow_->setWindowTitle(
        options.CompanyName.empty()
            ? QStringLiteral("TALLYPORT v%1").arg(QString::fromStdString(options.ProgramVersion))
            : QString::fromStdString(options.CompanyName));
    (new MAINMENU())->attachTo(mainWindow_.get());
    mainWindow_->SHOW(window::ShowState::Normal);

    loginOutcome_ = runLogin(mainWindow_.get(), LoginInputs::fromEnvironment(commandLine_));
    const bool loggedIn =
        *loginOutcome_ == LoginOutcome::LoggedIn && !trim(loginSession().CurrentUserKey).empty();
    if (!loggedIn && !options.IndexMode) {
        table::DBCLOSEALL();
        mainWindow_.reset();
        return 1;
    }

    if (options.DataPath.empty()) options.DataPath = withSeparator(trim(sys::currentFolder()));

    if (options.IndexMode) {
        // The unattended re-index lands with the administration windows; the program
        // then ends without entering the event loop, its main window closed.
        table::DBCLOSEALL();
        mainWindow_.reset();
        return 0;
    }

    POPULATESTATUSCODES();
    startView_ = readStartView();
    const int minutes = loginSession().MessageCheckMinutes;
    if (minutes > 0) mainWindow_->setWindowTimer(MessageCheckTimer, minutes * 60000);

    const int code = qApp->exec();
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
