#include "platform/runtime/steadyclock.h"

#include <chrono>

namespace tp {
namespace {
std::function<long long()>& steadyOverride() {
    static std::function<long long()> fn;
    return fn;
}
} // namespace

long long steadyMilliseconds() {
    if (steadyOverride()) return steadyOverride()();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setSteadyClockOverride(std::function<long long()> now) {
    steadyOverride() = std::move(now);
}

} // namespace tp
