// Work files of a pack or an index build that was killed part-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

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

// Opening a table for writing removes the work files whose process is gone,
// and only those.
TEST_F(WorkFileTest, FilesOfEndedProcessesGoAtTheNextOpen) {
    ASSERT_TRUE(Table::create(dir_.file("T.DBF"), {{"C", 'C', 4, 0}}));
    const std::string dead = ".tp-pack-" + std::to_string(endedProcess()) + "-0.tmp";
    const std::string deadIndex = ".tp-index-" + std::to_string(endedProcess()) + "-12.tmp";
    const std::string own = ".tp-index-" + std::to_string(::getpid()) + "-3.tmp";
    const std::string running = ".tp-pack-1-0.tmp"; // the init process always runs
    const std::string other = "notes.tmp";
    // A work file of another workstation's process, still held by it.
    const std::string held = ".tp-pack-" + std::to_string(endedProcess()) + "-7.tmp";
    writeFile(dir_.file(held), "x");
    File holder;
    ASSERT_TRUE(holder.open(dir_.file(held), OpenMode::ReadWrite));
    ASSERT_TRUE(holder.shareLock(true));
    for (const std::string& f : {dead, deadIndex, own, running, other})
        writeFile(dir_.file(f), "x");
    {
        Table t;
        ASSERT_TRUE(t.open(dir_.file("T.DBF"), {ShareMode::Shared, true}));
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.file(dead))) << "a read-only opening writes nothing";
    Table t;
    ASSERT_TRUE(t.open(dir_.file("T.DBF"), {ShareMode::Shared, false}));
    EXPECT_FALSE(std::filesystem::exists(dir_.file(dead)));
    EXPECT_FALSE(std::filesystem::exists(dir_.file(deadIndex)));
    for (const std::string& f : {own, running, other, held})
        EXPECT_TRUE(std::filesystem::exists(dir_.file(f))) << f;
}

} // namespace
