#pragma once
// One step of a test's walk of a table class's rows: a read refused there fails the test and
// ends the walk (on no row), so that a loop on EOF_() never goes round one row for ever.
#include <gtest/gtest.h>

#include "platform/table/dbserver.h"

namespace tp::test {

inline void step(tp::table::DBSERVER& server) {
    if (server.SKIP()) return;
    ADD_FAILURE() << "SKIP could not read: " << server.table().errorText();
    (void)server.table().standOnNoRow();
}

} // namespace tp::test
