/*
 * Holds the shared texts and checks of the windows that change shared data. refuseBelowSuperUser
 * is run as such a window opens, and ends it for any level but "1". deleteUnderLock locks the
 * current row, deletes it, commits and unlocks, telling the user whichever step failed.
 */
#include "frame/sharedwindows.h"

#include "frame/helpers.h"
#include "frame/writefailure.h"
#include "platform/table/dbserver.h"
#include "platform/window/dialog.h"

namespace tp {

QString notAllowedText() {
    return QStringLiteral("Only a Level 1 - Super User may use this screen.");
}

QString lockToUpdateText(const data::WriteFailure& refused) {
    return textWithCause(QStringLiteral("Unable to lock record to update changes. Please try again later."),
                         refused);
}

bool refuseBelowSuperUser(window::DialogWindow& window, QWidget* owner) {
    if (isSuperUser()) return false;
    ERROR(owner, notAllowedText());
    window.endDialog(0);
    return true;
}

bool deleteUnderLock(table::DBSERVER& table, QWidget* owner) {
    if (!table.RLOCK()) {
        ERROR(owner, lockToUpdateText(data::lockRefusalOf(table)));
        return false;
    }
    // COMMIT runs only after DELETE succeeded. The cause is read before UNLOCK, so it comes from
    // the failed delete or commit.
    const bool deleted = table.DELETE() && table.COMMIT();
    const data::WriteFailure failure = deleted ? data::WriteFailure{} : data::writeFailureOf(table);
    (void)table.UNLOCK(); // the commit above wrote the mark or says why not
    if (!deleted) tellNotSaved(owner, QStringLiteral("The deletion"), failure);
    return deleted;
}

} // namespace tp
