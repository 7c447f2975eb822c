#pragma once
// The count behind the main window's "You have new messages." notice.
#include <cstddef>
#include <optional>
#include <string>

namespace tp {

namespace data {
class MESSAGESERVER;
}

// The unread phone messages addressed to one employee (`NAME_ID`). A message table that
// cannot be opened (held by a re-index, say) counts as none: the next check tries again.
// Nullopt when a read was refused part-way: what was counted is no count, and the next check
// tries again.
std::optional<std::size_t> COUNTMESSAGES(const std::string& nameId);

// The same count on a message table the caller keeps open (in its default order); the
// table's position moves.
std::optional<std::size_t> COUNTMESSAGES(data::MESSAGESERVER& messages, const std::string& nameId);

} // namespace tp
