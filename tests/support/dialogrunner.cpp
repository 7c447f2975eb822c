/*
 * Drives a modal dialog from a test by polling with single-shot Qt timers instead of blocking.
 * run() copies the queued steps into a shared RunState, schedules a watcher, then calls open. The
 * watcher checks every 5 ms for a new visible modal QDialog; once one appears, runNextStep runs
 * one step or condition per timer tick inside the dialog's own event loop. When the steps run out,
 * the runner rejects the dialog, and run() reads the final state to report success or the reason
 * for failure. The free functions find controls by objectName and act on them, throwing when the
 * name or the widget kind does not fit.
 */
#include "tests/support/dialogrunner.h"

#include "platform/window/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace tp::test {

DialogRunner& DialogRunner::then(Step step) {
    // An empty condition marks an action step; runNextStep tells the two kinds apart by whether
    // condition is set.
    steps_.push_back({std::move(step), {}, 0});
    return *this;
}

DialogRunner& DialogRunner::waitUntil(std::function<bool()> condition, int timeoutMs) {
    steps_.push_back({{}, std::move(condition), timeoutMs});
    return *this;
}

namespace {

// Mirrors the private DialogRunner::Entry so that the shared state can hold the steps.
struct StepEntry {
    DialogRunner::Step step;
    std::function<bool()> condition;
    int timeoutMs = 0;
};

// Every pending timer lambda holds this through a shared_ptr, so it outlives run() while callbacks
// remain queued. waited bounds the search for the dialog, waitedInStep bounds the current
// condition, and dialog, a QPointer, turns null if the dialog is deleted.
struct RunState {
    std::vector<StepEntry> steps;
    int waitedInStep = 0;
    bool timedOut = false;
    size_t next = 0;
    QPointer<QDialog> dialog;
    QWidget* before = nullptr;
    int waited = 0;
    bool appeared = false;
    bool finished = false;
    bool rejectedByRunner = false;
    int timeoutMs = 0;
};

void runNextStep(const std::shared_ptr<RunState>& s);

void waitForDialog(const std::shared_ptr<RunState>& s) {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    // before, the modal widget already up when run began, is skipped so it is not taken for the
    // new dialog.
    if (dialog && modal != s->before && dialog->isVisible()) {
        s->dialog = dialog;
        s->appeared = true;
        QTimer::singleShot(0, [s] { runNextStep(s); });
        return;
    }
    if (s->waited >= s->timeoutMs) {
        s->finished = true;
        return;
    }
    // With a timeout of 5000 this gives about 1000 checks before giving up.
    s->waited += 5;
    QTimer::singleShot(5, [s] { waitForDialog(s); });
}

void runNextStep(const std::shared_ptr<RunState>& s) {
    // A dialog that is gone or hidden ends the run; run() then compares next with the step count.
    if (!s->dialog || !s->dialog->isVisible()) {
        s->finished = true;
        return;
    }
    if (s->next < s->steps.size()) {
        const StepEntry& entry = s->steps[s->next];
        if (entry.condition) {
            if (!entry.condition()) {
                // The condition is polled every 5 ms until the step's timeout. After that the step
                // is marked timed out and the run goes on, so later steps still run.
                if (s->waitedInStep < entry.timeoutMs) {
                    s->waitedInStep += 5;
                    QTimer::singleShot(5, [s] { runNextStep(s); });
                    return;
                }
                s->timedOut = true;
            }
            s->waitedInStep = 0;
            ++s->next;
        } else {
            DialogRunner::Step step = entry.step;
            // next advances before the step runs, so a step that closes the dialog still counts as
            // done.
            ++s->next;
            step(*s->dialog);
        }
        // Each step gets its own tick, so the dialog handles the events of the previous step
        // first.
        QTimer::singleShot(0, [s] { runNextStep(s); });
        return;
    }
    s->finished = true;
    // rejectedByRunner makes closedBySteps false for this case.
    s->rejectedByRunner = true;
    s->dialog->reject();
}

} // namespace

