#pragma once
// Small pieces the booking windows share: table text at the window edge, the level check of the
// windows that change shared data, and the texts several of them show.
#include <QString>

#include <string>
#include <string_view>

namespace tp::booking {

// Edit text (Unicode) as table text, and stored text without leading and trailing blanks as
// window text.
std::string tableText(const QString& text);
QString shownText(std::string_view field);

// True when the logged-in user is a super user (level "1"; an empty level counts as "1").
bool isSuperUser();
// What a window says when it refuses a user below that level.
QString notAllowedText();
// A row that could not be locked or appended for a change.
QString lockToUpdateText();

} // namespace tp::booking
