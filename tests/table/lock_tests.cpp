// Shared and exclusive opening, row and table locks, across real processes and
// between two openings in one process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;

namespace {

class LockTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        ASSERT_TRUE(Table::create("work", {{"WHO", 'C', 12, 0}, {"HITS", 'N', 10, 0}, {"NOTE", 'C', 20, 0}}));
        Table t;
        ASSERT_TRUE(t.open("work", {ShareMode::Exclusive, false}));
        for (int i = 1; i <= 10; ++i) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("WHO", "init:" + std::to_string(i)));
            ASSERT_TRUE(t.fieldPut("HITS", 0.0));
        }
        EXPECT_TRUE(t.close()) << t.errorText();
        path_ = dir_.file("work.dbf");
    }

    // Whether another opening holds any lock on [off, off+len): asked of the
    // kernel through a fresh descriptor, as another driver would see it.
    bool lockedByOthers(uint64_t off, uint64_t len) {
        int fd = ::open(path_.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = static_cast<off_t>(len);
        const bool r = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
        ::close(fd);
        return r;
    }

    std::string path_;
};

constexpr uint64_t kHeaderLen = 32 + 3 * 32 + 2;
constexpr uint64_t kRecLen = 1 + 12 + 10 + 20;

TEST_F(LockTest, RowLocksAcrossProcesses) {
    Session other(path_);
    ASSERT_TRUE(other.opened());
    ASSERT_TRUE(other.yes("rlock 3"));

    Table t;
    ASSERT_TRUE(t.open("work"));
    t.goTo(3);
    EXPECT_FALSE(t.rlock());
    EXPECT_EQ(t.status(), Status::InUse);
    t.goTo(4);
    EXPECT_TRUE(t.rlock());
    // While anyone holds a row, the table lock fails, for both sides. A table
    // lock attempt gives up this opening's row locks first.
    EXPECT_FALSE(t.flock());
    EXPECT_FALSE(t.isLocked(4));
    ASSERT_TRUE(t.rlock());
    EXPECT_FALSE(other.yes("flock"));
    EXPECT_FALSE(other.yes("rlock 4")); // and the other's failed attempt dropped its row 3
    t.goTo(3);
    EXPECT_TRUE(t.lockRecord(3));
    ASSERT_TRUE(t.unlock());
    EXPECT_TRUE(other.yes("unlock"));

    // While one holds the table lock, every row lock fails.
    ASSERT_TRUE(t.flock());
    for (int r : {1, 3, 10})
        EXPECT_FALSE(other.yes("rlock " + std::to_string(r))) << r;
    EXPECT_FALSE(other.yes("flock"));
    ASSERT_TRUE(t.unlock());
    EXPECT_TRUE(other.yes("rlock 3"));
}

TEST_F(LockTest, LocksAreTheBytesOfTheFoxProScheme) {
    Session other(path_);
    ASSERT_TRUE(other.opened());
    const uint64_t row3 = 0x40000000ull + kHeaderLen + 2 * kRecLen;
    EXPECT_FALSE(lockedByOthers(row3, 1));
    ASSERT_TRUE(other.yes("rlock 3"));
    EXPECT_TRUE(lockedByOthers(row3, 1));
    EXPECT_FALSE(lockedByOthers(row3 - 1, 1));
    EXPECT_FALSE(lockedByOthers(row3 + 1, 1));
    ASSERT_TRUE(other.yes("flock"));
    EXPECT_TRUE(lockedByOthers(0x40000001ull, 1));
    EXPECT_TRUE(lockedByOthers(0x40000001ull + 0x3FFFFFFDull - 1, 1));
    EXPECT_FALSE(lockedByOthers(0x40000001ull + 0x3FFFFFFDull, 1));
    EXPECT_FALSE(lockedByOthers(0x40000000ull, 1)); // the append lock is apart
    ASSERT_TRUE(other.yes("unlock"));
    EXPECT_FALSE(lockedByOthers(0x40000001ull, 0x3FFFFFFDull));
}

