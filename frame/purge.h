#pragma once
// The purge of old rows that the history purge and the booking purge share: the cut-off date
// of the window's CUTOFFDATE picker, the question, and the run that marks every row dated
// before the cut-off deleted, one row lock at a time, while other workstations go on working.
// Each purge keeps its own texts, its own rule for the cut-off date and its own table.
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/job.h"
#include "platform/runtime/date.h"
#include "platform/table/dbserver.h"
#include "platform/window/dialog.h"

namespace tp {

struct Purge {
    // The question before a run: its title, and its text, which the cut-off date follows.
    QString questionTitle;
    QString questionText;
    // The closing notice's first sentence; the rows kept are told after it.
    QString completeText;
    // Refuses a cut-off date before the question; the empty text accepts it.
    std::function<QString(const Date& cutoff)> refusal;
    // The table (opened for the run, shared), the tag the walk follows and the date field that
    // dates a row. `sortedByDate`: the tag runs by that date, the empty date first, so the walk
    // ends at the first row that is not old; otherwise it goes over every row.
    std::function<std::unique_ptr<table::DBSERVER>()> open;
    std::string order;
    std::string dateField;
    bool sortedByDate = false;
};

struct PurgeCounts {
    long purged = 0; // rows marked deleted
    long kept = 0;   // old rows another workstation held, which stay
};

// The closing notice: `completeText`, then how many rows were kept when there were any.
QString purgeCompleteText(const QString& completeText, long kept);
// What a purge stopped part-way says (`why`: what stopped it, when it was not the user); the
// rows it had marked stay marked, and it says how many.
QString purgeStoppedText(long purged, const QString& why = {});

// A purge under way: the walk that notes the rows dated before the cut-off (the empty date is
// before every date), then their marking, a bounded number of rows at a time, so that the
// event loop runs in between. The old rows are noted first and marked after: a skip from a row
// that has just been marked, and so hidden, must not decide where the walk goes on. Each old
// row is locked with one attempt and read again under the lock: one that another workstation
// has since removed or dated on or after the cut-off stays as it is and is not counted; one
// whose lock is refused stays and is counted as kept. No lock is held between two steps. A read
// the file server refuses is never the end of the old rows: the step throws, saying why, and the
// run stops there (the walk comes before any mark, so a refused walk marks nothing).
class PurgeRun {
public:
    PurgeRun(table::DBSERVER& rows, const Purge& purge, const Date& cutoff);
    // Marks the rows `found` (record numbers, in the walk's order) without a walk of its own.
    PurgeRun(table::DBSERVER& rows, const Purge& purge, const Date& cutoff, std::vector<long> found);

    // Goes on with up to `rows` rows of the walk or of the marking (a step stops where the walk
    // ends); true once every row found has been dealt with and the marks are flushed.
    bool step(long rows);
    // Ends the run where it stands: the rows marked so far stay marked, and are flushed.
    void stop();

    // The walk is over: found() holds every old row.
    bool walked() const { return walked_; }
    const std::vector<long>& found() const { return found_; }
    // How many of found() have been dealt with.
    long dealtWith() const { return static_cast<long>(next_); }
    const PurgeCounts& counts() const { return counts_; }

private:
    bool datedBefore() const;
    [[noreturn]] void unreadable() const;
    void finishMarks();

    table::DBSERVER& rows_;
    const Purge& purge_;
    const Date cutoff_;
    bool started_ = false;
    bool endsAtFirstYoung_ = false;
    bool walked_ = false;
    bool done_ = false;
    std::vector<long> found_;
    size_t next_ = 0;
    PurgeCounts counts_;
};

// The whole run at once: walk and marking.
PurgeCounts purgeRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff);
// The record numbers of the rows dated before `cutoff`, in the walk's order.
std::vector<long> findRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff);
// Marks deleted each of the rows `found`, as PurgeRun does.
PurgeCounts markRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff,
                           const std::vector<long>& found);

// What a purge window says when its cut-off date is empty.
QString purgeNoDateText();

// What the purge windows share: the CUTOFFDATE picker, Cancel, the level check and the run.
// A window's Purge button hands `purge` its own rule.
//
// The Purge button: an empty cut-off date says "Please enter a valid cut-off date", a refused
// one its refusal, and No to the question leaves everything as it was; the window stays open.
// Otherwise the buttons are disabled and the run goes on from the event loop, with a progress
// box whose Cancel stops it: stopped while the old rows are sought, nothing has changed; while
// they are marked, the rows marked so far stay marked (the others stay as they were) and a
// notice says how many. Either way the window stays open with its buttons back. Closing the
// window stops the run the same way (its notice then over the owner); so does the program's
// end. Run to its end, the closing notice is shown and the window closes.
class PurgeWindow : public window::DataDialog {
    Q_OBJECT
public:
    PurgeWindow(QWidget* owner, const window::DialogResource& resource);
    ~PurgeWindow() override;

    Date cutoff() const;
    void setCutoff(const Date& date);
    bool refused() const { return refused_; }
    // A run is under way.
    bool purging() const { return job_ != nullptr; }
    // Stops a run under way, as the progress box's Cancel does.
    void stopPurge();
    // Rows marked deleted and rows kept by the last purge (so far, while it runs).
    long purged() const { return counts_.purged; }
    long kept() const { return counts_.kept; }

public slots:
    void BUTTON_CANCEL();

protected:
    // A user below security level "1" is refused: the window says so to `owner` and ends at
    // once. True when refused.
    bool refuseBelowSuperUser(QWidget* owner);
    // The Purge button under `rule` (which must outlive the run).
    void purge(const Purge& rule);
    void closing() override;

private:
    void slice();
    void ended(report::SlicedJob::End how);
    void setButtonsEnabled(bool on);

    bool refused_ = false;
    PurgeCounts counts_;
    Purge rule_;
    std::unique_ptr<table::DBSERVER> rows_;
    std::unique_ptr<PurgeRun> run_;
    std::unique_ptr<report::SlicedJob> job_;
    bool quiet_ = false; // the window goes: no box any more
};

} // namespace tp
