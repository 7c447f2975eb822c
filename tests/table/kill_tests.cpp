// A dbftool process killed (SIGKILL) at random moments of a write, a pack and
// an index build: every table stays whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;
namespace fs = std::filesystem;

namespace {

constexpr long kRows = 1500;
constexpr long kDeleted = 150; // every tenth row, for the pack
constexpr int kKills = 24;     // per command

// What `check` finds in the table after a kill.
struct Checked {
    bool opened = false;
    long rows = 0;
    int tags = 0;
    std::vector<std::string> problems;
    std::set<long> reindex;
    std::string error;
};

Checked checkTable(const std::string& path) {
    Checked c;
    Table t;
    if (!t.open(path, {ShareMode::Shared, true})) {
        c.error = t.errorText();
        return c;
    }
    c.opened = true;
    c.rows = t.lastRec();
    c.tags = t.orderCount();
    checkOpenTable(t, c.problems, &c.reindex);
    return c;
}

// A problem that a re-index of the rows `check` names does not put right: the
// tree itself is broken.
bool treeBroken(const Checked& c) {
    for (const std::string& p : c.problems) {
        if (p.find("out of order") != std::string::npos) return true;
        // An append killed after the new row reached the file and before the
        // header's count: the count is the file's again at the next append.
        if (p.rfind("header: record count " + std::to_string(c.rows - 1) + ",", 0) == 0) continue;
        bool aboutRow = false;
        for (long r : c.reindex)
            aboutRow = aboutRow || p.find("row " + std::to_string(r) + " ") != std::string::npos;
        if (!aboutRow) return true;
    }
    return false;
}

std::vector<std::string> workFiles(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".tp-", 0) == 0) out.push_back(e.path().filename().string());
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

