// A writer of ours killed at each write of a run of row changes whose index
// changes split, merge and give back pages; before any program of ours opens
// the table again, another DBFCDX program (our writer acting as one: it knows
// no journal and no re-index marker) writes on whatever it finds. Every state
// left must be one that program can walk (no loop in a leaf chain), and our
// next opening must leave every tag's keys matching their rows, or the index
// named for the re-index and taking no write.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;
namespace fs = std::filesystem;

namespace {

uint32_t le32(const std::string& b, uint64_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint32_t be32(const std::string& b, uint64_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
           static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// The record numbers of a compact leaf's entries (a tag directory's leaf
// holds the tags' header offsets there).
std::vector<uint32_t> leafRecnos(const std::string& cdx, uint32_t page) {
    std::vector<uint32_t> out;
    const size_t count = static_cast<uint8_t>(cdx[page + 2]) | static_cast<uint8_t>(cdx[page + 3]) << 8;
    const uint32_t mask = le32(cdx, page + 14);
    const size_t width = static_cast<uint8_t>(cdx[page + 23]);
    for (size_t i = 0; i < count && width >= 1 && width <= 8 && 24 + (i + 1) * width <= 512; ++i) {
        uint64_t v = 0;
        for (size_t b = width; b-- > 0;)
            v = v << 8 | static_cast<uint8_t>(cdx[page + 24 + i * width + b]);
        out.push_back(static_cast<uint32_t>(v) & mask);
    }
    return out;
}

// Each tag's leaf chain (by the key expression in its header), walked as
// another program's browse from the top walks it: down the first entries to
// the leftmost leaf, then along the right-sibling pointers; it ends at a page
// it passed before (a loop: then its last page is that one) or at the end.
std::map<std::string, std::vector<uint32_t>> leafChains(const std::string& cdx) {
    auto pageAt = [&](uint32_t p) { return p >= 1024 && p % 512 == 0 && uint64_t{p} + 512 <= cdx.size(); };
    auto leftmostLeaf = [&](uint32_t p, size_t keyLength) {
        for (int depth = 0; pageAt(p) && (cdx[p] & 2) == 0 && depth < 32; ++depth)
            p = be32(cdx, p + 12 + keyLength + 4);
        return p;
    };
    std::vector<uint32_t> headers;
    for (uint32_t p = leftmostLeaf(le32(cdx, 0), le32(cdx, 12) & 0xFFFF); pageAt(p) && headers.size() < 64;
         p = le32(cdx, p + 8))
        for (uint32_t h : leafRecnos(cdx, p))
            headers.push_back(h);
    std::map<std::string, std::vector<uint32_t>> chains;
    for (uint32_t h : headers) {
        if (!pageAt(h) || !pageAt(h + 512)) continue;
        std::vector<uint32_t>& chain = chains[std::string(cdx.c_str() + h + 512)];
        std::set<uint32_t> seen;
        for (uint32_t p = leftmostLeaf(le32(cdx, h), le32(cdx, h + 12) & 0xFFFF); pageAt(p);
             p = le32(cdx, p + 8)) {
            chain.push_back(p);
            if (!seen.insert(p).second) break;
        }
    }
    return chains;
}

// How many tags' leaf chains come back to a page they passed.
int chainsWithALoop(const std::string& cdx) {
    int loops = 0;
    for (const auto& [expr, chain] : leafChains(cdx))
        loops += std::set<uint32_t>(chain.begin(), chain.end()).size() != chain.size();
    return loops;
}

int waitFor(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// One change of our writer: the row at `rank` in NAME order (from 0) moves.
// With `beside` at 0 or above it takes the name of the row at that rank with
// a tail of tildes, so that its NAME key goes in right behind that row's and
// takes room in its leaf; else every key of it goes to the end of its tag.
struct Move {
    int rank;
    int beside;
};

void ourRun(const std::string& table, const std::vector<Move>& moves) {
    Table t;
    if (!t.open(table, {ShareMode::Shared, false}) || !t.setOrder("NAME")) ::_exit(3);
    for (size_t i = 0; i < moves.size(); ++i) {
        const Move& m = moves[i];
        std::string name;
        if (m.beside >= 0) {
            if (!t.goTop() || !t.skip(m.beside) || t.eof()) ::_exit(4);
            name = tp::trimRight(t.getString("NAME")) + " ~~~~~~~~~~~~~~~~~~~~";
        }
        if (!t.goTop() || !t.skip(m.rank) || t.eof() || !t.rlock()) ::_exit(4);
        const std::string n = std::to_string(1000 + i);
        const bool good =
            m.beside >= 0
                ? t.fieldPut("NAME", name)
                : t.fieldPut("NAME", "ZZZ MOVED " + n) && t.fieldPut("NAME_ID", "Z" + n.substr(1)) &&
                      t.fieldPut("PASSWORD", "ZZ" + n) &&
                      t.fieldPut("RETURNDATE", Date::fromYmd(2090, 1, 1) + static_cast<int>(i)) &&
                      t.fieldPut("SALARY", 900000.0 + static_cast<double>(i));
        if (!good || !t.commit()) ::_exit(5);
        t.unlock();
    }
    ::_exit(t.close() ? 0 : 6);
}

// Runs our writer in a process of its own, killed at its nth write (0:
// never); whether it ran to its end.
bool runInChild(const std::string& table, const std::vector<Move>& moves, long killAt = 0) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        tableSettings().hardCommit = false;
        if (killAt > 0) File::endProcessAtWrite(killAt);
        ourRun(table, moves);
    }
    const int code = waitFor(pid);
    EXPECT_TRUE(code == 0 || (killAt > 0 && code == 137)) << code;
    return code == 0;
}

// Another DBFCDX program's run: `updates` changes of random rows and
// `appends` new rows, each under its locks. It stops at the first change
// that fails (on what a killed change left, it may).
void otherRun(const std::string& table, int updates, int appends) {
    Cdx::actAsOtherProgram(true);
    tableSettings().hardCommit = false;
    Table t;
    if (!t.open(table, {ShareMode::Shared, false})) ::_exit(3);
    std::mt19937 rng(static_cast<unsigned>(updates * 31 + appends));
    const char* depts[] = {"dev ", "QA  ", "ops ", "hr  "};
    const int total = updates + appends;
    for (int i = 0; i < total; ++i) {
        // The appends spread over the run.
        if (i * appends / total != (i + 1) * appends / total) {
            if (!t.append()) ::_exit(4);
        } else {
            if (!t.goTo(1 + static_cast<long>(rng() % static_cast<unsigned>(t.lastRec()))) || !t.rlock())
                continue;
        }
        std::string name = "OTHER ";
        for (int c = 0; c < 8; ++c)
            name.push_back(static_cast<char>('A' + rng() % 26));
        t.fieldPut("NAME", name);
        t.fieldPut("DEPT", std::string(depts[rng() % 4]));
        t.fieldPut("RETURNDATE", Date::fromYmd(2000, 1, 1) + static_cast<int>(rng() % 9000));
        t.fieldPut("SALARY", static_cast<double>(rng() % 100000) / 100);
        if (!t.commit()) ::_exit(5);
        t.unlock();
    }
    ::_exit(t.close() ? 0 : 6);
}

// A table's folder made from the base table (500 rows, six tags, SALARY numeric).
std::string baseFolder(const ScratchDir& dir, const std::string& name) {
    const std::string folder = dir.file(name);
    fs::create_directory(folder);
    for (const char* f : {"emp.dbf", "emp.cdx"}) {
        fs::copy_file(kTable2Base + f, folder + "/" + f);
        fs::permissions(folder + "/" + f, fs::perms::owner_write, fs::perm_options::add);
    }
    return folder;
}

std::string journalOf(const std::string& folder) {
    return folder + "/.tp-journal.emp.cdx";
}

struct Tally {
    std::string what;
    int sound = 0, named = 0, unnamed = 0;
};

// What our opening makes of a folder: sound, named (and refusing a write),
// or damage nobody is told of.
void judge(const std::string& table, Tally& tally) {
    Table t;
    ASSERT_TRUE(t.open(table, {ShareMode::Shared, false})) << t.errorText();
    std::vector<std::string> problems;
    checkOpenTable(t, problems);
    if (!t.reindexNeeded().empty()) {
        ++tally.named;
        ASSERT_TRUE(t.goTo(1) && t.rlock());
        t.fieldPut("NAME", std::string("AFTER NAMING"));
        EXPECT_FALSE(t.commit()) << "a write went into an index named for the re-index";
    } else if (problems.empty()) {
        ++tally.sound;
    } else {
        ++tally.unnamed;
        std::string all;
        for (const auto& p : problems)
            all += p + "\n";
        ADD_FAILURE() << tally.what << ": damage left unnamed:\n" << all;
    }
}

TEST(KilledChange, EveryStateIsWalkableAndEndsSoundOrNamedWhoeverWritesNext) {
    ScratchDir dir;
    const std::string start = baseFolder(dir, "start");
    // NAME's leaves in the base index hold 70, 78, 2, 77, 79, ... entries.
    // Three rows of the fourth leaf leave for the end first: it has room.
    ASSERT_TRUE(runInChild(start + "/emp.dbf", {{150, -1}, {150, -1}, {150, -1}}));
    // Then the change swept: the first row of the third leaf moves in
    // behind a row of the fifth. Its removal leaves the third leaf with one
    // entry, which merges with the fourth (whose page the change gives
    // back); its insertion splits the full fifth leaf (a page taken). More
    // changes follow: rows leave the front of NAME for the ends of the tags.
    const std::vector<Move> moves = {{148, 235}, {0, -1}, {19, -1}, {0, -1}, {19, -1}, {0, -1}};
    {
        const std::string once = dir.file("once");
        fs::copy(start, once);
        ASSERT_TRUE(runInChild(once + "/emp.dbf", {moves.front()}));
        const std::vector<uint32_t> before = leafChains(readFile(start + "/emp.cdx"))["Upper( NAME )"],
                                    after = leafChains(readFile(once + "/emp.cdx"))["Upper( NAME )"];
        ASSERT_GT(before.size(), 6u);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[3], before[4]) << "the fourth leaf did not merge into the third";
        EXPECT_NE(after[4], before[5]) << "the fifth leaf did not split";
    }
    std::vector<Tally> tallies = {{"our opening first"},
                                  {"the other program's 3 updates first"},
                                  {"the other program's 200 updates and 30 appends first"}};
    int journalsLeft = 0, loops = 0, points = 0;
    bool completed = false;
    for (long n = 1; !completed; ++n) {
        ASSERT_LT(n, 2000);
        SCOPED_TRACE("killed at write " + std::to_string(n));
        const std::string killed = dir.file("k");
        fs::remove_all(killed);
        fs::copy(start, killed);
        completed = runInChild(killed + "/emp.dbf", moves, n);
        ++points;
        if (fs::exists(killed + "/.tp-journal.emp.cdx")) ++journalsLeft;
        const int loopsHere = chainsWithALoop(readFile(killed + "/emp.cdx"));
        EXPECT_EQ(loopsHere, 0) << "a leaf chain the other program walks for ever";
        loops += loopsHere > 0;
        for (size_t v = 0; v < tallies.size(); ++v) {
            SCOPED_TRACE(tallies[v].what);
            const std::string folder = dir.file("v" + std::to_string(v));
            fs::remove_all(folder);
            fs::copy(killed, folder);
            if (v > 0) {
                const pid_t other = ::fork();
                if (other == 0) otherRun(folder + "/emp.dbf", v == 1 ? 3 : 200, v == 1 ? 0 : 30);
                waitFor(other);
            }
            judge(folder + "/emp.dbf", tallies[v]);
        }
    }
    // Some kills fell inside changes whose journal was out.
    EXPECT_GT(journalsLeft, 0);
    std::cout << "kill points " << points << ", journal left at " << journalsLeft
              << ", a leaf chain with a loop at " << loops << "\n";
    for (const Tally& t : tallies) {
        std::cout << t.what << ": sound " << t.sound << ", named " << t.named << ", unnamed damage "
                  << t.unnamed << "\n";
        EXPECT_GT(t.sound, 0) << t.what;
    }
    RecordProperty("killPoints", points);
    RecordProperty("chainLoops", loops);
}

// Row `recno`'s NAME as the file holds it, read without opening the table
// (an opening of ours would take up a journal it finds).
std::string nameOf(const std::string& table, long recno) {
    const std::string b = readFile(table);
    const size_t headerLength = static_cast<uint8_t>(b[8]) | static_cast<uint8_t>(b[9]) << 8;
    const size_t rowLength = static_cast<uint8_t>(b[10]) | static_cast<uint8_t>(b[11]) << 8;
    const size_t at = headerLength + static_cast<size_t>(recno - 1) * rowLength + 1;
    return at + 30 <= b.size() ? tp::trimRight(b.substr(at, 30)) : std::string();
}

// Our writer sets row `recno`'s NAME (a change whose journal is out: the
// row's keys move to the end of three tags) and is killed at its nth write.
void renameKilledAt(const std::string& folder, long recno, const std::string& name, long n) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        Table t;
        if (!t.open(folder + "/emp.dbf", {ShareMode::Shared, false}) || !t.goTo(recno) || !t.rlock())
            ::_exit(3);
        File::endProcessAtWrite(n);
        ::_exit(t.fieldPut("NAME", name) && t.commit() ? 0 : 4);
    }
    ASSERT_EQ(waitFor(pid), 137) << "the change ran to its end";
}

