#include "platform/window/services.h"

#include "platform/window/dialog.h"
#include "platform/window/frame.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QUrl>

#include <memory>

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

class RealDesktop : public DesktopService {
public:
    bool open(const QString& target) override {
        if (target.trimmed().isEmpty()) return false;
        return QDesktopServices::openUrl(targetUrl(target));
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
        QUrl url = QUrl::fromLocalFile(path);
        if (!topic.isEmpty()) url.setFragment(topic);
        return desktop().open(url.toString());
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
