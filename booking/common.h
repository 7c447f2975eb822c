#pragma once
// Small pieces the booking windows share: the level check of the windows that change shared
// data, and the texts several of them show.
#include "frame/sharedwindows.h"

namespace tp::booking {

using tp::isSuperUser;
using tp::lockToUpdateText;
using tp::notAllowedText;

} // namespace tp::booking
