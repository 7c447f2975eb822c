#pragma once
// The frame (shell) window: a top-level window with menu bar, status bar and its clock,
// accelerator table and window timers. Commands from its menu, accelerators and toolbar reach
// it through dispatchCommand: its MenuCommandHandler first, then the label's slot (the rule,
// and the case of a handler that also claims a labelled command, is written down in menu.h).
#include "platform/window/dialog.h"
#include "platform/window/menu.h"

#include <QMainWindow>
#include <QPointer>

#include <vector>

class QLabel;
class QShortcut;
class QTimer;

namespace tp::window {

// Keeps a top-level window above all other windows of the desktop, or lets it go back among
// them. The flag changes on the native window in place: setting a widget's window flags would
// re-create its native window, which takes it off screen for a moment and leaves the windows it
// owns (an open dialog, the message box it is about to show) behind it, so that the program
// looks frozen. While it is on, every other window of the program, open or opened later and
// whoever owns it, takes the same state (and loses it with it), comes up on top of the
// program's windows when it opens, and a modal one becomes the active window. The windows open
// when it is set keep the order they stand in, a modal one above the windows it blocks.
void setStayOnTop(QWidget* window, bool on);
bool isStayOnTop(const QWidget* window);

class ShellWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ShellWindow(QWidget* owner = nullptr);
    ~ShellWindow() override;

    // Status bar with the run time's clock (TIME(), refreshed every second).
    void setStatusBarShown(bool on);
    void setClockShown(bool on);
    QString clockText() const;
    // A text that stays in the status bar until replaced.
    void setStatusText(const QString& text);
    QString statusText() const;
    // The status bar's permanent area (beside the clock), which owned windows write too.
    void setPermanentText(const QString& text);
    QString permanentText() const;

    // The menu bar; the window takes ownership. nullptr removes it.
    void setMenu(Menu* menu);
    Menu* menu() const { return menu_; }
    // Keys that send command ids to this window (labels from the menu bar when it has them).
    void setAccelerators(const AcceleratorData* table);
    const AcceleratorData* accelerators() const { return accelerators_; }

    void SHOW(ShowState state = ShowState::Normal);

    // The window's help file: F1 shows its contents (unless the accelerator table has its own
    // F1); showHelp() a topic of it.
    void setHelpFile(const QString& file) { helpFile_ = file; }
    const QString& helpFile() const { return helpFile_; }
    bool showHelp(const QString& topic = {});

    int setWindowTimer(int id, int milliseconds) { return timers_->start(id, milliseconds); }
    void killWindowTimer(int id) { timers_->stop(id); }
    bool windowTimerActive(int id) const { return timers_->isActive(id); }

    // Sends a command id as the menu or a toolbar button would.
    bool command(unsigned id);

    // A window with an owner opens over the middle of its owner, wholly on the screen (see
    // placeOverOwner), unless it was moved before it is first shown.
    void setVisible(bool visible) override;

    // The trip into the notification area. hideWithOwnedWindows hides the window and every
    // window it owns, directly or through another, that is open (also one the desktop minimised
    // with it), remembering their stacking order; a modal one stays, since hiding it would end
    // it. showOwnedWindows, once the window is back on screen, shows them again where they
    // stood, not minimised, in that order, above it.
    void hideWithOwnedWindows();
    void showOwnedWindows();
    // The windows hidden with it that have not come back yet, bottom first.
    std::vector<QWidget*> windowsHiddenWithIt() const;
    // The windows that came back with it and that the desktop does not stack in their old order
    // yet, bottom first (for a few seconds at most).
    std::vector<QWidget*> windowsComingBack() const;

protected:
    virtual void windowTimer(int id);

private:
    void updateClock();
    Menu* menu_ = nullptr;
    const AcceleratorData* accelerators_ = nullptr;
    std::vector<QPointer<QObject>> shortcuts_;
    QLabel* status_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* permanent_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    QString helpFile_;
    QShortcut* helpKey_ = nullptr;
    WindowTimers* timers_;
    bool placed_ = false;
    // Raises the windows coming back, and every modal window open above them, until the desktop
    // stacks them in order, `triesLeft` times at most, 50 ms apart.
    void putBackInOrder(int triesLeft);
    static constexpr int kPutBackTries = 60;
    std::vector<QPointer<QWidget>> hiddenWithIt_; // bottom first
    std::vector<QPointer<QWidget>> comingBack_;   // bottom first
};

// Whether `window` is owned by `owner`, directly or through the windows that own it.
bool isOwnedBy(const QWidget* window, const QWidget* owner);

} // namespace tp::window
