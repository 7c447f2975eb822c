/*
 * Looks up access grants by owner and viewer in a MSGUSERS or CALUSERS table, through findKeyedRow
 * on tag NAME_ID.
 */
#include "data/grants.h"

#include <string>

#include "data/conventions.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"

namespace tp::data {

table::KeyedRow findGrant(OfficeServer& grants, std::string_view ownerId, std::string_view viewerId) {
    const std::string owner = employeeIdKey(ownerId);
    const std::string viewer = employeeIdKey(viewerId);
    // Both ids are padded to the four-character key first; a blank id or a closed table gives None
    // without any seek.
    if (trimRight(owner).empty() || trimRight(viewer).empty() || !grants.isOpen())
        return table::KeyedRow::None;
    return findKeyedRow(grants, "NAME_ID", {{"NAME_ID", owner}, {"ACCESS_ID", viewer}});
}

bool hasGrant(OfficeServer& grants, std::string_view ownerId, std::string_view viewerId) {
    return findGrant(grants, ownerId, viewerId) == table::KeyedRow::Found;
}

bool hasGrant(GrantKind kind, std::string_view ownerId, std::string_view viewerId) {
    if (kind == GrantKind::Messages) {
        // The table object is local to the call, so nothing is kept open between tests.
        MSGUSERSSERVER grants;
        return hasGrant(grants, ownerId, viewerId);
    }
    CALUSERSSERVER grants;
    return hasGrant(grants, ownerId, viewerId);
}

} // namespace tp::data
