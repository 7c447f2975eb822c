#pragma once
// How long a piece of work has gone on: a steady clock in milliseconds (never the time of
// day), which ends a slice of work that runs from the event loop. Tests replace it, so that a
// slow file server's delay passes on it without anyone waiting.
#include <functional>

namespace tp {

long long steadyMilliseconds();
// An empty function restores the real clock.
void setSteadyClockOverride(std::function<long long()> now);

} // namespace tp