// The first write at which that kill leaves files of which `stop(trial, before)`
// holds; tried on copies of `folder`, which stays as it is.
template <class Stop>
long killPoint(const std::string& folder, long recno, const std::string& name, Stop stop) {
    const std::string trial = folder + "-trial";
    for (long n = 1; n < 100; ++n) {
        fs::remove_all(trial);
        fs::copy(folder, trial);
        renameKilledAt(trial, recno, name, n);
        if (::testing::Test::HasFatalFailure()) break;
        if (stop(trial, folder)) {
            fs::remove_all(trial);
            return n;
        }
    }
    ADD_FAILURE() << "the change ended before the state sought";
    return 0;
}

// Whether a page of the index that was there before the killed change holds
// something else now (the file head's counters left aside).
bool pageInPlace(const std::string& folder, const std::string& before) {
    const std::string was = readFile(before + "/emp.cdx"), now = readFile(folder + "/emp.cdx");
    return now.compare(1024, was.size() - 1024, was, 1024, was.size() - 1024) != 0;
}

std::vector<std::string> problemsOf(Table& t) {
    std::vector<std::string> problems;
    checkOpenTable(t, problems);
    return problems;
}

// A workstation that has the table open when another one of ours is killed
// inside a change completes the change, or drops it and checks its row, at
// its next move in the index: before any other opening of ours.
TEST(KilledChange, AWorkstationWithTheTableOpenTakesUpTheChangeAtItsNextMove) {
    ScratchDir dir;
    for (bool otherFirst : {false, true}) {
        SCOPED_TRACE(otherFirst ? "the other program wrote first" : "nobody wrote since");
        const std::string folder = baseFolder(dir, otherFirst ? "other" : "alone");
        const std::string table = folder + "/emp.dbf";
        // Killed with the row written and, alone, part of the pages in place;
        // where the other program writes next, before any page is in place.
        const long n =
            killPoint(folder, 7, "ZZZZ KILLED", [&](const std::string& f, const std::string& before) {
                return nameOf(f + "/emp.dbf", 7) == "ZZZZ KILLED" && pageInPlace(f, before) != otherFirst;
            });
        Table open;
        ASSERT_TRUE(open.open(table, {ShareMode::Shared, false}));
        ASSERT_TRUE(open.setOrder("NAME"));
        ASSERT_TRUE(open.goTop()); // its pages cached
        renameKilledAt(folder, 7, "ZZZZ KILLED", n);
        ASSERT_TRUE(fs::exists(journalOf(folder)));
        if (otherFirst) {
            const pid_t other = ::fork();
            if (other == 0) otherRun(table, 3, 0);
            ASSERT_EQ(waitFor(other), 0);
        }
        EXPECT_TRUE(open.seek(std::string("ZZZZ KILLED")));
        EXPECT_EQ(open.recNo(), 7);
        EXPECT_FALSE(fs::exists(journalOf(folder)));
        EXPECT_TRUE(open.reindexNeeded().empty());
        EXPECT_EQ(problemsOf(open), std::vector<std::string>{});
    }
}