TEST_F(LockTest, ExclusiveOpenFailsWhileAnotherHasTheTableOpen) {
    {
        Session other(path_);
        ASSERT_TRUE(other.opened());
        setNetErr(false);
        Table t;
        EXPECT_FALSE(t.open("work", {ShareMode::Exclusive, false}));
        EXPECT_EQ(t.status(), Status::InUse);
        EXPECT_TRUE(t.netErr());
        EXPECT_TRUE(netErr());
        // The object is not open and answers safely.
        EXPECT_FALSE(t.flock());
        EXPECT_FALSE(t.rlock());
        EXPECT_TRUE(t.eof());
        EXPECT_TRUE(std::holds_alternative<std::monostate>(t.fieldGet("WHO")));
        // The exclusive setting makes a plain open exclusive too.
        tableSettings().exclusiveByDefault = true;
        Table u;
        EXPECT_FALSE(u.open("work"));
        EXPECT_EQ(u.status(), Status::InUse);
        tableSettings().exclusiveByDefault = false;
        EXPECT_TRUE(other.yes("close"));
        EXPECT_TRUE(t.open("work", {ShareMode::Exclusive, false})) << t.errorText();
        // Now the other workstation cannot open it, shared or not.
        Session late(path_);
        EXPECT_FALSE(late.opened());
    }
    // A read-only opening counts as an opening, too.
    Session reader(path_, {"--readonly"});
    ASSERT_TRUE(reader.opened());
    Table t;
    EXPECT_FALSE(t.open("work", {ShareMode::Exclusive, false}));
}

TEST_F(LockTest, TwoOpeningsInOneProcessExcludeEachOther) {
    Table a, b;
    ASSERT_TRUE(a.open("work"));
    ASSERT_TRUE(b.open("work"));
    a.goTo(3);
    ASSERT_TRUE(a.rlock());
    b.goTo(3);
    EXPECT_FALSE(b.rlock());
    b.goTo(4);
    ASSERT_TRUE(b.rlock());
    EXPECT_FALSE(a.flock());
    // Closing one opening keeps the other's lock.
    EXPECT_TRUE(a.close()) << a.errorText();
    EXPECT_TRUE(b.isLocked(4));
    Session other(path_);
    ASSERT_TRUE(other.opened());
    EXPECT_FALSE(other.yes("rlock 4"));
    EXPECT_TRUE(other.yes("rlock 3")); // a's lock went with a
    // RLOCK releases this opening's other row locks; lockRecord adds one.
    b.goTo(5);
    ASSERT_TRUE(b.rlock());
    EXPECT_FALSE(b.isLocked(4));
    EXPECT_TRUE(b.lockRecord(6));
    EXPECT_EQ(b.lockedRecords(), (std::vector<long>{5, 6}));
    EXPECT_TRUE(other.yes("rlock 4"));
}

