/*
 * Decides whether the logged-in user may read ownerId's messages: their own (trailing spaces
 * ignored, empty id never own), any user isEmployeeOnly rejects, or a Messages grant.
 */
#include "messages/viewrule.h"

#include "data/grants.h"
#include "frame/session.h"
#include "platform/runtime/text.h"

namespace tp::messages {

bool mayReadMessagesOf(const std::string& ownerId) {
    const LoginSession& session = loginSession();
    const std::string owner = trimRight(ownerId);
    const std::string viewer = trimRight(session.CurrentNameId);
    if (!owner.empty() && owner == viewer) return true;
    if (!isEmployeeOnly()) return true;
    return data::hasGrant(data::GrantKind::Messages, owner, viewer);
}

} // namespace tp::messages