// A journal of another moment of the index: kept from an earlier change that
// was completed and then undone by an ordinary change (its pages hold again
// what it found), or copied from a copy of the folder. Even a read-only check
// does not apply it: the index stays as its rows say.
TEST(KilledChange, AJournalOfAnotherMomentIsNotApplied) {
    ScratchDir dir;
    for (bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied from a copy of the folder" : "kept from an earlier change");
        const std::string folder = baseFolder(dir, copied ? "live" : "kept");
        const std::string table = folder + "/emp.dbf";
        const std::string source = copied ? baseFolder(dir, "copy") : folder;
        const std::string was = nameOf(table, 3);
        {
            // A round trip of the row first: its pages in this driver's encoding.
            Table t;
            ASSERT_TRUE(t.open(source + "/emp.dbf", {ShareMode::Shared, false}));
            for (const std::string& name : {std::string("ZZZZZ REPLAY"), was})
                ASSERT_TRUE(t.goTo(3) && t.rlock() && t.fieldPut("NAME", name) && t.commit());
        }
        renameKilledAt(source, 3, "ZZZZZ REPLAY",
                       killPoint(source, 3, "ZZZZZ REPLAY", [&](const std::string& f, auto&) {
                           return nameOf(f + "/emp.dbf", 3) == "ZZZZZ REPLAY" && fs::exists(journalOf(f)) &&
                                  fs::file_size(journalOf(f)) > 0;
                       }));
        const std::string journal = readFile(journalOf(source));
        if (!copied) {
            // The next opening completes the change; an ordinary change puts the row back.
            Table t;
            ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
            ASSERT_TRUE(t.goTo(3) && t.rlock() && t.fieldPut("NAME", was) && t.commit());
        }
        writeFile(journalOf(folder), journal);
        Table check;
        ASSERT_TRUE(check.open(table, {ShareMode::Shared, true}));
        EXPECT_EQ(problemsOf(check), std::vector<std::string>{});
        EXPECT_TRUE(check.reindexNeeded().empty());
        EXPECT_FALSE(fs::exists(journalOf(folder)));
    }
}

