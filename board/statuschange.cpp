#include "board/statuschange.h"

#include <QWidget>

#include "data/conventions.h"
#include "data/ids.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/options.h"
#include "frame/serverclock.h"
#include "frame/statuscodes.h"
#include "frame/tray.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/dbserver.h"
#include "platform/window/tabletext.h"
#include "resources/icons/icons.h"

namespace tp::board {

QString lockRefusedText(const data::WriteFailure& refused) {
    return textWithCause(QStringLiteral("Unable to update Employee, please try again..."), refused);
}

QString historyFailedText(const data::WriteFailure& failure) {
    // The change stands: the words name what is missing, and not a second try, which would
    // change the status again.
    const QString words = QStringLiteral(
        "The status was changed, but its history log entry could not be written: the History Log "
        "has no row for this change.");
    if (!failure) return words;
    return words + QStringLiteral("\r\n \r\n") + writeCauseReason(failure);
}

QString statusNotSavedWhat(const QString& name) {
    return name.isEmpty() ? QStringLiteral("The status change") : QStringLiteral("The status of ") + name;
}

QString batchNotSavedText(const data::WriteFailure& failure) {
    return writeCauseText(failure) + QStringLiteral("\n\nThe status of these employees was not saved:");
}

QString batchUnloggedText(const data::WriteFailure& failure) {
    // What is missing is named, and no second try: that would change the status again.
    return writeCauseReason(failure) +
           QStringLiteral(
               "\n\nThe status of these employees was changed, but its history log entry could not be "
               "written: the History Log has no row for these changes:");
}

QString batchLockedText(const data::WriteFailure& refused) {
    return writeCauseText(refused) +
           QStringLiteral("\n\nThe status of these employees was not changed; nothing was written for them:");
}

QString batchGoneText() {
    return QStringLiteral(
        "The status of these employees was not changed: another workstation or program has deleted "
        "them, or given their id to someone else, since the list was read:");
}

namespace {

// The stamp of a change: the date with a two-digit year, a blank and the HH:MM time.
std::string changeStamp(const Date& date, const std::string& time) {
    const int hour = static_cast<int>(VAL(time.substr(0, 2)));
    const int minute = time.size() > 3 ? static_cast<int>(VAL(time.substr(3, 2))) : 0;
    return data::updatedStamp(date, hour, minute);
}

// Appends the history row of a change to `history` (opened before the employee row was locked:
// its opening may wait for another program that holds the table alone, and no lock is held
// meanwhile); why it could not be added (None when it was).
data::WriteFailure appendHistory(data::HISTORY& history, const data::EMPSERVER& employee,
                                 const StatusChangeInput& input, const SERVERDATETIME& at) {
    data::WriteFailure failure = history.isOpen() ? data::appendOf(history) : data::writeFailureOf(history);
    if (!failure) {
        history.NAME_ID(employee.NAME_ID());
        history.TRX_DATE(at.GETDATE());
        history.TRX_TIME(at.GETTIME());
        history.RETURNTIME(input.returnTime);
        history.RETURNDATE(employee.RETURNDATE());
        history.STATUS_(input.status);
        history.COMMENTS(input.comments); // the field keeps the first 80 characters
        history.CHANGED_BY(input.author);
        failure = data::writeFailureOf(history);
        if (!failure) failure = data::commitOf(history);
        // A row whose values were refused goes again rather than being written by the close;
        // the missing history row is told either way.
        else
            (void)data::deleteOf(history);
    }
    return failure;
}

} // namespace

StatusChangeOutcome StatusChange(QWidget* owner, data::EMPSERVER& employees, const StatusChangeInput& input,
                                 data::WriteFailure* cause) {
    if (cause) *cause = {};
    if (employees.RECNO() != input.recordNumber) employees.GOTO(input.recordNumber);
    if (!employees.isOpen() || employees.EOF_() || employees.RECNO() != input.recordNumber)
        return StatusChangeOutcome::NoRow;

    const std::string nameId = input.nameId.empty() ? employees.NAME_ID() : input.nameId;
    // One probe of the file server's clock, before the lock is tried.
    const SERVERDATETIME at(nameId);
    const std::string stamp = changeStamp(at.GETDATE(), at.GETTIME());

    // The history table is opened before the row's lock is taken: a table another program holds
    // alone for a moment (the night job's re-index) is waited for, with no lock held meanwhile.
    std::unique_ptr<data::HISTORY> ownHistory;
    data::HISTORY* history = input.history;
    if (programOptions().HistoryLogEnabled && !history)
        history = (ownHistory = std::make_unique<data::HISTORY>()).get();
    if (!programOptions().HistoryLogEnabled) history = nullptr;

    const int order = employees.INDEXORD();
    employees.SETORDER(0);

    const data::RowLock lock = data::lockRowWithId(employees, input.recordNumber, "NAME_ID", nameId,
                                                   input.name.empty() ? std::string() : "NAME", input.name);
    data::WriteFailure failure;
    data::WriteFailure refused;
    data::WriteFailure unlogged;
    StatusChangeOutcome outcome =
        lock == data::RowLock::Gone ? StatusChangeOutcome::RowGone : StatusChangeOutcome::LockRefused;
    // Read before anything else replaces the table's status.
    if (lock == data::RowLock::Refused) refused = data::lockRefusalOf(employees);
    if (lock == data::RowLock::Held) {
        employees.STATUS_(input.status);
        employees.RETURNTIME(input.returnTime);
        employees.RETURNDATE(input.returnDate);
        employees.COMMENTS(input.comments);
        employees.UPDATED(stamp);
        employees.CHANGED_BY(input.author);
        // The employee row goes out first and is looked at: the history log records only a
        // change that is on file. Under the sign in/out dialog's lock the row stays locked while
        // its history row is appended.
        failure = data::commitOf(employees);
        if (failure) {
            outcome = StatusChangeOutcome::NotSaved;
        } else {
            // Committed above: the release has nothing left to write.
            if (!input.historyUnderRowLock) (void)employees.UNLOCK();
            if (history) unlogged = appendHistory(*history, employees, input, at);
            outcome = unlogged ? StatusChangeOutcome::WrittenWithoutHistory : StatusChangeOutcome::Written;
        }
    }
    (void)employees.UNLOCK();                  // committed above, or nothing was changed
    if (ownHistory) (void)ownHistory->CLOSE(); // its row was committed above, or taken back
    employees.SETORDER(order);
    // The caller's row shows what is on file again, not the values that did not land.
    if (failure) employees.GOTO(input.recordNumber);

    // Told once every lock is released.
    if (refused) {
        if (cause) *cause = refused;
        if (input.tellFailures) ERROR(owner, lockRefusedText(refused));
    }
    // The change itself stands; only its trace in the log is missing, and the user is told why.
    if (unlogged) {
        if (cause) *cause = unlogged;
        if (input.tellFailures) ERROR(owner, historyFailedText(unlogged));
    }
    if (failure) {
        if (cause) *cause = failure;
        if (input.tellFailures)
            tellNotSaved(
                owner,
                statusNotSavedWhat(window::screenText(input.name.empty() ? employees.NAME() : input.name,
                                                      table::codePageOf(employees), Trim::Both)),
                failure);
    }
    return outcome;
}

std::unique_ptr<ResourceIcon> statusIcon(std::string_view status) {
    if (const StatusCodeRow* row = findStatusCode(status)) return FORMICON(row->S_ICON);
    return std::make_unique<UNKNOWNICON>();
}

void showOwnStatusIcon(QWidget* mainWindow, std::string_view status) {
    const std::unique_ptr<ResourceIcon> icon = statusIcon(status);
    if (mainWindow) mainWindow->setWindowIcon(icon->icon());
    if (TrayIcon) TrayIcon->ICON(icon->icon());
}

} // namespace tp::board
