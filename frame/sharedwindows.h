#pragma once
// What the windows that change shared data (the set-up windows, the purges, the resource
// administration) have in common: the level check each makes itself (isSuperUser, in
// frame/session.h) and its texts.
#include <QString>

#include "data/writefailure.h"
#include "frame/session.h"

class QWidget;

namespace tp {

namespace window {
class DialogWindow;
}
namespace table {
class DBSERVER;
}

// What such a window says when it refuses a user below that level.
QString notAllowedText();
// What a change says when its row could not be locked: the program's words, then why
// (another workstation or program holds the table's row, or the table's own cause).
QString lockToUpdateText(const data::WriteFailure& refused);

// The check such a window makes as it opens: a user below security level "1" is told so (the
// box over `owner`) and the window ends at once. True when refused.
bool refuseBelowSuperUser(window::DialogWindow& window, QWidget* owner);

// Marks the table's current row deleted under its record lock. A row that another workstation
// holds stays, and the error box over `owner` says lockToUpdateText; a delete the table refused
// is told with its cause. True when deleted.
bool deleteUnderLock(table::DBSERVER& table, QWidget* owner);

} // namespace tp
