#pragma once
// Small pieces the booking windows share: the level check of the windows that change shared
// data, the texts several of them show, and the order of the names they list.
#include <QString>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "frame/sharedwindows.h"
#include "platform/runtime/collation.h"

namespace tp::booking {

using tp::isSuperUser;
using tp::lockToUpdateText;

// A category or resource as listed: its name as shown and its id.
struct NamedId {
    QString name;
    std::string id;
};

// In the program's collation of the names (the indexes order the names' bytes), ties as given.
inline std::vector<NamedId> byName(std::vector<NamedId> items) {
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(collationKey(items[i].name.toStdString()), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NamedId> sorted;
    sorted.reserve(items.size());
    for (const auto& [key, i] : keys)
        sorted.push_back(std::move(items[i]));
    return sorted;
}

} // namespace tp::booking
