/*
 * Describes the history purge for the shared purge window: a Purge record with its question,
 * closing notice, table, date tag and the flag saying rows come in date order. The record is built
 * anew on each use. The window's constructor sets the first cut-off.
 */
#include "admin/purgehistory.h"

#include <memory>

#include "data/tables.h"
#include "platform/runtime/clock.h"
#include "resources/dialogs/adminoptions.h"

namespace tp::admin {

namespace {

// Every row dated before the cut-off, found on the date tag, where they come first.
Purge historyPurge() {
    Purge p;
    p.questionTitle = QStringLiteral("Purge History");
    p.questionText = QStringLiteral("Ok to remove History record dated prior to: ");
    p.completeText =
        QStringLiteral("Purge complete.  It is recommended that you index the History file sometime soon.");
    p.open = [] { return std::make_unique<data::HISTORY>(); };
    p.order = "TRX_DATE";
    p.dateField = "TRX_DATE";
    p.sortedByDate = true;
    return p;
}

} // namespace

PURGEHISTORY_::PURGEHISTORY_(QWidget* owner) : PurgeWindow(owner, resources::PurgeHistoryDialog()) {}

QString PURGE_HISTORY::noDateText() {
    return purgeNoDateText();
}

QString PURGE_HISTORY::completeText(long kept) {
    // The count of kept rows goes into this table's own closing text through the shared formatter.
    return purgeCompleteText(historyPurge().completeText, kept);
}

PURGE_HISTORY::PURGE_HISTORY(QWidget* owner) : PURGEHISTORY_(owner) {
    // After a refusal the constructor returns at once and no cut-off is set.
    if (refuseBelowSuperUser(owner)) return;
    // The cut-off starts 180 days back, for example 180 days before the day the window opens.
    setCutoff(today() - 180);
}

void PURGE_HISTORY::BUTTON_PURGE() {
    purge(historyPurge());
}

} // namespace tp::admin