// A journal that cannot be used (an older build's, or ours cut short) beside
// a sound index whose SALARY tag holds numbers: the trees are read with the
// key types the table gives them, every row is checked, and nothing is
// named. Where a row waits for its keys (a writer of an older build wrote its
// row before its journal), the row is keyed again.
TEST(KilledChange, AnUnusableJournalBesideASoundIndexNamesNothing) {
    ScratchDir dir;
    struct Case {
        std::string what;
        bool rowWritten; // the killed change's row is in the table
        bool cut;        // its journal cut short (else replaced by an older build's)
    } cases[] = {{"ours, cut short before its row", false, true},
                 {"an older build's, its row waiting for its keys", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = baseFolder(dir, c.rowWritten ? "waiting" : "cut");
        const std::string table = folder + "/emp.dbf";
        renameKilledAt(folder, 11, "ZZZZ TORN",
                       killPoint(folder, 11, "ZZZZ TORN", [&](const std::string& f, auto&) {
                           return fs::exists(journalOf(f)) && fs::file_size(journalOf(f)) > 0 &&
                                  (nameOf(f + "/emp.dbf", 11) == "ZZZZ TORN") == c.rowWritten;
                       }));
        const std::string whole = readFile(journalOf(folder));
        const std::string journal =
            c.cut ? whole.substr(0, whole.size() / 2) : "TPJ1 a journal of an older build";
        writeFile(journalOf(folder), journal);
        Table check;
        ASSERT_TRUE(check.open(table, {ShareMode::Shared, true}));
        EXPECT_EQ(problemsOf(check), std::vector<std::string>{});
        EXPECT_TRUE(check.reindexNeeded().empty()) << check.reindexNeeded();
        Table writer;
        ASSERT_TRUE(writer.open(table, {ShareMode::Shared, false}));
        ASSERT_TRUE(writer.goTo(12) && writer.rlock() && writer.fieldPut("SALARY", 12.5));
        EXPECT_TRUE(writer.commit()) << writer.errorText();
    }
}

// The row of a dropped journal is locked by another program: its keys are
// not put right under that program's hands, and the index is named instead.
TEST(KilledChange, AWrongRowThatAnotherProgramHoldsHasTheIndexNamed) {
    ScratchDir dir;
    const std::string folder = baseFolder(dir, "held");
    const std::string table = folder + "/emp.dbf";
    renameKilledAt(folder, 7, "ZZZZ HELD",
                   killPoint(folder, 7, "ZZZZ HELD", [&](const std::string& f, const std::string& before) {
                       return nameOf(f + "/emp.dbf", 7) == "ZZZZ HELD" && !pageInPlace(f, before);
                   }));
    const pid_t other = ::fork();
    if (other == 0) otherRun(table, 3, 0);
    ASSERT_EQ(waitFor(other), 0);
    File holder;
    ASSERT_TRUE(holder.open(table, OpenMode::ReadWrite));
    ASSERT_TRUE(holder.lock(0x7FFFFFFEull - 7, 1, true)); // row 7's lock, as another program takes it
    Table t;
    ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
    EXPECT_FALSE(t.reindexNeeded().empty());
    EXPECT_TRUE(fs::exists(Cdx::reindexMarkerPathOf(folder + "/emp.cdx")));
}

} // namespace