pid_t start(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (FILE* quiet = std::fopen("/dev/null", "w")) ::dup2(::fileno(quiet), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("dbftool"));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(dbftoolPath().c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

int finish(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return st;
}

class KillTest : public FolderTest {
protected:
    // The table every round starts from: two tags, some rows marked deleted.
    void SetUp() override {
        FolderTest::SetUp();
        base_ = dir_.file("base");
        fs::create_directory(base_);
        ASSERT_TRUE(Table::create(base_ + "/EMP.DBF",
                                  {{"NAME", 'C', 24, 0}, {"SALARY", 'N', 10, 2}, {"HIRED", 'D', 8, 0}}));
        Table t;
        ASSERT_TRUE(t.open(base_ + "/EMP.DBF", {ShareMode::Exclusive, false}));
        std::mt19937 rng(7);
        for (long r = 1; r <= kRows; ++r) {
            ASSERT_TRUE(t.append());
            t.fieldPut("NAME", "N" + std::to_string(rng() % 100000));
            t.fieldPut("SALARY", static_cast<double>(rng() % 90000));
            t.fieldPut("HIRED", Date::fromYmd(1990, 1, 1) + static_cast<int>(rng() % 9000));
            if (r % 10 == 0) {
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        ASSERT_TRUE(t.createOrders({{"NAME", "NAME", ""}, {"HIRED", "HIRED", ""}}));
        ASSERT_TRUE(t.close());
    }

    // A fresh copy of the base table in its own folder.
    std::string round(int n) {
        const std::string folder = dir_.file("r" + std::to_string(n));
        fs::create_directory(folder);
        fs::copy_file(base_ + "/EMP.DBF", folder + "/EMP.DBF");
        fs::copy_file(base_ + "/EMP.cdx", folder + "/EMP.cdx");
        return folder;
    }

    // Runs the command to its end once (how long it takes sets the range of the
    // kill moments), then kills it at kKills moments drawn from seeded numbers.
    // `judge` looks at each table left behind.
    template <class Judge> void killAtRandom(const std::vector<std::string>& command, Judge judge) {
        const std::string full = round(1000);
        auto args = command;
        args[1] = full + "/EMP.DBF";
        const auto t0 = std::chrono::steady_clock::now();
        const int st = finish(start(args));
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << command[0] << " does not run to its end";
        const long range = std::max<long>(
            1000, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
        std::mt19937 rng(static_cast<unsigned>(command[0].size() * 1000 + 17));
        for (int k = 0; k < kKills; ++k) {
            const std::string folder = round(k);
            args[1] = folder + "/EMP.DBF";
            const long at = std::uniform_int_distribution<long>(0, range)(rng);
            const pid_t pid = start(args);
            std::this_thread::sleep_for(std::chrono::microseconds(at));
            ::kill(pid, SIGKILL);
            finish(pid);
            SCOPED_TRACE(command[0] + " killed after " + std::to_string(at) + " us of " +
                         std::to_string(range));
            const Checked c = checkTable(folder + "/EMP.DBF");
            ASSERT_TRUE(c.opened) << c.error;
            EXPECT_FALSE(treeBroken(c)) << joined(c.problems);
            judge(c);
            // The next command of ours in the folder leaves no work file.
            const int next = finish(start({"stress", folder + "/EMP.DBF", "--updates", "1", "--appends", "0",
                                           "--nosync", "--seed", "1"}));
            EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0);
            EXPECT_TRUE(workFiles(folder).empty()) << joined(workFiles(folder));
            fs::remove_all(folder);
        }
    }

    std::string base_;
};

// Updates and appends on a tagged table: at worst one row whose keys the
// re-index puts right, and check names it.
TEST_F(KillTest, AWriterKilledLeavesAtMostOneRowToReindex) {
    killAtRandom({"stress", "", "--updates", "150", "--appends", "50", "--nosync", "--seed", "5"},
                 [](const Checked& c) {
                     EXPECT_EQ(c.tags, 2);
                     EXPECT_LE(c.reindex.size(), 1u) << joined(c.problems);
                     if (c.problems.empty()) {
                         EXPECT_TRUE(c.reindex.empty());
                     }
                 });
}

// Hard-committed shared changes that move rows' keys into one place of a tag
// (its leaves split: the index journal comes into play), the process ended at
// each of their writes in turn: the row's write that carries its flush, the
// index pages before and after it, the journal and its removal. Every state
// left is whole but for at most the one row in hand, and the next change of
// ours leaves no work file; run to its end, every key is where its row says.
TEST_F(KillTest, AHardCommittedUpdateEndedAtEachWriteLeavesAtMostItsRow) {
    constexpr long kMoved = 6;
    auto movedRow = [](long i) { return 1 + i * 37; };
    auto movedName = [](long i) { return "AAAA" + std::to_string(1000 + i); };
    int journalsLeft = 0;
    bool completed = false;
    for (long n = 1; !completed; ++n) {
        ASSERT_LT(n, 400);
        SCOPED_TRACE("ended at write " + std::to_string(n));
        const std::string folder = round(static_cast<int>(n));
        const std::string table = folder + "/EMP.DBF";
        const pid_t pid = ::fork();
        if (pid == 0) {
            Table t;
            if (!t.open(table, {ShareMode::Shared, false})) ::_exit(3);
            tableSettings().hardCommit = true;
            File::endProcessAtWrite(n);
            for (long i = 0; i < kMoved; ++i) {
                if (!t.goTo(movedRow(i)) || !t.rlock()) ::_exit(4);
                if (!t.fieldPut("NAME", movedName(i)) || !t.commit()) ::_exit(5);
                if (!t.unlock()) ::_exit(6);
            }
            ::_exit(0);
        }
        const int st = finish(pid);
        ASSERT_TRUE(WIFEXITED(st));
        completed = WEXITSTATUS(st) == 0;
        if (!completed) {
            ASSERT_EQ(WEXITSTATUS(st), 137);
        }
        if (fs::exists(folder + "/.tp-journal.EMP.cdx")) ++journalsLeft;

        const Checked c = checkTable(table);
        ASSERT_TRUE(c.opened) << c.error;
        EXPECT_EQ(c.rows, kRows);
        EXPECT_FALSE(treeBroken(c)) << joined(c.problems);
        EXPECT_LE(c.reindex.size(), 1u) << joined(c.problems);
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
        if (completed) {
            EXPECT_TRUE(c.problems.empty()) << joined(c.problems);
            ASSERT_TRUE(t.setOrder("NAME"));
            for (long i = 0; i < kMoved; ++i) {
                EXPECT_TRUE(t.seek(movedName(i))) << movedName(i);
                EXPECT_EQ(t.recNo(), movedRow(i));
            }
        }
        ASSERT_TRUE(t.goTo(2) && t.rlock());
        ASSERT_TRUE(t.fieldPut("NAME", "ZZZZ next"));
        ASSERT_TRUE(t.commit());
        EXPECT_TRUE(t.close()) << t.errorText();
        EXPECT_TRUE(workFiles(folder).empty()) << joined(workFiles(folder));
        fs::remove_all(folder);
    }
    // Some of the ends fell inside a change that had its journal out.
    EXPECT_GE(journalsLeft, 1);
}

// A pack leaves the old table and index or the new ones, never a mix and
// never a table without its index.
TEST_F(KillTest, APackKilledLeavesTheOldFilesOrTheNew) {
    killAtRandom({"pack", ""}, [](const Checked& c) {
        EXPECT_TRUE(c.rows == kRows || c.rows == kRows - kDeleted) << c.rows;
        EXPECT_EQ(c.tags, 2);
        EXPECT_TRUE(c.problems.empty()) << joined(c.problems);
    });
}

// Rebuilding the tags and adding one: the old index whole or the new one whole.
TEST_F(KillTest, AnIndexBuildKilledLeavesTheOldIndexOrTheNew) {
    killAtRandom({"index", "", "NAME=NAME", "HIRED=HIRED", "SALARY=SALARY"}, [](const Checked& c) {
        EXPECT_EQ(c.rows, kRows);
        EXPECT_TRUE(c.tags == 2 || c.tags == 3) << c.tags;
        EXPECT_TRUE(c.problems.empty()) << joined(c.problems);
    });
}

} // namespace
