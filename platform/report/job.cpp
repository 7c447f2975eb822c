#include "platform/report/job.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <exception>

namespace tp::report {

namespace {
// How long one slice works before the event loop runs again: short enough that windows
// repaint smoothly, long enough that the loop's own cost stays small.
int sliceMs = 40;
} // namespace

void setSliceMilliseconds(int ms) {
    sliceMs = ms < 0 ? 40 : ms;
}

SlicedJob::SlicedJob(QWidget* parent, const QString& caption, const QString& text) : text_(text) {
    box_ = new QProgressDialog(parent);
    box_->setObjectName("PRINT_PROGRESS");
    box_->setWindowTitle(caption);
    box_->setLabelText(text);
    box_->setCancelButtonText(QCoreApplication::translate("SlicedJob", "Cancel"));
    box_->setAutoClose(false);
    box_->setAutoReset(false);
    box_->setWindowModality(Qt::NonModal);
    box_->setMinimumDuration(0);
    box_->setRange(0, 0);
    QObject::connect(box_, &QProgressDialog::canceled, box_, [this] { cancelled_ = true; });
}

SlicedJob::~SlicedJob() {
    delete box_.data();
}

void SlicedJob::cancel() {
    cancelled_ = true;
}

void SlicedJob::setCount(const QString& count, int value, int maximum) {
    if (!box_) return;
    box_->setLabelText(count.isEmpty() ? text_ : text_ + "\n" + count);
    if (box_->maximum() != maximum) box_->setRange(0, maximum);
    if (maximum > 0) box_->setValue(value);
}

bool SlicedJob::sliceHasTime() const {
    return !slice_.isValid() || slice_.elapsed() < sliceMs;
}

bool SlicedJob::run(const std::function<bool()>& slice) {
    if (box_) box_->show();
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr failure;
    QTimer next;
    next.setSingleShot(true);
    next.setInterval(0);
    QObject::connect(&next, &QTimer::timeout, &loop, [&] {
        if (cancelled_) {
            loop.quit();
            return;
        }
        slice_.start();
        try {
            finished = slice();
        } catch (...) {
            failure = std::current_exception();
        }
        slice_.invalidate();
        if (finished || failure || cancelled_)
            loop.quit();
        else
            next.start();
    });
    next.start();
    // The loop also ends when the application ends every event loop; the work then counts
    // as cancelled.
    loop.exec();
    next.stop();
    if (box_) box_->hide();
    if (failure) std::rethrow_exception(failure);
    if (!finished) cancelled_ = true;
    return finished;
}

} // namespace tp::report
