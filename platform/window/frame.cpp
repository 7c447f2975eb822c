#include "platform/window/frame.h"

#include "platform/runtime/datetext.h"
#include "platform/window/controls.h"
#include "platform/window/desktopstate.h"
#include "platform/window/errors.h"
#include "platform/window/services.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace tp::window {

namespace {

// Changes the on-top state of one top-level window without re-creating its native window: a
// re-created window is taken off screen for a moment, gets a new id, and the windows it owns
// lose it as their owner. The widget's flags record the state; where the window manager is
// asked directly (X11) the native window's flags are left alone, since changing them there
// re-creates the window at its next show.
void setFlagInPlace(QWidget* window, bool on) {
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (flags == window->windowFlags()) return;
    QWindow* native = window->windowHandle();
    if (!native) {
        window->setWindowFlags(flags); // nothing to re-create yet
        return;
    }
    window->overrideWindowFlags(flags);
    if (!desktopKeepsAboveState()) {
        native->setFlags(flags);
        return;
    }
    setDesktopAbove(window, on);
    // A native window made on top from the start carries the flag itself; it goes with it.
    if (!on && native->flags().testFlag(Qt::WindowStaysOnTopHint))
        native->setFlags(native->flags() & ~Qt::WindowStaysOnTopHint);
}

// The windows of the program that a desktop stacks: not menus, tool tips or pop-up lists.
bool isStackedWindow(const QWidget* w) {
    if (!w->isWindow()) return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

bool isModalWindow(const QWidget* w) {
    return w->isModal() || w->windowModality() != Qt::NonModal;
}

// The program's modal windows on screen, bottom first: a modal window opened over another (a
// notice over a dialog) above it, the one that has the keyboard on top.
std::vector<QWidget*> openModalWindows() {
    std::vector<QWidget*> modals;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && isStackedWindow(w) && isModalWindow(w)) modals.push_back(w);
    sortByDesktopStacking(modals);
    if (QWidget* top = QApplication::activeModalWidget()) {
        if (const auto it = std::find(modals.begin(), modals.end(), top); it != modals.end()) {
            modals.erase(it);
            modals.push_back(top);
        }
    }
    return modals;
}

// The desktop forgets the state it was asked for when a window goes off screen (the main
// window into the notification area, a dialog shown again): it is asked again as the window
// comes back.
void reassertAbove(QWidget* w) {
    if (isStayOnTop(w) && desktopKeepsAboveState() && w->windowHandle() &&
        !w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint))
        setDesktopAbove(w, true);
}

// Watches every window of the program as it opens. A modal one becomes the whole program's on the
// desktop, so that raising it never raises its owner over the program's other windows. While
// one window stays on top (the main window after a new-message notice), every other window
// takes the same state as it opens, whoever owns it, so that none opens underneath it: a modal
// one there would block every click. Such a window is brought to the top of the program's
// windows, and a modal one becomes the active window. The watcher keeps the order those windows
// stand in (the desktop, raising the window that stays on top, restacks the windows it owns in an
// order of its own), and puts them back in it.
class WindowWatcher : public QObject {
public:
    // Null before the application object exists.
    static WindowWatcher* instance() {
        static QPointer<WindowWatcher> watcher;
        if (!watcher && qApp) {
            watcher = new WindowWatcher;
            watcher->setParent(qApp);
            qApp->installEventFilter(watcher);
        }
        return watcher;
    }

