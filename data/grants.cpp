#include "data/grants.h"

#include <string>

#include "data/conventions.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"

namespace tp::data {

bool hasGrant(OfficeServer& grants, std::string_view ownerId, std::string_view viewerId) {
    const std::string owner = employeeIdKey(ownerId);
    const std::string viewer = employeeIdKey(viewerId);
    if (trimRight(owner).empty() || trimRight(viewer).empty() || !grants.isOpen()) return false;
    return seekKeyedRow(grants, "NAME_ID", {{"NAME_ID", owner}, {"ACCESS_ID", viewer}});
}

bool hasGrant(GrantKind kind, std::string_view ownerId, std::string_view viewerId) {
    if (kind == GrantKind::Messages) {
        MSGUSERSSERVER grants;
        return hasGrant(grants, ownerId, viewerId);
    }
    CALUSERSSERVER grants;
    return hasGrant(grants, ownerId, viewerId);
}

} // namespace tp::data
