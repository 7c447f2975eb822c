#include "frame/sharedwindows.h"

#include "frame/helpers.h"
#include "platform/table/dbserver.h"
#include "platform/window/dialog.h"

namespace tp {

QString notAllowedText() {
    return QStringLiteral("Only a Level 1 - Super User may use this screen.");
}

QString lockToUpdateText() {
    return QStringLiteral("Unable to lock record to update changes. Please try again later.");
}

bool refuseBelowSuperUser(window::DialogWindow& window, QWidget* owner) {
    if (isSuperUser()) return false;
    ERROR(owner, notAllowedText());
    window.endDialog(0);
    return true;
}

bool deleteUnderLock(table::DBSERVER& table, QWidget* owner) {
    if (!table.RLOCK()) {
        ERROR(owner, lockToUpdateText());
        return false;
    }
    table.DELETE();
    table.UNLOCK();
    return true;
}

} // namespace tp
