#pragma once
// Long work of a report job (reading the rows, laying out and printing the pages) done in
// slices on the GUI thread, from the application's own event loop: between two slices every
// window keeps painting and timers keep firing, and a progress box shows how far the work got
// and offers Cancel. The job runs no event loop of its own, so two jobs of two windows go on
// side by side, each ends or is cancelled alone, and the application's quit is never held up
// by a job's loop. The box is not modal: the user may go on with other windows, and whoever
// owns the job can stop it (its window closing, say) with cancel().
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>

class QProgressDialog;
class QWidget;

namespace tp::report {

// How long a slice works before the event loop runs again (40 ms unless set; 0: one
// piece of work a slice, as tests set it so that a small job still takes many slices).
void setSliceMilliseconds(int ms);

class SlicedJob : public QObject {
    Q_OBJECT
public:
    enum class End { Finished, Cancelled, Failed };

    // The progress box, titled `caption`, shows `text` and below it the count of each slice.
    // `widestCount` is the longest count the work will show: the box takes the size that holds
    // it once, at the start, and keeps it (a box that grew as its count changed would move its
    // Cancel button from under the pointer).
    SlicedJob(QWidget* parent, const QString& caption, const QString& text, const QString& widestCount);
    // Work without a box of its own, for a caller that shows its progress elsewhere.
    explicit SlicedJob(QObject* parent = nullptr);
    ~SlicedJob() override;
    SlicedJob(const SlicedJob&) = delete;
    SlicedJob& operator=(const SlicedJob&) = delete;

    // Shows the box and runs `slice` from the event loop, again and again, until it returns
    // true or throws; returns at once. Each call of `slice` does a bounded amount of work (a
    // step, or several with runSteps()) and sets the count. `ended` is then called once: never
    // from within start(); from cancel() when no slice runs at that moment. A second start()
    // after the end goes on with other work in the same box.
    // With `afterLoopTurn`, the first slice waits until the event loop has turned fully: a
    // window that is being built and shown in this turn of the loop is painted (and answers the
    // window manager) before the first step of the work, which a timer due at once would run first.
    void start(std::function<bool()> slice, std::function<void(End)> ended, bool afterLoopTurn = false);
    // The same, but the first slice runs before it returns (a window that fills its lists in
    // slices has them whole at once when they are short); `ended` may then be called from
    // within.
    void startNow(std::function<bool()> slice, std::function<void(End)> ended);

    // Stops the work: no slice runs after the one running now (if any), and `ended` says
    // Cancelled. The Cancel button and closing the box do the same.
    void cancel();
    bool running() const { return running_; }
    // What the slice threw, when the work ended as Failed.
    std::exception_ptr failure() const { return failure_; }

    // The count below the text; with a maximum the bar shows value of maximum, without
    // one it shows that work goes on.
    void setCount(const QString& count, int value = 0, int maximum = 0);

    // True while the current slice may go on: a slice does at least one piece of work and
    // goes on for a few hundredths of a second (on the program's steady clock), then lets the
    // event loop run. Outside a slice: true.
    bool sliceHasTime() const;
    // The slice of a work made of small steps: runs `step` (one step, true once the work is
    // done) once, then again while the slice has time. True once the work is done. A step is
    // small enough that one alone never holds the loop long: one row read, one table opened.
    bool runSteps(const std::function<bool()>& step) const;

    // Takes the box off the screen (the work is over, or something else is shown now).
    void hideBox();

private:
    void next();
    void end(End how);

    QPointer<QProgressDialog> box_;
    QString text_;
    QTimer timer_;
    std::function<bool()> slice_;
    std::function<void(End)> ended_;
    std::exception_ptr failure_;
    bool running_ = false;
    bool inSlice_ = false;
    bool cancelled_ = false;
    long long sliceStart_ = -1; // on steadyMilliseconds(); -1: no slice runs
};

} // namespace tp::report
