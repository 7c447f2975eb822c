#include "frame/messagecount.h"

#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"

namespace tp {

std::optional<std::size_t> COUNTMESSAGES(data::MESSAGESERVER& messages, const std::string& nameId) {
    if (!messages.isOpen()) return 0;
    const std::string who = trimRight(nameId);
    if (who.empty()) return 0;
    // Bounded by the tag's keys, each row checked: a stale entry neither ends the count early
    // nor counts a message twice.
    const table::RangeWalked counted = table::forEachRowUnderKey(
        messages, table::Value(nameId),
        [&] { return trimRight(messages.ID_TO()) == who && !messages.MSG_READ(); }, [] {});
    if (!counted.whole) return std::nullopt;
    return counted.visited;
}

std::optional<std::size_t> COUNTMESSAGES(const std::string& nameId) {
    data::MESSAGESERVER messages;
    const std::optional<std::size_t> count = COUNTMESSAGES(messages, nameId);
    (void)messages.CLOSE(); // only read
    return count;
}

} // namespace tp
