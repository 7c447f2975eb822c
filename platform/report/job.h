#pragma once
// Long work of a report job (reading the rows, printing the pages) done in slices on the
// GUI thread: between two slices the event loop runs, so that every window keeps painting
// and timers keep firing, and a progress box shows how far the work got and offers
// Cancel. The box is not modal: the user may go on with other windows, and whoever owns
// the job can stop it (its window closing, say) with cancel().
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

namespace tp::report {

// How long a slice works before the event loop runs again (40 ms unless set; 0: one
// piece of work a slice, as tests set it so that a small job still takes many slices).
void setSliceMilliseconds(int ms);

class SlicedJob {
public:
    // The progress box, titled `caption`, shows `text` and below it the count of each slice.
    SlicedJob(QWidget* parent, const QString& caption, const QString& text);
    ~SlicedJob();
    SlicedJob(const SlicedJob&) = delete;
    SlicedJob& operator=(const SlicedJob&) = delete;

    // Runs `slice` again and again until it returns true; each call does a bounded piece
    // of work and sets the count. True when the work ended, false when it was cancelled
    // (the Cancel button, cancel(), or the application ending its event loops). An
    // exception from `slice` ends the work and goes to the caller.
    bool run(const std::function<bool()>& slice);

    // Stops the work after the slice running now.
    void cancel();
    bool cancelled() const { return cancelled_; }

    // The count below the text; with a maximum the bar shows value of maximum, without
    // one it shows that work goes on.
    void setCount(const QString& count, int value = 0, int maximum = 0);

    // True while the current slice may go on: a slice does at least one piece of work and
    // goes on for a few hundredths of a second, then lets the event loop run.
    bool sliceHasTime() const;

private:
    QPointer<QProgressDialog> box_;
    QString text_;
    bool cancelled_ = false;
    QElapsedTimer slice_;
};

} // namespace tp::report
