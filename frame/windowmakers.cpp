#include "frame/windowmakers.h"

#include <map>
#include <vector>

namespace tp {

namespace {

std::map<std::string, WindowMaker>& makers() {
    static std::map<std::string, WindowMaker> all;
    return all;
}

// Makers put in place for a while (by tests): they stand before the registered ones, also
// before those registered later, as the program's start registers every subsystem's.
std::map<std::string, std::vector<WindowMaker>>& scopedMakers() {
    static std::map<std::string, std::vector<WindowMaker>> all;
    return all;
}

} // namespace

void registerWindowMaker(const std::string& windowClass, WindowMaker maker) {
    if (maker)
        makers()[windowClass] = std::move(maker);
    else
        makers().erase(windowClass);
}

const WindowMaker* findWindowMaker(const std::string& windowClass) {
    if (auto scoped = scopedMakers().find(windowClass); scoped != scopedMakers().end() && !scoped->second.empty())
        return scoped->second.back() ? &scoped->second.back() : nullptr;
    auto it = makers().find(windowClass);
    return it == makers().end() ? nullptr : &it->second;
}

ScopedWindowMaker::ScopedWindowMaker(std::string windowClass, WindowMaker maker)
    : class_(std::move(windowClass)) {
    scopedMakers()[class_].push_back(std::move(maker));
}

ScopedWindowMaker::~ScopedWindowMaker() {
    auto& stack = scopedMakers()[class_];
    if (!stack.empty()) stack.pop_back();
    if (stack.empty()) scopedMakers().erase(class_);
}

} // namespace tp