TEST_F(LockTest, WritesNeedTheRowLockAndReachOtherProcessesAfterCommit) {
    Table t;
    ASSERT_TRUE(t.open("work"));
    const std::string before = readFile(path_);
    t.goTo(2);
    EXPECT_FALSE(t.fieldPut("NOTE", std::string("sneaky")));
    EXPECT_EQ(t.status(), Status::LockRequired);
    EXPECT_FALSE(t.deleteRecord());
    EXPECT_EQ(t.status(), Status::LockRequired);
    EXPECT_EQ(t.getString("NOTE"), std::string(20, ' '));
    EXPECT_TRUE(t.skip()) << t.errorText();
    EXPECT_EQ(readFile(path_), before);

    Session other(path_);
    ASSERT_TRUE(other.opened());
    ASSERT_TRUE(other.yes("goto 2"));
    EXPECT_EQ(other.ask("get NOTE"), std::string(20, ' '));

    t.goTo(2);
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.fieldPut("NOTE", std::string("changed")));
    ASSERT_TRUE(t.commit());
    ASSERT_TRUE(t.unlock());
    // The other process sees it at its next positioning.
    ASSERT_TRUE(other.yes("goto 2"));
    EXPECT_EQ(other.ask("get NOTE"), "changed" + std::string(13, ' '));

    // Under the table lock every row may be written.
    ASSERT_TRUE(t.flock());
    t.goTo(7);
    EXPECT_TRUE(t.fieldPut("NOTE", std::string("under flock")));
    ASSERT_TRUE(t.unlock());
    // A read-only opening never writes.
    Table r;
    ASSERT_TRUE(r.open("work", {ShareMode::Shared, true}));
    r.goTo(1);
    EXPECT_FALSE(r.fieldPut("NOTE", std::string("x")));
    EXPECT_EQ(r.status(), Status::ReadOnly);
    EXPECT_FALSE(r.append());
}

