#include "frame/windowmakers.h"

#include <list>
#include <map>

namespace tp {

namespace {

std::map<std::string, WindowMaker>& makers() {
    static std::map<std::string, WindowMaker> all;
    return all;
}

// Makers put in place for a while, the latest last; they answer before the registered ones.
// (A list: a maker that runs keeps its place while others come and go.)
std::map<std::string, std::list<std::pair<const ScopedWindowMaker*, WindowMaker>>>& scoped() {
    static std::map<std::string, std::list<std::pair<const ScopedWindowMaker*, WindowMaker>>> all;
    return all;
}

} // namespace

void placeOverOpener(QWidget& window, const WindowRequest& request) {
    window::placeOverOwner(window, request.owner ? request.owner : request.openedFrom);
}

void registerWindowMaker(const std::string& windowClass, WindowMaker maker) {
    if (maker)
        makers()[windowClass] = std::move(maker);
    else
        makers().erase(windowClass);
}

const WindowMaker* findWindowMaker(const std::string& windowClass) {
    if (auto s = scoped().find(windowClass); s != scoped().end() && !s->second.empty())
        return s->second.back().second ? &s->second.back().second : nullptr;
    auto it = makers().find(windowClass);
    return it == makers().end() ? nullptr : &it->second;
}

ScopedWindowMaker::ScopedWindowMaker(std::string windowClass, WindowMaker maker)
    : class_(std::move(windowClass)) {
    scoped()[class_].emplace_back(this, std::move(maker));
}

ScopedWindowMaker::~ScopedWindowMaker() {
    auto& stack = scoped()[class_];
    for (auto it = stack.begin(); it != stack.end(); ++it) {
        if (it->first == this) {
            stack.erase(it);
            break;
        }
    }
    if (stack.empty()) scoped().erase(class_);
}

} // namespace tp