bool DialogRunner::run(const std::function<void()>& open, int timeoutMs) {
    auto s = std::make_shared<RunState>();
    for (const Entry& e : steps_)
        s->steps.push_back({e.step, e.condition, e.timeoutMs});
    // Whatever modal widget is active now is recorded so the watcher ignores it.
    s->before = QApplication::activeModalWidget();
    s->timeoutMs = timeoutMs;
    QTimer::singleShot(0, [s] { waitForDialog(s); });
    open();
    // `open` may return without showing anything; let the watcher notice and stop.
    while (!s->finished && !s->appeared && s->waited < s->timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // True when the dialog closed during the steps, whether by a step or by itself, and false when
    // the runner had to reject it.
    closedBySteps_ = s->appeared && !s->rejectedByRunner;
    if (!s->appeared) {
        error_ = QStringLiteral("no modal dialog appeared");
        s->finished = true;
        return false;
    }
    if (s->next < s->steps.size()) {
        // The step number is counted from 1.
        error_ =
            QStringLiteral("the dialog closed before step %1 of %2").arg(s->next + 1).arg(s->steps.size());
        return false;
    }
    if (s->timedOut) {
        error_ = QStringLiteral("a condition waited for did not come true");
        return false;
    }
    error_.clear();
    return true;
}

QWidget* control(QWidget& window, const QString& name) {
    auto* w = window.findChild<QWidget*>(name);
    if (!w) throw std::runtime_error("no control named " + name.toStdString());
    return w;
}

// A widget of the wrong kind throws a different message than a missing name.
template <class T> static T* typedControl(QWidget& window, const QString& name) {
    auto* typed = dynamic_cast<T*>(control(window, name));
    if (!typed) throw std::runtime_error("control " + name.toStdString() + " is not of the kind needed");
    return typed;
}

void click(QWidget& window, const QString& name) {
    typedControl<QAbstractButton>(window, name)->click();
}

void typeText(QWidget& window, const QString& name, const QString& text) {
    QWidget* w = control(window, name);
    // Focus is set first, and the new text replaces any earlier content.
    w->setFocus();
    if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
        edit->clear();
        edit->insert(text); // through the validator, as typing goes
        return;
    }
    if (auto* multi = dynamic_cast<QPlainTextEdit*>(w)) {
        multi->clear();
        multi->insertPlainText(text);
        return;
    }
    throw std::runtime_error("control " + name.toStdString() + " takes no text");
}

QString textOf(QWidget& window, const QString& name) {
    QWidget* w = control(window, name);
    if (auto* l = dynamic_cast<QLabel*>(w)) return l->text();
    if (auto* e = dynamic_cast<QLineEdit*>(w)) return e->text();
    if (auto* m = dynamic_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) return b->text();
    // A combo box with no current entry gives an empty string.
    if (auto* c = dynamic_cast<QComboBox*>(w)) return c->currentIndex() < 0 ? QString() : c->currentText();
    throw std::runtime_error("control " + name.toStdString() + " shows no text");
}

void choose(QWidget& window, const QString& name, const QString& entryText) {
    QWidget* w = control(window, name);
    if (auto* c = dynamic_cast<QComboBox*>(w)) {
        const int i = c->findText(entryText, Qt::MatchExactly);
        if (i < 0)
            throw std::runtime_error("no entry " + entryText.toStdString() + " in " + name.toStdString());
        c->setCurrentIndex(i);
        // Qt emits activated only for user interaction, so it is emitted by hand to reach handlers
        // connected to it.
        emit c->activated(i);
        return;
    }
    if (auto* l = dynamic_cast<QListWidget*>(w)) {
        const auto found = l->findItems(entryText, Qt::MatchExactly);
        if (found.isEmpty())
            throw std::runtime_error("no entry " + entryText.toStdString() + " in " + name.toStdString());
        // Only the current item changes; no activation signal is emitted here.
        l->setCurrentItem(found.front());
        return;
    }
    throw std::runtime_error("control " + name.toStdString() + " is no list");
}

void pressKey(QWidget& target, int key) {
    // Delivered synchronously to the target itself with sendEvent, press then release, with no
    // modifiers; focus is not consulted.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
}

} // namespace tp::test
