#include "frame/purge.h"

#include <vector>

#include "frame/helpers.h"
#include "frame/sharedwindows.h"
#include "platform/runtime/datetext.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"

namespace tp {

QString purgeNoDateText() {
    return QStringLiteral("Please enter a valid cut-off date");
}

QString purgeCompleteText(const QString& completeText, long kept) {
    QString text = completeText;
    if (kept > 0)
        text += QStringLiteral("  %1 %2 in use by another user and %3 kept.")
                    .arg(kept)
                    .arg(kept == 1 ? QStringLiteral("record was") : QStringLiteral("records were"))
                    .arg(kept == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return text;
}

namespace {

bool datedBefore(const table::DBSERVER& rows, const Purge& purge, const Date& cutoff) {
    return rows.getDate(purge.dateField) < cutoff;
}

} // namespace

std::vector<long> findRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff) {
    std::vector<long> found;
    if (!rows.isOpen()) return found;
    // Without its tag (a damaged index) the walk goes over every row rather than stop early.
    const bool ordered = !purge.order.empty() && rows.SETORDER(purge.order);
    const bool endsAtFirstYoung = purge.sortedByDate && ordered;
    for (rows.GOTOP(); !rows.EOF_(); rows.SKIP(1)) {
        if (datedBefore(rows, purge, cutoff))
            found.push_back(rows.RECNO());
        else if (endsAtFirstYoung)
            break;
    }
    return found;
}

PurgeCounts markRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff,
                           const std::vector<long>& found) {
    PurgeCounts counts;
    if (!rows.isOpen()) return counts;
    for (long recno : found) {
        if (!rows.GOTO(recno) || rows.RECNO() != recno) continue;
        if (!rows.RLOCK()) {
            ++counts.kept;
            continue;
        }
        rows.GOTO(recno);
        if (!rows.DELETED() && datedBefore(rows, purge, cutoff)) {
            rows.DELETE();
            ++counts.purged;
        }
        rows.UNLOCK();
    }
    rows.COMMIT();
    return counts;
}

PurgeCounts purgeRowsBefore(table::DBSERVER& rows, const Purge& purge, const Date& cutoff) {
    return markRowsBefore(rows, purge, cutoff, findRowsBefore(rows, purge, cutoff));
}

std::optional<PurgeCounts> runPurge(window::DataDialog& window, const Purge& purge) {
    const Date cutoff = window.control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->value();
    if (cutoff.isEmpty()) {
        ERROR(&window, purgeNoDateText());
        return std::nullopt;
    }
    if (purge.refusal) {
        const QString refused = purge.refusal(cutoff);
        if (!refused.isEmpty()) {
            ERROR(&window, refused);
            return std::nullopt;
        }
    }
    if (!YESORNO(&window, purge.questionTitle, purge.questionText + QString::fromStdString(DTOC(cutoff))))
        return std::nullopt;
    window.control(QStringLiteral("BUTTON_PURGE"))->setEnabled(false);
    window.control(QStringLiteral("BUTTON_CANCEL"))->setEnabled(false);
    PurgeCounts counts;
    {
        const std::unique_ptr<table::DBSERVER> rows = purge.open();
        if (rows) {
            counts = purgeRowsBefore(*rows, purge, cutoff);
            rows->CLOSE();
        }
    }
    NOTICE(&window, purgeCompleteText(purge.completeText, counts.kept));
    window.endDialog(1);
    return counts;
}

PurgeWindow::PurgeWindow(QWidget* owner, const window::DialogResource& resource)
    : window::DataDialog(owner, resource) {}

Date PurgeWindow::cutoff() const {
    return control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->value();
}

void PurgeWindow::setCutoff(const Date& date) {
    control<window::DatePicker>(QStringLiteral("CUTOFFDATE"))->setValue(date);
}

void PurgeWindow::BUTTON_CANCEL() {
    endDialog(0);
}

bool PurgeWindow::refuseBelowSuperUser(QWidget* owner) {
    refused_ = tp::refuseBelowSuperUser(*this, owner);
    return refused_;
}

void PurgeWindow::purge(const Purge& rule) {
    if (refused_) return;
    if (const std::optional<PurgeCounts> counts = runPurge(*this, rule)) counts_ = *counts;
}

} // namespace tp