// Another workstation changes a row between this one's read and its lock: the
// lock reads the row again, so this change is made on the row as it stands
// (nothing of the other change lost, and the index still agrees with the row).
TEST_F(LockTest, ARowLockReadsTheRowAsAnotherLeftIt) {
    {
        Table t;
        ASSERT_TRUE(t.open("work", {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.createOrder("WHO", "WHO"));
    }
    Table mine, theirs;
    ASSERT_TRUE(mine.open("work"));
    ASSERT_TRUE(theirs.open("work"));
    ASSERT_TRUE(mine.goTo(2));
    EXPECT_EQ(mine.getString("WHO"), "init:2      ");
    ASSERT_TRUE(theirs.goTo(2));
    ASSERT_TRUE(theirs.rlock());
    ASSERT_TRUE(theirs.fieldPut("WHO", std::string("bee")));
    ASSERT_TRUE(theirs.commit());
    ASSERT_TRUE(theirs.unlock());

    ASSERT_TRUE(mine.rlock());
    EXPECT_EQ(mine.getString("WHO"), "bee         ");
    ASSERT_TRUE(mine.fieldPut("HITS", 5.0));
    ASSERT_TRUE(mine.commit());
    ASSERT_TRUE(mine.unlock());

    Table check;
    ASSERT_TRUE(check.open("work", {ShareMode::Shared, true}));
    ASSERT_TRUE(check.goTo(2));
    EXPECT_EQ(check.getString("WHO"), "bee         ");
    EXPECT_EQ(check.getNumber("HITS"), 5.0);
    std::vector<std::string> problems;
    checkOpenTable(check, problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
}

TEST_F(LockTest, SharedAppendKeepsTheNewRowLocked) {
    Session other(path_);
    ASSERT_TRUE(other.opened());
    Table t;
    ASSERT_TRUE(t.open("work"));
    t.goTo(2);
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.append());
    EXPECT_EQ(t.recNo(), 11);
    EXPECT_EQ(t.lockedRecords(), std::vector<long>{11}); // the row lock on 2 went
    EXPECT_FALSE(other.yes("rlock 11"));
    EXPECT_TRUE(other.yes("rlock 2"));
    // The other appends next, and gets the next number.
    EXPECT_EQ(other.ask("append"), "12");
    EXPECT_EQ(t.lastRec(), 12);
    const std::string b = readFile(path_);
    EXPECT_EQ(uint8_t(b[4]), 12);
    EXPECT_EQ(b.size(), kHeaderLen + 12 * kRecLen);
}

TEST_F(LockTest, KilledProcessLeavesNoLockBehind) {
    Session holder(path_);
    ASSERT_TRUE(holder.opened());
    ASSERT_TRUE(holder.yes("flock"));
    Table t;
    ASSERT_TRUE(t.open("work"));
    t.goTo(1);
    EXPECT_FALSE(t.rlock());
    EXPECT_FALSE(t.open("work", {ShareMode::Exclusive, false}));
    holder.kill();
    ASSERT_TRUE(t.open("work", {ShareMode::Shared, false}));
    t.goTo(1);
    EXPECT_TRUE(t.rlock());
    EXPECT_TRUE(t.flock());
    EXPECT_TRUE(t.close()) << t.errorText();
    EXPECT_TRUE(t.open("work", {ShareMode::Exclusive, false}));
}

TEST_F(LockTest, FourWorkstationsAppendAndUpdateWithoutLoss) {
    constexpr int kProcs = 4, kAppends = 2000, kUpdates = 500;
    std::vector<FILE*> runs;
    for (int p = 0; p < kProcs; ++p) {
        const std::string cmd = dbftoolPath() + " stress " + path_ + " --appends " +
                                std::to_string(kAppends) + " --updates " + std::to_string(kUpdates) +
                                " --id P" + std::to_string(p) + " --keep WHO --seed " +
                                std::to_string(p + 1) + " --nosync";
        runs.push_back(::popen(cmd.c_str(), "r"));
        ASSERT_NE(runs.back(), nullptr);
    }
    for (FILE* f : runs) {
        char buf[256] = {};
        const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
        EXPECT_EQ(WEXITSTATUS(::pclose(f)), 0);
        EXPECT_TRUE(got);
        EXPECT_EQ(std::string(buf).rfind("stress updates=500 appends=2000", 0), 0u) << buf;
    }
    Table t;
    ASSERT_TRUE(t.open("work", {ShareMode::Exclusive, true}));
    EXPECT_EQ(t.lastRec(), 10 + kProcs * kAppends);
    EXPECT_EQ(t.header().storedCount, static_cast<uint32_t>(t.lastRec()));
    EXPECT_EQ(readFile(path_).size(), kHeaderLen + t.lastRec() * kRecLen);
    std::set<std::string> who;
    double hits = 0;
    for (t.goTop(); !t.eof(); step(t)) {
        EXPECT_TRUE(who.insert(trimRight(t.getString("WHO"))).second) << "twice: " << t.getString("WHO");
        hits += t.getNumber("HITS");
    }
    for (int p = 0; p < kProcs; ++p)
        for (int i = 1; i <= kAppends; ++i) {
            const std::string id = "P" + std::to_string(p) + ":" + std::to_string(i);
            ASSERT_TRUE(who.count(id)) << "lost row " << id;
        }
    EXPECT_EQ(hits, double(kProcs * kUpdates)); // every update is there
}

// An append whose keys wait past the bound for the index lock (another
// program hangs while it holds it) is refused. With another workstation's row
// appended after it, the row cannot leave the file: it stays, marked deleted,
// without keys. No tag was touched, so the index is not named for the
// re-index: the next writer's change goes in, and the check (like the other
// program's) finds the table sound: a deleted row without keys harms no
// search. Recalled, the row gets its keys.
TEST_F(LockTest, ARefusedAppendWithoutKeysLeavesASoundTable) {
    {
        Table t;
        ASSERT_TRUE(t.open("work", {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.createOrders({{"WHO", "WHO", ""}, {"HITS", "STR(HITS)", ""}}));
    }
    Table a, b;
    ASSERT_TRUE(a.open("work"));
    ASSERT_TRUE(b.open("work"));
    ASSERT_TRUE(a.append());
    ASSERT_EQ(a.recNo(), 11);
    ASSERT_TRUE(a.fieldPut("WHO", std::string("ours-1")));
    ASSERT_TRUE(b.append());
    ASSERT_EQ(b.recNo(), 12);
    ASSERT_TRUE(b.fieldPut("WHO", std::string("ours-2")));
    {
        File hung; // the other program's commit, holding the index write lock
        ASSERT_TRUE(hung.open(dir_.file("work.cdx"), OpenMode::ReadWrite));
        ASSERT_TRUE(hung.lock(0x7FFFFFFE, 1, true));
        File::setLockWaitMs(100);
        EXPECT_FALSE(a.commit());
        EXPECT_NE(a.errorText().find("held the lock"), std::string::npos) << a.errorText();
        EXPECT_FALSE(b.commit()); // the last row: it leaves the file
        File::setLockWaitMs(0);
    }
    EXPECT_EQ(a.reindexNeeded(), "");
    EXPECT_FALSE(std::filesystem::exists(dir_.file(".tp-reindex.work.cdx")));
    EXPECT_TRUE(a.close()) << a.errorText();
    EXPECT_TRUE(b.close()) << b.errorText();

    Table w;
    ASSERT_TRUE(w.open("work"));
    ASSERT_TRUE(w.goTo(3));
    ASSERT_TRUE(w.rlock());
    ASSERT_TRUE(w.fieldPut("WHO", std::string("changed")));
    EXPECT_TRUE(w.commit()) << w.errorText();
    ASSERT_TRUE(w.unlock());

    Table check;
    ASSERT_TRUE(check.open("work", {ShareMode::Shared, true}));
    EXPECT_EQ(check.lastRec(), 11);
    ASSERT_TRUE(check.goTo(11));
    EXPECT_TRUE(check.deleted());
    std::vector<std::string> problems;
    std::set<long> reindex;
    checkOpenTable(check, problems, &reindex);
    EXPECT_TRUE(reindex.empty());
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(check.close()) << check.errorText();

    ASSERT_TRUE(w.goTo(11));
    ASSERT_TRUE(w.rlock());
    ASSERT_TRUE(w.recall());
    EXPECT_TRUE(w.commit()) << w.errorText();
    ASSERT_TRUE(w.unlock());
    Table after;
    ASSERT_TRUE(after.open("work", {ShareMode::Shared, true}));
    problems.clear();
    checkOpenTable(after, problems, &reindex);
    EXPECT_TRUE(problems.empty()) << problems.front();
    for (int order = 1; order <= 2; ++order) {
        const auto key = after.expectedKey(order, 11);
        ASSERT_TRUE(key);
        CdxCursor c(*after.index(), static_cast<size_t>(order - 1));
        EXPECT_TRUE(c.seekEntry(*key, 11)) << "the recalled row has no key in order " << order;
    }
}

// The check of a table that other workstations write meanwhile (rows changed
// and appended in every tag) finds nothing wrong: no change half seen, no row
// appended and not yet written back is taken for an error.
TEST_F(LockTest, TheCheckBesideWritersFindsNothingWrong) {
    {
        Table t;
        ASSERT_TRUE(t.open("work", {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.createOrders({{"WHO", "WHO", ""}, {"NOTE", "NOTE", ""}, {"HITS", "STR(HITS)", ""}}));
    }
    std::vector<pid_t> writers;
    for (int i = 0; i < 3; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string id = "W" + std::to_string(i), seed = std::to_string(i + 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::execl(dbftoolPath().c_str(), "dbftool", "stress", path_.c_str(), "--updates", "400",
                    "--appends", "100", "--id", id.c_str(), "--keep", "WHO", "--seed", seed.c_str(),
                    "--nosync", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        writers.push_back(pid);
    }
    int rounds = 0;
    for (bool running = true; running; ++rounds) {
        Table t;
        ASSERT_TRUE(t.open(path_, {ShareMode::Shared, true})) << t.errorText();
        std::vector<std::string> problems;
        checkOpenTable(t, problems);
        EXPECT_EQ(problems, std::vector<std::string>{}) << "round " << rounds;
        running = false;
        for (pid_t& p : writers) {
            int st = 0;
            if (p > 0 && ::waitpid(p, &st, WNOHANG) == 0) {
                running = true;
            } else if (p > 0) {
                EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
                p = 0;
            }
        }
    }
    EXPECT_GT(rounds, 1);
}

} // namespace
