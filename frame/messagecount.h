#pragma once
// The count behind the main window's "You have new messages." notice.
#include <cstddef>
#include <string>

namespace tp {

// The unread phone messages addressed to one employee (`NAME_ID`). A message table that
// cannot be opened (held by a re-index, say) counts as none: the next check tries again.
std::size_t COUNTMESSAGES(const std::string& nameId);

} // namespace tp