    void anchorOn(QWidget* window) {
        anchor_ = window;
        // The windows open now stand in the order the desktop stacks them now, before this
        // window takes the state or is raised (the desktop then restacks the windows it owns in
        // an order of its own), not in the order the program happens to list them; above those
        // that share the state and are not on screen (gone into the notification area).
        std::vector<QWidget*> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window && w->isVisible() && isStackedWindow(w)) open.push_back(w);
        sortByDesktopStacking(open);
        setFlagInPlace(window, true);
        for (QWidget* w : open)
            takeState(w);
        std::vector<QPointer<QWidget>> order;
        for (const QPointer<QWidget>& w : followers_)
            if (std::find(open.begin(), open.end(), w) == open.end()) order.push_back(w);
        for (QWidget* w : open)
            if (isFollower(w)) order.emplace_back(w);
        followers_ = std::move(order);
        // Once the desktop has the state it was asked for (it moves each window as it takes
        // it): in their order, a modal one on top and keeping the keyboard.
        QTimer::singleShot(0, this, [this] {
            raiseFollowers();
            if (QWidget* modal = QApplication::activeModalWidget(); modal && isFollower(modal))
                modal->activateWindow();
        });
    }

    void anchorOff(QWidget* window) {
        if (anchor_ != window) return;
        anchor_ = nullptr;
        for (const QPointer<QWidget>& w : followers_)
            if (w) setFlagInPlace(w, false);
        followers_.clear();
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && anchor_) {
            // A click on the window that stays on top raises it over the windows that share
            // its state; they go back above it in the order they stood in, as windows it owns
            // would. Windows on their way back from the notification area with it go on top in
            // the order they left in.
            if (object == anchor_.data()) {
                std::vector<QWidget*> back;
                if (const auto* shell = qobject_cast<const ShellWindow*>(anchor_.data()))
                    back = shell->windowsComingBack();
                raiseFollowers(back);
            } else if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) {
                // Activated, so on top (a click, or the program bringing it forward).
                toTop(static_cast<QWidget*>(object));
            }
            return false;
        }
        if (!object->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(object);
        // The desktop keeps the windows a window owns above it when it knows their owner: told
        // again as they show, as their owner comes back (from the notification area) and when
        // either gets another native window or another owner.
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::ParentChange) {
            if (w->isWindow()) nameOwners(w);
            return false;
        }
        // Show comes before the native window is mapped, so the desktop maps it on top.
        if (event->type() != QEvent::Show || !isStackedWindow(w)) return false;
        nameOwners(w);
        if (w->windowModality() == Qt::ApplicationModal) ownByWholeProgram(w);
        if (anchor_ && w != anchor_)
            follow(w);
        else
            reassertAbove(w);
        return false;
    }

private:
    // Names its owner to the desktop for the window and for each window it owns, once Qt has
    // shown them: Qt takes the name off an ordinary window at every show.
    static void nameOwners(QWidget* window) {
        if (!desktopKeepsAboveState()) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w == window || (w->parentWidget() && w->parentWidget()->window() == window))
                QTimer::singleShot(0, w, [w] { nameDesktopOwner(w); });
    }

    bool isFollower(const QWidget* w) const {
        return std::find(followers_.begin(), followers_.end(), w) != followers_.end();
    }

    // The window takes the state of the one that stays on top, above the others that have it.
    void takeState(QWidget* w) {
        if (!isStayOnTop(w)) {
            setFlagInPlace(w, true);
            followers_.emplace_back(w);
        } else {
            reassertAbove(w);
        }
        std::erase_if(followers_, [](const QPointer<QWidget>& p) { return p.isNull(); });
    }

    void toTop(QWidget* w) {
        const auto it = std::find(followers_.begin(), followers_.end(), w);
        if (it == followers_.end()) return;
        followers_.erase(it);
        followers_.emplace_back(w);
    }

    // Raises the windows that share the state in the order they stand in, bottom first, then
    // those of `thenInOrder` in the order given, and the modal ones above all of them: a modal
    // window stays on top of the windows it blocks. That is their order from then on.
    void raiseFollowers(const std::vector<QWidget*>& thenInOrder = {}) {
        std::erase_if(followers_, [](const QPointer<QWidget>& p) { return p.isNull(); });
        auto later = [&](const QWidget* w) {
            return std::find(thenInOrder.begin(), thenInOrder.end(), w) != thenInOrder.end();
        };
        std::vector<QPointer<QWidget>> order;
        for (const QPointer<QWidget>& w : followers_)
            if (!isModalWindow(w) && !later(w)) order.push_back(w);
        for (QWidget* w : thenInOrder)
            if (isFollower(w) && !isModalWindow(w)) order.emplace_back(w);
        for (const QPointer<QWidget>& w : followers_)
            if (isModalWindow(w)) order.push_back(w);
        followers_ = order;
        for (const QPointer<QWidget>& w : followers_)
            if (w->isVisible() && !w->isMinimized()) w->raise();
    }

    // A window that opens while one stays on top.
    void follow(QWidget* w) {
        takeState(w);
        toTop(w);
        // Once it is on screen: to the top of the program's windows, and a modal one active.
        QTimer::singleShot(0, w, [w] {
            if (!w->isVisible()) return;
            w->raise();
            if (w->isModal() || w->windowModality() != Qt::NonModal || w == QApplication::activeModalWidget())
                w->activateWindow();
        });
    }

    QPointer<QWidget> anchor_;
    std::vector<QPointer<QWidget>> followers_;
};

} // namespace

