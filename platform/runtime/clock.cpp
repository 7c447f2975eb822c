#include "platform/runtime/clock.h"

#include <ctime>

namespace tp {
namespace {
std::function<DateTime()>& overrideFn() {
    static std::function<DateTime()> fn;
    return fn;
}
} // namespace

DateTime clockNow() {
    if (overrideFn()) return overrideFn()();
    std::time_t t = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    return {Date::fromYmd(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday), tmv.tm_hour, tmv.tm_min,
            tmv.tm_sec};
}

Date today() {
    return clockNow().date;
}

void setClockOverride(std::function<DateTime()> now) {
    overrideFn() = std::move(now);
}

} // namespace tp
