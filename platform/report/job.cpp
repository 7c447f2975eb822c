#include "platform/report/job.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "platform/runtime/steadyclock.h"

namespace tp::report {

namespace {
// How long one slice works before the event loop runs again: short enough that windows
// repaint smoothly, long enough that the loop's own cost stays small.
int sliceMs = 40;
// A slice that took this long held the loop long (one long step, such as a table
// opening on a slow file server) ...
constexpr long long kLongSliceMs = 100;
// ... and the next waits this long: a timer due at once would run it before the event loop has
// handled the window system's events (the window manager's ping, a repaint), and two such
// slices would count as one long stop. The first slice of a start() after a turn of the loop
// waits as long, for the same reason.
constexpr int kLoopTurnMs = 10;
} // namespace

void setSliceMilliseconds(int ms) {
    sliceMs = ms < 0 ? 40 : ms;
}

SlicedJob::SlicedJob(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &SlicedJob::next);
}

SlicedJob::SlicedJob(QWidget* parent, const QString& caption, const QString& text, const QString& widestCount)
    : SlicedJob() {
    text_ = text;
    box_ = new QProgressDialog(parent);
    box_->setObjectName("PRINT_PROGRESS");
    box_->setWindowTitle(caption);
    box_->setCancelButtonText(QCoreApplication::translate("SlicedJob", "Cancel"));
    box_->setAutoClose(false);
    box_->setAutoReset(false);
    box_->setWindowModality(Qt::NonModal);
    box_->setMinimumDuration(0);
    // Sized once for the text, the widest count below it and a bar that counts: the box would
    // otherwise grow whenever a longer count or the bar's figure came, and its Cancel button
    // would move from under the pointer.
    box_->setLabelText(widestCount.isEmpty() ? text : text + "\n" + widestCount);
    box_->setRange(0, 1);
    box_->ensurePolished();
    box_->setFixedSize(box_->sizeHint());
    box_->setLabelText(text);
    box_->setRange(0, 0);
    // The Cancel button, Escape and closing the box all cancel.
    connect(box_, &QProgressDialog::canceled, this, &SlicedJob::cancel);
}

SlicedJob::~SlicedJob() {
    // The box may be the sender of the signal being handled now: it goes when that is over.
    if (box_) {
        box_->hide();
        box_->deleteLater();
    }
}

void SlicedJob::start(std::function<bool()> slice, std::function<void(End)> ended, bool afterLoopTurn) {
    slice_ = std::move(slice);
    ended_ = std::move(ended);
    failure_ = nullptr;
    cancelled_ = false;
    running_ = true;
    if (box_) box_->show();
    timer_.start(afterLoopTurn ? kLoopTurnMs : 0);
}

void SlicedJob::startNow(std::function<bool()> slice, std::function<void(End)> ended) {
    start(std::move(slice), std::move(ended));
    timer_.stop();
    next();
}

void SlicedJob::cancel() {
    if (!running_) return;
    cancelled_ = true;
    timer_.stop();
    // A slice that runs now (it may show a box of its own) ends first; next() then ends the work.
    if (!inSlice_) end(End::Cancelled);
}

void SlicedJob::next() {
    if (!running_) return;
    bool finished = false;
    inSlice_ = true;
    sliceStart_ = steadyMilliseconds();
    try {
        finished = slice_();
    } catch (...) {
        failure_ = std::current_exception();
    }
    const long long took = steadyMilliseconds() - sliceStart_;
    sliceStart_ = -1;
    inSlice_ = false;
    if (cancelled_)
        end(End::Cancelled);
    else if (failure_)
        end(End::Failed);
    else if (finished)
        end(End::Finished);
    else
        timer_.start(took >= kLongSliceMs ? kLoopTurnMs : 0);
}

void SlicedJob::end(End how) {
    running_ = false;
    timer_.stop();
    // The callback may start the next piece of work: it is taken out first.
    std::function<void(End)> ended = std::move(ended_);
    ended_ = nullptr;
    slice_ = nullptr;
    if (ended) ended(how);
}

void SlicedJob::hideBox() {
    if (box_) box_->hide();
}

void SlicedJob::setCount(const QString& count, int value, int maximum) {
    if (!box_) return;
    box_->setLabelText(count.isEmpty() ? text_ : text_ + "\n" + count);
    if (box_->maximum() != maximum) box_->setRange(0, maximum);
    if (maximum > 0) box_->setValue(value);
}

bool SlicedJob::sliceHasTime() const {
    return sliceStart_ < 0 || steadyMilliseconds() - sliceStart_ < sliceMs;
}

bool SlicedJob::runSteps(const std::function<bool()>& step) const {
    do {
        if (step()) return true;
    } while (sliceHasTime());
    return false;
}

} // namespace tp::report
