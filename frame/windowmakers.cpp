#include "frame/windowmakers.h"

#include <map>

namespace tp {

namespace {

std::map<std::string, WindowMaker>& makers() {
    static std::map<std::string, WindowMaker> all;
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
    auto it = makers().find(windowClass);
    return it == makers().end() ? nullptr : &it->second;
}

ScopedWindowMaker::ScopedWindowMaker(std::string windowClass, WindowMaker maker)
    : class_(std::move(windowClass)) {
    if (const WindowMaker* old = findWindowMaker(class_)) previous_ = *old;
    registerWindowMaker(class_, std::move(maker));
}

ScopedWindowMaker::~ScopedWindowMaker() {
    registerWindowMaker(class_, previous_ ? *previous_ : WindowMaker{});
}

} // namespace tp
