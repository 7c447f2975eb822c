#include "platform/window/services.h"

#include "platform/window/dialog.h"
#include "platform/window/frame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <memory>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <cerrno>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tp::window {

namespace {

// A box sizes itself to its text; one with a short text and a long title ("Save Changes")
// would have the title cut by the desktop. A strut across its layout keeps it wide enough.
void widenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle()) - margins, 0, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

class RealMessageBoxes : public MessageBoxService {
public:
    bool show(QWidget* owner, MessageKind kind, const QString& title, const QString& text) override {
        QMessageBox box(owner);
        box.setTextFormat(Qt::PlainText);
        box.setWindowTitle(title);
        box.setText(text);
        switch (kind) {
        case MessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageKind::Notice:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageKind::YesNo:
        case MessageKind::YesNoDefaultNo:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(kind == MessageKind::YesNo ? QMessageBox::Yes : QMessageBox::No);
            break;
        }
        widenForTitle(box);
        const int answer = box.exec();
        const bool question = kind == MessageKind::YesNo || kind == MessageKind::YesNoDefaultNo;
        return !question || answer == QMessageBox::Yes;
    }
};

QUrl targetUrl(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    // Only a real scheme makes an address; anything else (also "C:\x" on Windows) is a file path.
    if (url.isValid() && url.scheme().size() > 1) return url;
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// How long the desktop's opener is watched for a failure: where no browser is set up it tries
// every one it knows before it gives up, which takes seconds on a busy machine; a browser it
// starts in its foreground keeps it running.
constexpr int OpenerWatchMs = 60000;

// Starts the desktop's opener (xdg-open) on a URL, given as its one argument, never through a
// shell. A child in between waits for it, so that an opener still running when the watch ends
// is left to itself (and not ended with this program), and no zombie stays behind; that child's
// end, looked for from the event loop, says whether the opener failed. False when nothing could
// be started.
bool startOpener(const QString& opener, const QUrl& url, const std::function<void()>& failedLater) {
    const QByteArray program = QFile::encodeName(opener);
    const QByteArray argument = url.toEncoded();
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()),
                          nullptr};
    const pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        // Only calls safe between fork and exec from here on.
        const pid_t child = fork();
        if (child < 0) _exit(1);
        if (child == 0) {
            execv(argv[0], argv);
            _exit(127);
        }
        for (int waited = 0; waited < OpenerWatchMs; waited += 50) {
            int status = 0;
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
            if (done < 0 && errno != EINTR) _exit(1);
            const timespec pause{0, 50 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        _exit(0);
    }
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, watch, [watch, middle, failedLater] {
        int status = 0;
        const pid_t done = waitpid(middle, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR)) return;
        watch->stop();
        watch->deleteLater();
        const bool failed = done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        if (failed && failedLater) failedLater();
    });
    watch->start(100);
    return true;
}
#endif

class RealDesktop : public DesktopService {
public:
    bool open(const QString& target) override { return openWatched(target, {}); }
    bool openWatched(const QString& target, const std::function<void()>& failedLater) override {
        if (target.trimmed().isEmpty()) return false;
        const QUrl url = targetUrl(target);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // The library hands a page to xdg-open and counts it shown once the opener starts; the
        // opener's own failure (no browser) is seen only by running it here.
        if (url.isLocalFile()) {
            const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
            if (!opener.isEmpty()) return startOpener(opener, url, failedLater);
        }
#endif
        return QDesktopServices::openUrl(url);
    }
};

} // namespace

QString helpPagePath(const QString& folder, const QString& helpFile) {
    // The help ships beside the program as a page per file; an HTML rendering of the file
    // (same base name) is preferred, since Windows help files have no viewer here.
    const QDir dir(folder);
    const QFileInfo file(dir.filePath(helpFile));
    for (const char* ext : {".html", ".htm"}) {
        const QString candidate = dir.filePath(file.completeBaseName() + QLatin1String(ext));
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return file.exists() ? file.absoluteFilePath() : QString();
}

namespace {

class RealHelp : public HelpService {
public:
    bool show(const QString& helpFile, const QString& topic) override {
        const QString path = helpPagePath(QCoreApplication::applicationDirPath(), helpFile);
        if (path.isEmpty()) return false;
        return openPage(QApplication::activeWindow(), path, topic);
    }
};

class RealTray : public TrayService {
public:
    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    bool notify(TrayAction action, const TrayIconData& data) override {
        if (action == TrayAction::Delete) {
            if (icon_) icon_->hide();
            return true;
        }
        if (!icon_) {
            icon_ = std::make_unique<QSystemTrayIcon>();
            QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                             [this](QSystemTrayIcon::ActivationReason r) {
                                 if (!callback_) return;
                                 if (r == QSystemTrayIcon::Context)
                                     callback_(TrayRightButtonDown);
                                 else if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                                     callback_(TrayLeftButtonDown);
                             });
        }
        if (data.iconValid) icon_->setIcon(data.icon);
        if (data.tooltipValid) icon_->setToolTip(data.tooltip);
        callback_ = data.callback;
        icon_->show();
        return true;
    }

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::function<void(int)> callback_;
};

MessageBoxService* currentBoxes = nullptr;
DesktopService* currentDesktop = nullptr;
HelpService* currentHelp = nullptr;
TrayService* currentTray = nullptr;

template <class Real, class Base> Base& realService() {
    static Real real;
    return real;
}

} // namespace

MessageBoxService& messageBoxes() {
    return currentBoxes ? *currentBoxes : realService<RealMessageBoxes, MessageBoxService>();
}
void setMessageBoxes(MessageBoxService* service) {
    currentBoxes = service;
}

DesktopService& desktop() {
    return currentDesktop ? *currentDesktop : realService<RealDesktop, DesktopService>();
}
void setDesktop(DesktopService* service) {
    currentDesktop = service;
}

QString noBrowserText(const QString& file) {
    return QStringLiteral("No browser could be opened to show the page %1.  Please open that file with a "
                          "browser yourself.")
        .arg(QDir::toNativeSeparators(file));
}

bool openPage(QWidget* owner, const QString& file, const QString& fragment) {
    QString target = file;
    if (!fragment.isEmpty()) {
        QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
        url.setFragment(fragment);
        target = url.toString();
    }
    const QPointer<QWidget> over(owner);
    const auto say = [over, file] {
        messageBoxes().show(over.data(), MessageKind::Notice, QStringLiteral("No Browser"),
                            noBrowserText(file));
    };
    if (desktop().openWatched(target, say)) return true;
    say();
    return false;
}

HelpService& help() {
    return currentHelp ? *currentHelp : realService<RealHelp, HelpService>();
}
void setHelp(HelpService* service) {
    currentHelp = service;
}

TrayService& tray() {
    if (currentTray) return *currentTray;
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    if (offscreen || !QSystemTrayIcon::isSystemTrayAvailable())
        return realService<RecordingTray, TrayService>();
    return realService<RealTray, TrayService>();
}
void setTray(TrayService* service) {
    currentTray = service;
}

bool RecordingTray::notify(TrayAction action, const TrayIconData& data) {
    calls_.push_back({action, data});
    switch (action) {
    case TrayAction::Add:
    case TrayAction::Modify:
        shown_ = true;
        if (data.iconValid) icon_ = data.icon;
        if (data.tooltipValid) tooltip_ = data.tooltip;
        callback_ = data.callback;
        break;
    case TrayAction::Delete:
        shown_ = false;
        break;
    }
    return true;
}

bool RecordingTray::click(int mouseMessage) {
    if (!shown_ || !callback_) return false;
    callback_(mouseMessage);
    return true;
}

} // namespace tp::window
