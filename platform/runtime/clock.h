#pragma once
// The one clock of the program. Tests replace it to move time instead of sleeping.
#include <functional>
#include <string>

#include "platform/runtime/date.h"

namespace tp {

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The workstation's local date and time (or the test clock, when one is set).
DateTime clockNow();
Date today();
// An empty function restores the real clock.
void setClockOverride(std::function<DateTime()> now);

} // namespace tp
