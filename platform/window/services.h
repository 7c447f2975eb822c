#pragma once
// Services that the windows reach through one swappable instance each, so that tests can stand
// in for the things they cannot do for real: a person answering a message box, the desktop's
// "open", the help viewer and the notification-area icon. Time comes from tp::clockNow
// (platform/runtime/clock.h), which tests move with tp::setClockOverride.
#include <QIcon>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace tp::window {

// ---- Message boxes -------------------------------------------------------------------------

// YesNoDefaultNo: a question whose default button (what Enter answers) is No, for a step
// that cannot be undone.
enum class MessageKind { Error, Notice, YesNo, YesNoDefaultNo };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows one box with plain text and waits for the answer. YesNo, YesNoDefaultNo: true on Yes.
    // Error and Notice: true once acknowledged.
    virtual bool show(QWidget* owner, MessageKind kind, const QString& title, const QString& text) = 0;
};

// The current service; the real one (QMessageBox) unless a test set another.
MessageBoxService& messageBoxes();
// Not owned; nullptr restores the real service.
void setMessageBoxes(MessageBoxService* service);

// ---- The desktop's "open" of a file or an address ---------------------------------------------

class DesktopService {
public:
    virtual ~DesktopService() = default;
    // A local file path or an address with a scheme (http, https, mailto, file). The target is
    // handed to the desktop as a URL, never to a command line. True when the desktop took it.
    virtual bool open(const QString& target) = 0;
    // The same, where the desktop's opener may fail only after it started (xdg-open finding no
    // browser): `failedLater` then runs from the event loop. The default knows no such opener.
    virtual bool openWatched(const QString& target, const std::function<void()>& failedLater) {
        (void)failedLater;
        return open(target);
    }
};

DesktopService& desktop();
void setDesktop(DesktopService* service);

// What the user reads when the desktop opened no browser for a page the program wrote or
// ships: the file, so that it can be opened by hand.
QString noBrowserText(const QString& file);
// Opens a local page (at `fragment`, when given) with the desktop's "open"; where the desktop
// takes none (no browser, no opener), says so in a box over `owner`. True when it was taken.
bool openPage(QWidget* owner, const QString& file, const QString& fragment = {});

// ---- Help display ------------------------------------------------------------------------------

class HelpService {
public:
    virtual ~HelpService() = default;
    // Shows the help file at a topic; an empty topic shows its contents, "HelpIndex" its index.
    // The file name is resolved beside the program. False when there is nothing to show.
    virtual bool show(const QString& helpFile, const QString& topic) = 0;
};

HelpService& help();
void setHelp(HelpService* service);

// The page the help service shows for a help file in `folder` (the program's folder): an HTML
// rendering of the file (same base name) when there is one, else the file itself; empty when
// neither is there.
QString helpPagePath(const QString& folder, const QString& helpFile);

// ---- Notification-area icon --------------------------------------------------------------------

// Mouse actions that the icon reports to its callback, numbered as the window messages they stand for.
inline constexpr int TrayLeftButtonDown = 513;
inline constexpr int TrayRightButtonDown = 516;

enum class TrayAction { Add, Modify, Delete };

// What the notification area is told: the icon and tooltip when valid (an invalid one leaves
// what is already shown), and whom to tell about mouse actions on the icon.
struct TrayIconData {
    QIcon icon{};
    bool iconValid = false;
    QString tooltip{}; // already cut to what the caller allows
    bool tooltipValid = false;
    std::function<void(int mouseMessage)> callback{};
};

class TrayService {
public:
    virtual ~TrayService() = default;
    // Whether a real notification area exists.
    virtual bool available() const = 0;
    // One program-wide icon: add it, change it, or take it away.
    virtual bool notify(TrayAction action, const TrayIconData& data) = 0;
};

// The real service where the desktop has a tray; on the offscreen platform and on desktops
// without one the recording stand-in below.
TrayService& tray();
void setTray(TrayService* service);

// Records every call and keeps the icon's state; stands in where no tray exists and in tests.
class RecordingTray : public TrayService {
public:
    struct Call {
        TrayAction action;
        TrayIconData data;
    };
    bool available() const override { return false; }
    bool notify(TrayAction action, const TrayIconData& data) override;

    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    bool shown() const { return shown_; }
    const QIcon& icon() const { return icon_; }
    const QString& tooltip() const { return tooltip_; }
    // Plays a mouse action on the shown icon; false when nothing is shown.
    bool click(int mouseMessage);

private:
    std::vector<Call> calls_;
    bool shown_ = false;
    QIcon icon_;
    QString tooltip_;
    std::function<void(int)> callback_;
};

} // namespace tp::window
