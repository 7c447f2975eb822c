#pragma once
// What the windows that change shared data (the set-up windows, the purges, the resource
// administration) have in common: the level check each makes itself, its texts, and table
// text at the window edge.
#include <QString>

#include <string>

namespace tp {

// Edit text (Unicode) as table text in the tables' code page.
std::string tableText(const QString& text);

// True when the logged-in user may use the administrator's windows (level "1"; an empty
// level counts as "1").
bool isSuperUser();
// What such a window says when it refuses a user below that level.
QString notAllowedText();
// What a change says when its row could not be locked or appended.
QString lockToUpdateText();

} // namespace tp
