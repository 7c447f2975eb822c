// The board's batch change: the selected employees signed in, signed out, or given the status
// chosen in the batch dialog, one status change each, then one refresh.
#include "board/empexplorer.h"
#include "board/multipleselectionwindow.h"
#include "board/signinform.h"

#include "data/conventions.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/options.h"
#include "frame/session.h"
#include "platform/runtime/text.h"
#include "platform/window/frame.h"
#include "platform/window/tabletext.h"

namespace tp::board {

namespace {

QString joined(const std::vector<QString>& names) {
    QString out;
    for (const QString& n : names)
        out += QStringLiteral("\n    ") + n;
    return out;
}

// A change to In or Out from the board's menu: no return time, the comments cleared.
StatusChangeInput plainChange(std::string_view status) {
    StatusChangeInput change;
    change.status = std::string(status);
    change.returnTime = std::string(tp::data::NoTime);
    change.comments = " ";
    return change;
}

} // namespace

std::vector<EMPEXPLORER::SelectedEmployee> EMPEXPLORER::selectedEmployees() const {
    std::vector<SelectedEmployee> out;
    for (int row : list()->selectedRows())
        out.push_back({list()->text(row, EMPLISTVIEW::KeyColumn).toStdString(),
                       list()->text(row, QStringLiteral("NAME")).trimmed()});
    return out;
}

void EMPEXPLORER::MSPOPUPMENUSIGNIN() {
    if (mayChangeStatus()) MSCHANGESELECTEDEMPLOYEES("IN", selectedEmployees());
}

void EMPEXPLORER::MSPOPUPMENUSIGNOUT() {
    if (mayChangeStatus()) MSCHANGESELECTEDEMPLOYEES("OUT", selectedEmployees());
}

void EMPEXPLORER::MSPOPUPCHANGESTATUSWINDOW() {
    if (!mayChangeStatus()) return;
    // Taken before the dialog runs: the refresh timer may rebuild the list (and so empty the
    // selection) while it is open.
    const std::vector<SelectedEmployee> employees = selectedEmployees();
    {
        MULTIPLESELECTIONWINDOW dialog(this);
        dialog.FROMEXPLORER(true);
        dialog.SHOW();
    }
    if (!trim(MSSTATUSCODE).empty()) MSCHANGESELECTEDEMPLOYEES("WINDOW", employees);
}

void EMPEXPLORER::MSCHANGESELECTEDEMPLOYEES(const std::string& mode,
                                            const std::vector<SelectedEmployee>& employees) {
    std::vector<QString> notChanged;
    std::vector<QString> notLocked;
    data::WriteFailure firstRefused;
    std::vector<QString> notSaved;
    data::WriteFailure firstFailure;
    std::vector<QString> notLogged;
    data::WriteFailure firstUnlogged;
    // Each change is signed with the user's id: only while that id is still the user's.
    if ((mode == "IN" || mode == "OUT" || mode == "WINDOW") && !employees.empty()) {
        batchAuthor_ = signedInUserId(this, OEMPSERVER.get());
        if (batchAuthor_.empty()) return;
    }
    struct Signed {
        std::string& author;
        ~Signed() { author.clear(); }
    } signedBy{batchAuthor_};
    // One history table for the whole batch: its opening may wait for another program that holds
    // it alone, once rather than for each employee.
    std::unique_ptr<tp::data::HISTORY> history;
    if (programOptions().HistoryLogEnabled && !batchAuthor_.empty())
        history = std::make_unique<tp::data::HISTORY>();
    struct Logged {
        tp::data::HISTORY*& in;
        ~Logged() { in = nullptr; }
    } loggedTo{batchHistory_};
    batchHistory_ = history.get();
    if (mode == "IN" || mode == "OUT" || mode == "WINDOW") {
        for (const SelectedEmployee& e : employees) {
            data::WriteFailure failure;
            const StatusChangeOutcome outcome = mode == "IN"    ? UPDATEDATAIN(e, &failure)
                                                : mode == "OUT" ? UPDATEDATAOUT(e, &failure)
                                                                : UPDATEDATA(e, &failure);
            if (outcome == StatusChangeOutcome::NotSaved) {
                notSaved.push_back(e.name);
                if (!firstFailure) firstFailure = failure;
            } else if (outcome == StatusChangeOutcome::LockRefused) {
                notLocked.push_back(e.name);
                if (!firstRefused) firstRefused = failure;
            } else if (!wasWritten(outcome))
                notChanged.push_back(e.name);
            else if (outcome == StatusChangeOutcome::WrittenWithoutHistory) {
                notLogged.push_back(e.name);
                if (!firstUnlogged) firstUnlogged = failure;
            }
        }
    }
    if (history) (void)history->CLOSE(); // each row was committed, or taken back
    QString text;
    if (!notLocked.empty()) text += batchLockedText(firstRefused) + joined(notLocked);
    if (!notChanged.empty()) {
        if (!text.isEmpty()) text += QStringLiteral("\n\n");
        text += batchGoneText() + joined(notChanged);
    }
    if (!notSaved.empty()) {
        if (!text.isEmpty()) text += QStringLiteral("\n\n");
        text += batchNotSavedText(firstFailure) + joined(notSaved);
    }
    if (!notLogged.empty()) {
        if (!text.isEmpty()) text += QStringLiteral("\n\n");
        text += batchUnloggedText(firstUnlogged) + joined(notLogged);
    }
    if (!notSaved.empty())
        ERROR(this, text);
    else if (!text.isEmpty())
        NOTICE(this, text);
    REFRESH();
    MSSTATUSCODE = " ";
}

StatusChangeOutcome EMPEXPLORER::changeOne(const SelectedEmployee& employee, const StatusChangeInput& values,
                                           data::WriteFailure* notSaved) {
    if (!OEMPSERVER) return StatusChangeOutcome::NoRow;
    tp::data::EMPSERVER& emp = *OEMPSERVER;
    const int order = emp.INDEXORD();
    // By the row's key: two employees may share one name.
    StatusChangeOutcome outcome = StatusChangeOutcome::NoRow;
    if (data::seekEmployeeId(emp, employee.nameId)) {
        StatusChangeInput input = values;
        input.recordNumber = emp.RECNO();
        input.nameId = employee.nameId;
        input.name = window::tableText(employee.name, table::codePageOf(emp), Trim::Both);
        // Signed by the user as the batch found them, or, for one change alone, as they are now.
        input.author = batchAuthor_.empty() ? signedInUserId(this, &emp) : batchAuthor_;
        if (input.author.empty()) {
            emp.SETORDER(order);
            return StatusChangeOutcome::NoRow;
        }
        // The employee row is written and released before its history row is appended.
        input.historyUnderRowLock = false;
        input.tellFailures = false;
        input.history = batchHistory_;
        outcome = StatusChange(this, emp, input, notSaved);
    }
    emp.SETORDER(order);
    return outcome;
}

StatusChangeOutcome EMPEXPLORER::UPDATEDATAIN(const SelectedEmployee& employee,
                                              data::WriteFailure* notSaved) {
    return changeOne(employee, plainChange(tp::data::StatusIn), notSaved);
}

StatusChangeOutcome EMPEXPLORER::UPDATEDATAOUT(const SelectedEmployee& employee,
                                               data::WriteFailure* notSaved) {
    return changeOne(employee, plainChange(tp::data::StatusOut), notSaved);
}

StatusChangeOutcome EMPEXPLORER::UPDATEDATA(const SelectedEmployee& employee, data::WriteFailure* notSaved) {
    StatusChangeInput batch;
    batch.status = MSSTATUSCODE;
    batch.returnTime = MSRETURNTIME;
    batch.returnDate = MSRETURNDATE;
    batch.comments = MSCOMMENTS;
    return changeOne(employee, batch, notSaved);
}

void EMPEXPLORER::LISTVIEWITEMCHANGED(int row) {
    const std::vector<int> selected = list()->selectedRows();
    if (row < 0 || std::find(selected.begin(), selected.end(), row) == selected.end()) return;
    auto cell = [&](const char* column) { return list()->text(row, QString::fromLatin1(column)); };
    if (auto* shell = qobject_cast<tp::window::ShellWindow*>(owner_.data()))
        shell->setPermanentText(cell("NAME") + QStringLiteral(": ") + cell("_STATUS") + QStringLiteral(" ") +
                                cell("RETURNTIME") + QStringLiteral(" ") + cell("COMMENTS"));
}

} // namespace tp::board
