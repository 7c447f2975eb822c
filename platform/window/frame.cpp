#include "platform/window/frame.h"

#include "platform/runtime/datetext.h"
#include "platform/window/errors.h"
#include "platform/window/services.h"

#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

namespace tp::window {

void setStayOnTop(QWidget* window, bool on) {
    if (!window) return;
    window = window->window();
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (flags != window->windowFlags()) {
        if (QWindow* native = window->windowHandle()) {
            window->overrideWindowFlags(flags);
            native->setFlags(flags);
        } else {
            window->setWindowFlags(flags); // nothing to re-create yet
        }
    }
    for (QWidget* owned : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (owned->isWindow() && owned->isVisible()) {
            setStayOnTop(owned, on);
            owned->raise();
        }
}

bool isStayOnTop(const QWidget* window) {
    return window && window->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

ShellWindow::ShellWindow(QWidget* owner)
    : QMainWindow(owner), timers_(new WindowTimers(this, [this](int id) { windowTimer(id); })) {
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
        statusBar()->insertPermanentWidget(0, permanent_);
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
        if (const QScreen* screen = this->screen()) {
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

bool ShellWindow::showHelp(const QString& topic) {
    if (helpFile_.isEmpty()) return false;
    bool shown = false;
    guarded([&] { shown = help().show(helpFile_, topic); });
    return shown;
}

void ShellWindow::windowTimer(int) {}

} // namespace tp::window
