#pragma once
// One step of a test's walk of a table class's rows: a read refused there fails the test and
// ends the walk (on no row), so that a loop on EOF_() never goes round one row for ever. And the
// openings that failed, which the program says through its open-error handler.
#include <gtest/gtest.h>

#include "platform/table/dbserver.h"

namespace tp::test {

inline void step(tp::table::DBSERVER& server) {
    if (server.SKIP()) return;
    ADD_FAILURE() << "SKIP could not read: " << server.table().errorText();
    (void)server.table().standOnNoRow();
}

// While it lives, counts the openings of table classes that failed: the program's open-error
// handler (installed at its start) says each of them in a box, which a test has none of.
class FailedOpenings {
public:
    FailedOpenings() {
        tp::table::setOpenErrorHandler([this](const std::string&, tp::table::Status, const std::string&) {
            ++count_;
            return tp::table::OpenErrorAnswer::Ignore;
        });
    }
    ~FailedOpenings() { tp::table::setOpenErrorHandler({}); }
    FailedOpenings(const FailedOpenings&) = delete;
    FailedOpenings& operator=(const FailedOpenings&) = delete;
    int count() const { return count_; }
    void clear() { count_ = 0; }

private:
    int count_ = 0;
};

} // namespace tp::test