void setStayOnTop(QWidget* window, bool on) {
    if (!window) return;
    window = window->window();
    WindowWatcher* watcher = WindowWatcher::instance();
    if (on && watcher) {
        watcher->anchorOn(window); // sets its state too
        return;
    }
    setFlagInPlace(window, on);
    if (watcher) watcher->anchorOff(window);
}

bool isStayOnTop(const QWidget* window) {
    return window && window->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

ShellWindow::ShellWindow(QWidget* owner)
    : QMainWindow(owner), timers_(new WindowTimers(this, [this](int id) { windowTimer(id); })) {
    // From the first frame window on, every window that opens is watched (see WindowWatcher).
    WindowWatcher::instance();
    keepAltChordsOutOfFields();
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    clock_ = new QLabel(this);
    clock_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(clock_);
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &ShellWindow::updateClock);
    setClockShown(true);
    helpKey_ = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey_->setContext(Qt::WindowShortcut);
    connect(helpKey_, &QShortcut::activated, this, [this] { showHelp(); });
}

ShellWindow::~ShellWindow() = default;

void ShellWindow::setStatusBarShown(bool on) {
    statusBar()->setVisible(on);
}

void ShellWindow::setClockShown(bool on) {
    clock_->setVisible(on);
    if (on) {
        updateClock();
        clockTimer_->start();
    } else {
        clockTimer_->stop();
    }
}

void ShellWindow::updateClock() {
    clock_->setText(QString::fromStdString(tp::TIME()));
}

QString ShellWindow::clockText() const {
    return clock_->text();
}

void ShellWindow::setStatusText(const QString& text) {
    status_->setText(text);
}

QString ShellWindow::statusText() const {
    return status_->text();
}

void ShellWindow::setPermanentText(const QString& text) {
    if (!permanent_) {
        permanent_ = new QLabel(this);
        permanent_->setTextFormat(Qt::PlainText);
        // Left of the clock: the clock goes back in after it (counting positions would depend on
        // the ordinary widgets the bar holds).
        const bool clockShown = clock_->isVisibleTo(this);
        statusBar()->removeWidget(clock_);
        statusBar()->addPermanentWidget(permanent_);
        statusBar()->addPermanentWidget(clock_);
        clock_->setVisible(clockShown);
    }
    permanent_->setText(text);
}

QString ShellWindow::permanentText() const {
    return permanent_ ? permanent_->text() : QString();
}

void ShellWindow::setMenu(Menu* menu) {
    if (menu_ == menu) return;
    delete menu_;
    menu_ = menu;
    auto* bar = new QMenuBar(this);
    if (menu_) {
        menu_->setParent(this);
        menu_->attachMenuBar(bar, this);
    }
    setMenuBar(bar); // deletes the previous bar
    bar->setVisible(menu_ != nullptr);
}

void ShellWindow::setAccelerators(const AcceleratorData* table) {
    for (const QPointer<QObject>& s : shortcuts_)
        delete s.data();
    shortcuts_.clear();
    accelerators_ = table;
    helpKey_->setEnabled(true);
    if (!table) return;
    for (const AcceleratorEntry& entry : table->entries) {
        // A table's own F1 replaces the help key, so that the key is not ambiguous.
        if (QKeySequence(entry.key) == QKeySequence(Qt::Key_F1)) helpKey_->setEnabled(false);
        auto* shortcut = new QShortcut(QKeySequence(entry.key), this);
        shortcut->setContext(Qt::WindowShortcut);
        const unsigned id = entry.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { command(id); });
        shortcuts_.push_back(shortcut);
    }
}

bool ShellWindow::command(unsigned id) {
    MenuCommand cmd;
    cmd.id = id;
    if (menu_)
        if (const MenuLabel* label = menu_->label(id)) cmd.label = *label;
    return dispatchCommand(this, cmd);
}

