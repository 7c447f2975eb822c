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

// Marks deleted every row of `rows` dated before `cutoff` (the empty date is before every
// date): markRowsBefore(findRowsBefore). The old rows are noted first and marked after: a
// skip from a row that has just been marked, and so hidden, must not decide where the walk
// goes on.
PurgeCounts purgeRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff);
// The record numbers of the rows dated before `cutoff`, in the walk's order.
std::vector<long> findRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff);
// Marks deleted each of the rows `found`, locked with one attempt and read again under the
// lock: one that another workstation has since removed or dated on or after the cut-off stays
// as it is and is not counted; one whose lock is refused stays and is counted as kept.
PurgeCounts markRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff,
                           const std::vector<long>& found);

// A purge window's Purge button. An empty cut-off date says "Please enter a valid cut-off
// date", a refused one its refusal, and No to the question leaves everything as it was: these
// return nothing and the window stays open. Otherwise the buttons are disabled, the rows go,
// the closing notice is shown and the window closes.
std::optional<PurgeCounts> runPurge(window::DataDialog& window, const Purge& purge);

// What a purge window says when its cut-off date is empty.
QString purgeNoDateText();

// What the purge windows share: the CUTOFFDATE picker, Cancel, the level check and the run.
// A window's Purge button hands `purge` its own rule.
class PurgeWindow : public window::DataDialog {
    Q_OBJECT
public:
    PurgeWindow(QWidget* owner, const window::DialogResource& resource);

    Date cutoff() const;
    void setCutoff(const Date& date);
    bool refused() const { return refused_; }
    // Rows marked deleted and rows kept by the last purge.
    long purged() const { return counts_.purged; }
    long kept() const { return counts_.kept; }

public slots:
    void BUTTON_CANCEL();

protected:
    // A user below security level "1" is refused: the window says so to `owner` and ends at
    // once. True when refused.
    bool refuseBelowSuperUser(QWidget* owner);
    // runPurge on this window, the counts kept for purged() and kept().
    void purge(const Purge& rule);

private:
    bool refused_ = false;
    PurgeCounts counts_;
};

} // namespace tp
