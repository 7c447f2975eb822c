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
        EXPECT_TRUE(t.unlock()) << t.errorText();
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

// A read the system refuses (a file server that drops it) is an I/O error, not damage: nothing
// is named for the re-index, and once the reads come through again so does the search.
TEST_F(ErrorKindTest, AReadTheSystemRefusesIsAnIoErrorNotDamage) {
    File::setTreatAsRemote(true); // every read a call, as on a file server
    Table t;
    ASSERT_TRUE(t.open(table(), {ShareMode::Shared, false}));
    ASSERT_TRUE(t.setOrder("NAME"));
    {
        // Another workstation's change: the next search reads the index afresh.
        Table other;
        ASSERT_TRUE(other.open(table(), {ShareMode::Shared, false}));
        ASSERT_TRUE(other.append() && other.fieldPut("NAME", std::string("BAKER")) && other.commit());
    }
    File::failReadsAfter(1);
    const bool found = t.seek(std::string("BAKER"));
    File::failReadsAfter(0);
    File::setTreatAsRemote(false);
    EXPECT_FALSE(found);
    EXPECT_EQ(t.status(), Status::IoError) << t.errorText();
    EXPECT_TRUE(t.reindexNeeded().empty()) << t.reindexNeeded();
    EXPECT_TRUE(t.seek(std::string("BAKER"))) << t.errorText();
}

// A change that fails as its write lock ends arrives as what it was, with the system's error
// number: here its journal cannot be made, a folder standing at the journal's work name.
TEST_F(ErrorKindTest, AChangeFailingAtItsUnlockKeepsItsKind) {
    fs::create_directory(dir_.file(".tp-journal-new.T.cdx"));
    Cdx cdx;
    cdx.open(index(), true);
    cdx.lockWrite();
    // Enough keys to split the leaf: a change that needs its journal.
    for (uint32_t r = 2; r < 200; ++r)
        cdx.insertKey(0, "K" + std::to_string(1000 + r) + "     ", r);
    try {
        cdx.unlockWrite();
        ADD_FAILURE() << "a change whose journal cannot be made went out";
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxErrorKind::Io) << e.what();
        EXPECT_EQ(e.osError(), EISDIR) << e.what();
    }
    EXPECT_EQ(cdx.keyCount(0), 1u);
}

} // namespace