void ShellWindow::SHOW(ShowState state) {
    switch (state) {
    case ShowState::Minimized:
        showMinimized();
        break;
    case ShowState::Centered:
        // Over the middle of its owner when it has one, where the user looks; else of the screen.
        // At the size it shows with (Qt sizes an unsized window to its contents as it shows it).
        if (!testAttribute(Qt::WA_Resized)) adjustSize();
        if (parentWidget()) {
            placeOverOwner(*this, parentWidget());
        } else if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        showNormal();
        break;
    case ShowState::Normal:
        showNormal();
        break;
    }
}

void ShellWindow::setVisible(bool visible) {
    if (visible && !placed_) {
        placed_ = true;
        // Left alone, the desktop puts it wherever it finds room, as like as not at the foot of
        // the screen far from the window it was opened from.
        if (parentWidget() && !testAttribute(Qt::WA_Moved)) {
            if (!testAttribute(Qt::WA_Resized)) adjustSize(); // the size it will show with
            placeOverOwner(*this, parentWidget());
        }
    }
    QMainWindow::setVisible(visible);
}

void ShellWindow::hideWithOwnedWindows() {
    std::vector<QWidget*> owned;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && isStackedWindow(w) && w->windowModality() == Qt::NonModal &&
            isOwnedBy(w, this))
            owned.push_back(w);
    sortByDesktopStacking(owned);
    hiddenWithIt_.assign(owned.begin(), owned.end());
    for (QWidget* w : owned)
        w->hide();
    hide();
}

void ShellWindow::showOwnedWindows() {
    const std::vector<QPointer<QWidget>> hidden = std::exchange(hiddenWithIt_, {});
    comingBack_.clear();
    for (const QPointer<QWidget>& w : hidden) {
        if (!w || w->isVisible()) continue;
        // Minimised by the desktop together with this window: it comes back as it was before.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        comingBack_.push_back(w);
    }
    putBackInOrder(kPutBackTries);
}

void ShellWindow::putBackInOrder(int triesLeft) {
    // Each to the top in turn, so that they stand in their old order above this window, until
    // the desktop stacks them so: a raise asked before it maps a window is lost, and it stacks a
    // window it maps by its own rules (below the active one, when it does not give it the focus).
    QTimer::singleShot(triesLeft == kPutBackTries ? 0 : 50, this, [this, triesLeft] {
        const std::vector<QWidget*> back = windowsComingBack();
        // Every modal window open meanwhile stays above them: a dialog that stayed on screen
        // blocks the windows coming back, and a notice that brought them back sits over it.
        const std::vector<QWidget*> modals = openModalWindows();
        std::vector<QWidget*> order{this};
        order.insert(order.end(), back.begin(), back.end());
        order.insert(order.end(), modals.begin(), modals.end());
        if (back.empty() || triesLeft == 0 || (triesLeft < kPutBackTries && desktopStacksInOrder(order))) {
            comingBack_.clear();
            return;
        }
        for (QWidget* w : back)
            w->raise();
        for (QWidget* w : modals)
            w->raise();
        putBackInOrder(triesLeft - 1);
    });
}

std::vector<QWidget*> ShellWindow::windowsComingBack() const {
    std::vector<QWidget*> out;
    for (const QPointer<QWidget>& w : comingBack_)
        if (w && w->isVisible()) out.push_back(w);
    return out;
}

std::vector<QWidget*> ShellWindow::windowsHiddenWithIt() const {
    std::vector<QWidget*> out;
    for (const QPointer<QWidget>& w : hiddenWithIt_)
        if (w && !w->isVisible()) out.push_back(w);
    return out;
}

bool isOwnedBy(const QWidget* window, const QWidget* owner) {
    if (!window || !owner) return false;
    for (const QWidget* o = window->window()->parentWidget(); o; o = o->window()->parentWidget())
        if (o->window() == owner) return true;
    return false;
}

bool ShellWindow::showHelp(const QString& topic) {
    if (helpFile_.isEmpty()) return false;
    bool shown = false;
    guarded([&] { shown = help().show(helpFile_, topic); });
    return shown;
}

void ShellWindow::windowTimer(int) {}

} // namespace tp::window
