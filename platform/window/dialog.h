#pragma once
// Dialogs built from dialog resources.
//
// The layout half of a dialog derives from DialogWindow (or DataDialog) and passes its
// resource; the builder creates one widget per control at its rectangle, converted from dialog
// units with the dialog font's metrics, each named by its control name. The logic half derives
// from the layout half and declares the button operations as Qt slots named after the buttons
// (`void BUTTON_OK();`): a press runs the slot once, guarded by the default error handler.
#include "platform/window/resource.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTabWidget>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

class QAbstractButton;
class QPushButton;

namespace tp::window {

// ---- Fonts and dialog units ----------------------------------------------------------------

// A Windows face name to the metric-compatible face installed here ("MS Sans Serif" and
// "Arial" to "Liberation Sans", "Times New Roman" to "Liberation Serif", "Courier New" to
// "Liberation Mono"); other names pass unchanged.
QString metricCompatibleFace(const QString& windowsFace);
// The font a resource asks for; an empty face or size takes the fallback's.
QFont resourceFont(const FontSpec& fontSpec, const QFont& fallback = QFont());

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int baseX() const { return baseX_; } // average character width in pixels
    int baseY() const { return baseY_; } // character height in pixels
    int x(int dlu) const;                // dlu * baseX / 4, rounded
    int y(int dlu) const;                // dlu * baseY / 8, rounded
    QRect toPixels(const QRect& dlu) const;

private:
    int baseX_;
    int baseY_;
};

// ---- Placing top-level windows -------------------------------------------------------------

// The size of a top-level window with the frame that the desktop puts round it. Before its first
// show that frame is not known yet: the frame of `like` (a window of the program on screen)
// stands in for it.
QSize framedSize(const QWidget& window, const QWidget* like);
// The point nearest `at` where a window of that framed size lies wholly inside `area`.
QPoint whollyInside(const QPoint& at, const QSize& framed, const QRect& area);
// Before a window is first shown: no larger than its screen's free area, over the middle of its
// owner (of the screen without one), and wholly on the screen however near its edge the owner
// stands.
void placeOverOwner(QWidget& window, const QWidget* owner);
// The width a window needs for the desktop to show its whole title: the title in the bold face
// of title bars, with room for the window icon, the frame's buttons and its margins.
int titleBarWidth(const QString& title);

// ---- Building controls ---------------------------------------------------------------------

class ControlSet {
public:
    QWidget* find(const QString& name) const; // without regard to case; nullptr when absent
    template <class T> T* get(const QString& name) const {
        QWidget* w = find(name);
        T* typed = dynamic_cast<T*>(w);
        if (!typed) throw std::logic_error("No control " + name.toStdString() + " of the asked kind");
        return typed;
    }
    const ControlResource* resource(const QString& name) const;
    const std::vector<QWidget*>& inOrder() const { return order_; }
    // The named control that holds `w` (itself or an ancestor below the dialog); nullptr if none.
    QWidget* controlOf(QWidget* w) const;

private:
    friend ControlSet buildControls(QWidget*, const DialogResource&, const DialogUnits&, const QFont&);
    std::map<QString, QWidget*> byName_;
    std::map<QWidget*, const ControlResource*> resources_;
    std::vector<QWidget*> order_;
};

// Creates the controls of `resource` as children of `parent`, in id order (the tab order).
ControlSet buildControls(QWidget* parent, const DialogResource& resource, const DialogUnits& units,
                         const QFont& dialogFont);

// ---- Window timers -------------------------------------------------------------------------

// Timers by id for one window; ticks run guarded and keep coming inside nested event loops
// (a modal dialog or message box opened meanwhile).
class WindowTimers : public QObject {
    Q_OBJECT
public:
    WindowTimers(QObject* parent, std::function<void(int id)> tick);
    ~WindowTimers() override;
    // Starts (or restarts) timer `id` with an interval in milliseconds; returns the id.
    int start(int id, int milliseconds);
    void stop(int id);
    void stopAll();
    bool isActive(int id) const;

private:
    std::function<void(int)> tick_;
    std::map<int, QObject*> timers_;
};

// ---- Dialog windows ------------------------------------------------------------------------

// Centered: over the middle of the window's owner, or of the screen when it has none.
enum class ShowState { Normal = 1, Minimized = 2, Centered = 3 };

class DialogWindow : public QDialog {
    Q_OBJECT
public:
    // `owner` may be null (the application owns it).
    DialogWindow(QWidget* owner, const DialogResource& resource);
    // Builds the registered resource of that name; throws std::runtime_error when none exists.
    DialogWindow(QWidget* owner, const QString& resourceName);
    ~DialogWindow() override;

