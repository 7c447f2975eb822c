#pragma once
// The one grant test of both access lists (phone messages and calendars): a row keyed owner
// plus viewer exists. Both ids are compared whole, so "1001" never matches a grant to "10011"
// or "100 ", whatever the seek lands on.
#include <string_view>

#include "data/officeserver.h"
#include "platform/table/keyrange.h"

namespace tp::data {

enum class GrantKind { Messages, Calendar };

// Whether `grants` (an open MSGUSERS or CALUSERS table) holds a row with owner `ownerId` and
// grantee `viewerId` (findKeyedRow: Unreadable when a read was refused). Moves the table's order
// to tag NAME_ID and its position.
table::KeyedRow findGrant(OfficeServer& grants, std::string_view ownerId, std::string_view viewerId);
// True when it does; false also when it could not be read (no access taken on trust).
bool hasGrant(OfficeServer& grants, std::string_view ownerId, std::string_view viewerId);

// Opens the grant table of `kind` in the data folder for the test; false when it cannot be
// opened or the row is not there.
bool hasGrant(GrantKind kind, std::string_view ownerId, std::string_view viewerId);

} // namespace tp::data
