#include "frame/session.h"

#include "data/conventions.h"
#include "data/grants.h"
#include "platform/runtime/text.h"

namespace tp {

LoginSession& loginSession() {
    static LoginSession session;
    return session;
}

bool isSuperUser() {
    return data::securityLevel(loginSession().SecurityLevel) == '1';
}

bool isEmployeeOnly() {
    return data::securityLevel(loginSession().SecurityLevel) == '3';
}

namespace {

bool mayLookAt(data::GrantKind kind, const std::string& ownerId, bool byLevel) {
    const std::string owner = trim(ownerId);
    const std::string viewer = trim(loginSession().CurrentNameId);
    if (!owner.empty() && owner == viewer) return true;
    if (byLevel) return true;
    return data::hasGrant(kind, owner, viewer);
}

} // namespace

bool mayReadMessagesOf(const std::string& ownerId) {
    return mayLookAt(data::GrantKind::Messages, ownerId, !isEmployeeOnly());
}

bool mayViewCalendarOf(const std::string& ownerId) {
    return mayLookAt(data::GrantKind::Calendar, ownerId, isSuperUser());
}

} // namespace tp
