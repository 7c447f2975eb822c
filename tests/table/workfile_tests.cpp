// Work files of a pack or an index build that was killed part-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

class WorkFileTest : public FolderTest {};

// A process number that no process has now: a child that has ended and been reaped.
long endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return pid;
}

// Opening a table, read-only too, removes the work files whose process is
// gone, and only those.
TEST_F(WorkFileTest, FilesOfEndedProcessesGoAtTheNextOpen) {
    ASSERT_TRUE(Table::create(dir_.file("T.DBF"), {{"C", 'C', 4, 0}}));
    const std::string dead = ".tp-pack-" + std::to_string(endedProcess()) + "-0.tmp";
    const std::string deadIndex = ".tp-index-" + std::to_string(endedProcess()) + "-12.tmp";
    const std::string own = ".tp-index-" + std::to_string(::getpid()) + "-3.tmp";
    const std::string running = ".tp-pack-1-0.tmp"; // the init process always runs
    const std::string other = "notes.tmp";
    // The journal of an index that no longer exists goes; one of T's index stays.
    const std::string orphanJournal = ".tp-journal.GONE.CDX", journal = ".tp-journal.T.DBF";
    // A work file of another workstation's process, still held by it.
    const std::string held = ".tp-pack-" + std::to_string(endedProcess()) + "-7.tmp";
    writeFile(dir_.file(held), "x");
    File holder;
    ASSERT_TRUE(holder.open(dir_.file(held), OpenMode::ReadWrite));
    ASSERT_TRUE(holder.shareLock(true));
    for (const std::string& f : {dead, deadIndex, own, running, other, orphanJournal, journal})
        writeFile(dir_.file(f), "x");
    Table t;
    ASSERT_TRUE(t.open(dir_.file("T.DBF"), {ShareMode::Shared, true}));
    EXPECT_FALSE(std::filesystem::exists(dir_.file(dead)));
    EXPECT_FALSE(std::filesystem::exists(dir_.file(deadIndex)));
    EXPECT_FALSE(std::filesystem::exists(dir_.file(orphanJournal)));
    for (const std::string& f : {own, running, other, held, journal})
        EXPECT_TRUE(std::filesystem::exists(dir_.file(f))) << f;
}

// The work files of a pack killed while it moved its files, without the record
// of the table the pack read (as a build before that record left them): the
// next opening cannot tell whether another program wrote to the table since,
// so it keeps the table as it stands and names its index for the re-index;
// with the old index still there, the work files simply go. (Packs killed at
// every write, with the record, are in otherprogram_tests.)
TEST_F(WorkFileTest, APackKilledWhileMovingItsFilesIsFinishedOrUndone) {
    namespace fs = std::filesystem;
    const std::string packed = dir_.file("packed");
    fs::create_directory(packed);
    ASSERT_TRUE(Table::create(packed + "/EMP.DBF", {{"NAME", 'C', 8, 0}}));
    {
        Table t;
        ASSERT_TRUE(t.open(packed + "/EMP.DBF", {ShareMode::Exclusive, false}));
        for (int r = 1; r <= 10; ++r) {
            ASSERT_TRUE(t.append());
            t.fieldPut("NAME", "N" + std::to_string(100 - r));
            if (r % 5 == 0) t.deleteRecord();
        }
        ASSERT_TRUE(t.createOrder("NAME", "NAME"));
    }
    fs::copy_file(packed + "/EMP.DBF", dir_.file("OLD.DBF"));
    fs::copy_file(packed + "/EMP.CDX", dir_.file("OLD.CDX"));
    {
        Table t;
        ASSERT_TRUE(t.open(packed + "/EMP.DBF", {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.pack());
    }
    struct Case {
        const char* what;
        bool oldIndexThere, newTableInPlace;
        long rows;
    } cases[] = {
        {"killed while the new files were written", true, false, 10},
        {"killed after the old index was removed", false, false, 10},
        {"killed after the new table was moved", false, true, 8},
    };
    const std::string pid = std::to_string(endedProcess());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir_.file(std::string("case") + std::to_string(&c - cases));
        fs::create_directory(folder);
        fs::copy_file(c.newTableInPlace ? packed + "/EMP.DBF" : dir_.file("OLD.DBF"), folder + "/EMP.DBF");
        if (c.oldIndexThere) fs::copy_file(dir_.file("OLD.CDX"), folder + "/EMP.CDX");
        if (!c.newTableInPlace) fs::copy_file(packed + "/EMP.DBF", folder + "/.tp-pack.EMP.DBF-" + pid + "-4.tmp");
        fs::copy_file(packed + "/EMP.CDX", folder + "/.tp-packindex.EMP.DBF-" + pid + "-4.tmp");
        Table t;
        ASSERT_TRUE(t.open(folder + "/EMP.DBF", {ShareMode::Shared, false}));
        EXPECT_EQ(t.lastRec(), c.rows);
        EXPECT_EQ(t.orderCount(), c.oldIndexThere ? 1 : 0);
        EXPECT_EQ(t.reindexNeeded().empty(), c.oldIndexThere);
        std::vector<std::string> problems;
        checkOpenTable(t, problems);
        if (c.oldIndexThere) { EXPECT_TRUE(problems.empty()) << problems.front(); }
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind(".tp-", 0) == 0) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, c.oldIndexThere ? std::vector<std::string>{} : std::vector<std::string>{".tp-reindex.EMP.CDX"});
    }
}

} // namespace
