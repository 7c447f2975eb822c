#pragma once
// Logs a user in as the login does: the session takes the id, name and row of the employee row
// that holds `id` now, and `key` as the password typed. Also the tests' way to read who the
// session holds, which no window can. Header only: the test programs that use it link the frame
// library.
#include <gtest/gtest.h>

#include <string>

#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/login.h"
#include "frame/session.h"

namespace tp {
namespace test {

struct SessionAccess {
    static std::string nameId() { return loginSession().nameId_; }
    static std::string name() { return loginSession().name_; }
    static std::string key() { return loginSession().key_; }
    static long recno() { return loginSession().recno_; }
    // A session of an id no row holds (or held): the login could not have made it, but a user
    // whose row has gone since has it.
    static void holdOnly(const std::string& id, const std::string& name, const std::string& key) {
        LoginSession& s = loginSession();
        s.nameId_ = id;
        s.name_ = name;
        s.key_ = key;
        s.recno_ = 0;
    }
    // The password the user logged in with, as typed (the rest as it is).
    static void typedKey(const std::string& key) { loginSession().key_ = key; }
};

// False (the session holding the id and key only) when no row holds the id.
inline bool logInFromRow(const std::string& id, const std::string& key) {
    SessionAccess::holdOnly(id, {}, key);
    data::EMPSERVER employees;
    const bool found = data::seekEmployeeId(employees, id);
    if (found) fillSessionFromRow(employees, key);
    EXPECT_TRUE(employees.CLOSE());
    return found;
}

} // namespace test
} // namespace tp
