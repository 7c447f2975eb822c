#pragma once
// The count behind the main window's "You have new messages." notice.
#include <cstddef>
#include <string>

namespace tp {

namespace data {
class MESSAGESERVER;
}

// The unread phone messages addressed to one employee (`NAME_ID`). A message table that
// cannot be opened (held by a re-index, say) counts as none: the next check tries again.
std::size_t COUNTMESSAGES(const std::string& nameId);

// The same count on a message table the caller keeps open (in its default order); the
// table's position moves.
std::size_t COUNTMESSAGES(data::MESSAGESERVER& messages, const std::string& nameId);

} // namespace tp
