#include "data/grants.h"

#include <string>

#include "data/keyedrow.h"
#include "data/tables.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"

namespace tp::data {

namespace {

// An employee id as the grant tables store it: four characters, blank padded.
std::string idKey(std::string_view id) {
    std::string key = trimRight(std::string(id));
    key.resize(4, ' ');
    return key;
}

} // namespace

bool hasGrant(OfficeServer& grants, std::string_view ownerId, std::string_view viewerId) {
    const std::string owner = idKey(ownerId);
    const std::string viewer = idKey(viewerId);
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
