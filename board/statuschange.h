#pragma once
// The one way an employee's current status changes: the six status fields of the employee row
// under one lock attempt, one history row when the history log is on, then every lock released
// and every table committed, so that the other workstations see it at their next refresh.
#include <QString>

#include <memory>
#include <string>
#include <string_view>

#include "data/writefailure.h"
#include "platform/runtime/date.h"

class QWidget;

namespace tp {
class ResourceIcon;
namespace data {
class EMPSERVER;
class HISTORY;
} // namespace data
} // namespace tp

namespace tp::board {

struct StatusChangeInput {
    long recordNumber = 0; // the employee's row in the caller's employee table
    // Who the caller shows, as table text: the row is written only while it still carries this
    // id and this name, since another program may renumber employees meanwhile and give the id
    // to someone else. An empty id: the row's own as it is read now; an empty name: not checked.
    std::string nameId;
    std::string name;
    std::string status;     // two characters; "A " In, "B " Out
    std::string returnTime; // "HH:MM" or a single blank (ReturnTimeText)
    Date returnDate;        // may be empty
    std::string comments;   // table text, trimmed by the caller
    std::string author;     // the NAME_ID of who makes the change
    // The sign in/out dialog appends the history row while it still holds the employee row's
    // lock; the board's quick and batch changes write and release the employee row first.
    bool historyUnderRowLock = true;
    // The batch change names every row it could not write in one notice at its end, so it
    // asks for no box per row.
    bool tellFailures = true;
    // The history table the row goes to: the batch change opens one for all its changes (an
    // opening may wait for another program that holds it alone); null: the change opens one.
    data::HISTORY* history = nullptr;
};

enum class [[nodiscard]] StatusChangeOutcome{
    Written,               // the employee row and, when the log is on, its history row
    WrittenWithoutHistory, // the employee row changed, but the history row could not be added
    LockRefused,           // another workstation holds the row: nothing written
    NoRow,                 // the record number names no row: nothing written
    RowGone,               // the row was deleted, or is not the one shown now, when locked: nothing written
    NotSaved,              // the table refused the employee row's write: nothing written, no history row
};

inline bool wasWritten(StatusChangeOutcome o) {
    return o == StatusChangeOutcome::Written || o == StatusChangeOutcome::WrittenWithoutHistory;
}

// Texts the change shows (with `owner` as the boxes' owner), each followed by its cause.
// "Unable to update Employee, please try again..." and who holds the row:
QString lockRefusedText(const data::WriteFailure& refused);
// The row changed, but its history entry could not be written:
QString historyFailedText(const data::WriteFailure& failure);

// Runs one change on `employees` (the caller's open table, left on its row and in its order).
// The row is written only while, as its lock reads it again, it still is the employee of the
// NAME_ID the caller's table shows for it: another workstation may have deleted it meanwhile.
// Takes the time of change from the file server's clock for that NAME_ID. A refused lock, a
// refused write and a failed history append are told to the user, each with its cause; what a
// missing row means the caller says itself. The outcome says what happened; for NotSaved,
// LockRefused and WrittenWithoutHistory the cause goes to *failure when asked for.
StatusChangeOutcome StatusChange(QWidget* owner, data::EMPSERVER& employees, const StatusChangeInput& input,
                                 data::WriteFailure* failure = nullptr);

// What the box of a refused status change names as not saved: "The status of <name>".
QString statusNotSavedWhat(const QString& name);
// The batch change's heading of the employees whose change the table refused, with the cause
// of the first of them; their names follow it.
QString batchNotSavedText(const data::WriteFailure& failure);
// Its heading of the employees whose status changed but whose history row could not be
// written, with the cause of the first of them; their names follow it.
QString batchUnloggedText(const data::WriteFailure& failure);
// Its heading of the employees whose row another workstation or program kept locked past the
// wait, naming the table and the holder (the cause of the first of them); their names follow it.
QString batchLockedText(const data::WriteFailure& refused);
// Its heading of the employees whose row was deleted, or holds someone else, when it was locked.
QString batchGoneText();

// The icon of a status: the status list's icon for that code, the unknown icon for a code that
// is not in the list.
std::unique_ptr<ResourceIcon> statusIcon(std::string_view status);

// After the user's own status changed: the main window's icon (large and small) and the tray
// icon become the icon of the new status. `mainWindow` may be null (then only the tray).
void showOwnStatusIcon(QWidget* mainWindow, std::string_view status);

} // namespace tp::board
