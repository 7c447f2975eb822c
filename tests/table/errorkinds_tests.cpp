// What failed in the table driver reaches the caller as a kind (the table's status), never only
// as words: a damaged index, a lock another program holds, a failed write, rights the account
// lacks on the table or its index.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/cdx.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;
namespace fs = std::filesystem;

namespace {

class ErrorKindTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        ASSERT_TRUE(Table::create(table(), {{"NAME", 'C', 10, 0}}));
        Table t;
        ASSERT_TRUE(t.open(table(), {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("NAME", std::string("ADAMS")));
        ASSERT_TRUE(t.createOrder("NAME", "NAME"));
        ASSERT_TRUE(t.close());
    }
    std::string table() const { return dir_.file("T.dbf"); }
    std::string index() const { return dir_.file("T.cdx"); }

    // The status of a shared opening for reading and writing, made by an account without
    // rights of its own: the system's administrator opens whatever the modes say (as such,
    // the opening runs in a child process under "nobody"), anyone else opens as itself.
    Status openedByAnAccountWithoutRights() {
        fs::permissions(dir_.path(), fs::perms::all);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(120);
            Table t;
            t.open(table(), {ShareMode::Shared, false});
            ::_exit(static_cast<int>(t.status()));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 120) << "cannot become nobody";
        return static_cast<Status>(WEXITSTATUS(status));
    }
};

TEST_F(ErrorKindTest, OpeningFailuresArriveAsTheirKind) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        Status status;
    };
    int held = -1;
    const std::vector<Case> cases = {
        {"index of garbage", [&] { writeFile(index(), std::string(1024, '\xFF')); }, Status::BadIndex},
        {"index held by another program's exclusive opening",
         [&] {
             held = ::open(index().c_str(), O_RDWR | O_CLOEXEC);
             ASSERT_GE(held, 0);
             ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
         },
         Status::InUse},
    };
    const std::string saved = readFile(index());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(index(), saved);
        c.damage();
        Table t;
        EXPECT_FALSE(t.open(table(), {ShareMode::Shared, false}));
        EXPECT_EQ(t.status(), c.status) << t.errorText();
        if (held >= 0) ::close(held);
        held = -1;
    }
}

// Rights the account lacks are told apart from every other failure: the table or its index
// unreadable, or readable and not writable.
TEST_F(ErrorKindTest, MissingRightsArriveAsAccessDenied) {
    struct Case {
        const char* what;
        std::string file;
        fs::perms mode;
    };
    const std::vector<Case> cases = {
        {"table unreadable", table(), fs::perms::none},
        {"table not writable", table(),
         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
        {"index unreadable", index(), fs::perms::none},
        {"index not writable", index(),
         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
    };
    const fs::perms everyone = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(table(), everyone);
        fs::permissions(index(), everyone);
        fs::permissions(c.file, c.mode);
        EXPECT_EQ(openedByAnAccountWithoutRights(), Status::AccessDenied);
    }
    fs::permissions(table(), everyone);
    fs::permissions(index(), everyone);
    EXPECT_EQ(openedByAnAccountWithoutRights(), Status::Ok);
}

// A write the disk refuses is an I/O error, whichever file it was for.
TEST_F(ErrorKindTest, AFailedWriteIsAnIoError) {
    Table t;
    ASSERT_TRUE(t.open(table(), {ShareMode::Shared, false}));
    ASSERT_TRUE(t.setOrder("NAME"));
    int failed = 0;
    for (long n : {1L, 2L, 3L}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(t.goTo(1) && t.rlock());
        ASSERT_TRUE(t.fieldPut("NAME", std::string(n % 2 ? "BAKER" : "CLARK")));
        File::failWritesAfter(n);
        const bool written = t.commit();
        File::failWritesAfter(0);
        if (written) continue;
        ++failed;
        EXPECT_EQ(t.status(), Status::IoError) << t.errorText();
        t.unlock();
    }
    EXPECT_GT(failed, 0);
}

// The index's own failures carry their kind, and an I/O failure the system's error number.
TEST_F(ErrorKindTest, IndexErrorsCarryTheirKind) {
    Cdx cdx;
    cdx.open(index(), true);
    try {
        cdx.insertKey(0, "SHORT", 5);
        ADD_FAILURE() << "a key of the wrong length was taken";
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxErrorKind::Misuse) << e.what();
    }
    cdx.close();
    fs::remove(index());
    try {
        Cdx missing;
        missing.open(index(), true);
        ADD_FAILURE() << "an index that is not there was opened";
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxErrorKind::Io) << e.what();
        EXPECT_EQ(e.osError(), ENOENT);
    }
}

} // namespace