    // Modal: returns when the dialog has closed, with the result given to endDialog (0 when it
    // was closed by its close box or Escape).
    int SHOW();
    // Modeless, in a show state; returns at once.
    void SHOW(ShowState state);
    void endDialog(int result = 0);
    bool isClosed() const { return closed_; }

    QWidget* owner() const { return owner_; }
    const DialogResource& resource() const { return *resource_; }
    const ControlSet& controls() const { return controls_; }
    const DialogUnits& units() const { return units_; }
    template <class T = QWidget> T* control(const QString& name) const { return controls_.get<T>(name); }

    // Enter presses the button the resource marks as default (style::Default), whichever control
    // has the focus, except another push button (Space presses that one) and a multi-line edit
    // that keeps line breaks; without a default button Enter presses nothing. No push button
    // becomes "auto default". Field-navigation key mode: Enter and the down arrow in a field
    // move to the next field instead, the up arrow to the previous one (a control that uses the
    // arrows itself, a list or a date picker, keeps them).
    void setFieldNavigation(bool on) { fieldNavigation_ = on; }
    bool fieldNavigation() const { return fieldNavigation_; }
    // The push button that Enter presses; nullptr when the dialog has none.
    QPushButton* defaultButton() const;
    void setVisible(bool visible) override;

    int setWindowTimer(int id, int milliseconds) { return timers_->start(id, milliseconds); }
    void killWindowTimer(int id) { timers_->stop(id); }
    bool windowTimerActive(int id) const { return timers_->isActive(id); }

    void setIcons(const QIcon& large, const QIcon& small);
    // Placement. A dialog opens where its resource says (DialogResource::placement) unless it
    // was moved before it is first shown: centred over its owner, centred on the screen, or at
    // a point of the owner's client area (below a frame window's menu bar and toolbar), always
    // wholly on the screen.
    void centerOnScreen();
    void moveToOwnerPoint(const QPoint& dialogUnits);
    void placeAsResourceSays();

    // Places a toolbar across the top of the dialog: the dialog grows by the bar's height and
    // its controls move down by as much, so the resource layout stays intact below the bar. A
    // bar attached before is taken away (and deleted); nullptr only takes it away.
    void attachToolBar(QWidget* bar);
    QWidget* toolBar() const { return toolBar_; }

    // The help file that F1 shows at the resource's help context (empty: F1 does nothing).
    void setHelpFile(const QString& file) { helpFile_ = file; }
    const QString& helpFile() const { return helpFile_; }

protected:
    // Hooks for the logic half; each runs guarded.
    virtual void buttonClick(QAbstractButton* button); // after a button's own operation
    virtual void listBoxSelect(QWidget* list);         // the user chose an entry of a list
    virtual void editFocusChange(QWidget* control, bool gained);
    virtual void windowTimer(int id);
    virtual void closing(); // once, when the dialog ends in any way

    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;
    void changeEvent(QEvent* event) override;

private:
    void construct();
    // Widens a dialog too narrow for its title, its controls moved to stay in the middle, so
    // that the desktop does not cut the title ("Your M...ss List").
    void widenForTitle();
    void onFocusChanged(QWidget* old, QWidget* now);

    QPointer<QWidget> owner_;
    const DialogResource* resource_;
    QFont font_;
    DialogUnits units_;
    ControlSet controls_;
    WindowTimers* timers_;
    bool fieldNavigation_ = false;
    bool closed_ = false;
    bool placed_ = false;
    QPointer<QWidget> toolBar_;
    int toolBarHeight_ = 0;
    QString helpFile_;
};

// The data dialog: a dialog whose fields are edited in field-navigation key mode when switched
// on; its data links are the logic half's business.
class DataDialog : public DialogWindow {
    Q_OBJECT
public:
    using DialogWindow::DialogWindow;
};

// ---- Tab pages -----------------------------------------------------------------------------

// A page of a tab control built from a dialog resource; its controls are children of the page.
class TabPage : public QWidget {
    Q_OBJECT
public:
    TabPage(QWidget* parent, const DialogResource& resource);
    const ControlSet& controls() const { return controls_; }
    template <class T = QWidget> T* control(const QString& name) const { return controls_.get<T>(name); }
    const DialogResource& resource() const { return *resource_; }

private:
    const DialogResource* resource_;
    ControlSet controls_;
};

// Adds a page under its resource caption; returns the page.
TabPage* addTabPage(QTabWidget* tabs, const DialogResource& resource);

} // namespace tp::window
