#pragma once
// Logs a user in as the login does: the session takes the id, name and row of the employee row
// that holds `id` now, and `key` as the password typed. Header only: the test programs that use
// it link the frame library.
#include <string>

#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/login.h"
#include "frame/session.h"

namespace tp::test {

// False (the session holding the id and key only) when no row holds the id.
inline bool logInFromRow(const std::string& id, const std::string& key) {
    loginSession().CurrentNameId = id;
    loginSession().CurrentUserKey = key;
    data::EMPSERVER employees;
    const bool found = data::seekEmployeeId(employees, id);
    if (found) fillSessionFromRow(employees, key);
    EXPECT_TRUE(employees.CLOSE());
    return found;
}

} // namespace tp::test
