#pragma once
// What the windows that change shared data (the set-up windows, the purges, the resource
// administration) have in common: the level check each makes itself (isSuperUser, in
// frame/session.h) and its texts.
#include <QString>

#include "frame/session.h"

namespace tp {

// What such a window says when it refuses a user below that level.
QString notAllowedText();
// What a change says when its row could not be locked or appended.
QString lockToUpdateText();

} // namespace tp
