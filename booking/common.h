#pragma once
// Small pieces the booking windows share: table text at the window edge, the level check of the
// windows that change shared data, and the texts several of them show.
#include <QString>

#include <string>
#include <string_view>

#include "frame/sharedwindows.h"

namespace tp::booking {

using tp::isSuperUser;
using tp::lockToUpdateText;
using tp::notAllowedText;
using tp::tableText;

// Stored text without leading and trailing blanks as window text.
QString shownText(std::string_view field);

} // namespace tp::booking
