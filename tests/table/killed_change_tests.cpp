// A writer of ours killed at each write of a run of row changes whose index
// changes split, merge and give back pages; before any program of ours opens
// the table again, another DBFCDX program (our writer acting as one: it knows
// no journal and no re-index marker) writes on whatever it finds. Every state
// left must be one that program can walk (no loop in a leaf chain), and our
// next opening must leave every tag's keys matching their rows, or the index
// named for the re-index and taking no write.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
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
        if (!t.unlock()) ::_exit(6);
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

// Row `recno`'s NAME written into the table file alone, as the other program
// writes a row before its keys. False when the file refused it.
bool writeNameInRow(Table& t, const std::string& table, long recno, const std::string& name) {
    RawRows raw(table);
    return raw.put(recno, tp::padRight(name, 30),
                   static_cast<size_t>(t.fieldInfo(t.fieldPos("NAME"))->offset));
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
        // It writes the row before its keys: where its keys cannot go in (a
        // tree half changed), it stops with the row written.
        if (!writeNameInRow(t, table, t.recNo(), name)) ::_exit(7);
        t.fieldPut("NAME", name);
        t.fieldPut("DEPT", std::string(depts[rng() % 4]));
        t.fieldPut("RETURNDATE", Date::fromYmd(2000, 1, 1) + static_cast<int>(rng() % 9000));
        t.fieldPut("SALARY", static_cast<double>(rng() % 100000) / 100);
        if (!t.commit()) ::_exit(5);
        if (!t.unlock()) ::_exit(6);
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
    const size_t at = RowLayout::of(b).rowAt(recno) + 1;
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
    ASSERT_TRUE(holder.lock(rowLockOffset(7), 1, true)); // row 7's lock, as another program takes it
    Table t;
    ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
    EXPECT_FALSE(t.reindexNeeded().empty());
    EXPECT_TRUE(fs::exists(Cdx::reindexMarkerPathOf(folder + "/emp.cdx")));
}

// The rows are checked with no lock of the index held: another workstation
// takes the index's write lock and writes a row meanwhile, and no claim of
// the check is left behind. Where the journal shows that its writer had
// written nothing yet (the row not written, no page in place, the index
// as the journal found it), no row is checked at all.
TEST(KilledChange, TheRowCheckHoldsNoLockAndRunsOnlyWhereSomethingMayHaveBeenWritten) {
    ScratchDir dir;
    struct Case {
        const char* what;
        bool emptyJournal; // else ours, whole, killed before its row
        bool checked;
    } cases[] = {{"an empty journal (an older build's, or none of ours)", true, true},
                 {"ours, killed before it wrote its row", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = baseFolder(dir, c.emptyJournal ? "empty" : "before-row");
        const std::string table = folder + "/emp.dbf", index = folder + "/emp.cdx";
        const std::string was = nameOf(table, 11);
        if (c.emptyJournal) {
            writeFile(journalOf(folder), "");
        } else {
            renameKilledAt(
                folder, 11, "ZZZZ NOT YET",
                killPoint(folder, 11, "ZZZZ NOT YET", [&](const std::string& f, const std::string& b) {
                    return fs::exists(journalOf(f)) && nameOf(f + "/emp.dbf", 11) == was &&
                           !pageInPlace(f, b);
                }));
            ASSERT_TRUE(fs::exists(journalOf(folder)));
        }
        int checks = 0;
        bool lockFree = false, otherWrote = false;
        Cdx::setRowCheckHook([&] {
            ++checks;
            File other; // another workstation's write lock on the index
            ASSERT_TRUE(other.open(index, OpenMode::ReadWrite));
            lockFree = other.lock(0x7FFFFFFE, 1, true);
            if (lockFree) other.unlock(0x7FFFFFFE, 1);
            Table w;
            ASSERT_TRUE(w.open(table, {ShareMode::Shared, false}));
            otherWrote =
                w.goTo(12) && w.rlock() && w.fieldPut("NAME", std::string("WRITTEN MEANWHILE")) && w.commit();
        });
        {
            Table t;
            ASSERT_TRUE(t.open(table, {ShareMode::Shared, false})) << t.errorText();
            Cdx::setRowCheckHook({});
            EXPECT_TRUE(t.reindexNeeded().empty()) << t.reindexNeeded();
            EXPECT_EQ(problemsOf(t), std::vector<std::string>{});
        }
        Cdx::setRowCheckHook({});
        EXPECT_EQ(checks, c.checked ? 1 : 0);
        if (c.checked) {
            EXPECT_TRUE(lockFree) << "the index lock was held while the rows were checked";
            EXPECT_TRUE(otherWrote) << "another workstation's write waited for the check";
            EXPECT_EQ(nameOf(table, 12), "WRITTEN MEANWHILE");
        }
        EXPECT_EQ(nameOf(table, 11), was);
        EXPECT_FALSE(fs::exists(journalOf(folder)));
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().rfind(".tp-check.", 0), std::string::npos)
                << "a claim of the check was left: " << e.path();
    }
}

// Another program's row written into our half-done change: our writer was
// killed with part of its pages in place, and the other program wrote a row,
// then stopped on the half tree before that row's keys (its counter never
// moved, so the journal still fits). The next opening completes our change
// and finds that row's keys wrong, and keys it again.
TEST(KilledChange, ARowAnotherProgramWroteIntoTheHalfChangeIsKeyedAgain) {
    ScratchDir dir;
    const std::string stopped =
        std::string(TP_FIXTURES_DIR) + "/repro/table4/other-program-stopped-on-half-tree/";
    for (const bool fixture : {true, false}) {
        SCOPED_TRACE(fixture ? "the other program's files" : "a row written raw after our kill");
        std::string folder;
        long row = 327;
        if (fixture) {
            folder = dir.file("stopped");
            fs::create_directory(folder);
            for (const char* f : {"emp.dbf", "emp.cdx"}) {
                fs::copy_file(stopped + f, folder + "/" + f);
                fs::permissions(folder + "/" + f, fs::perms::owner_write, fs::perm_options::add);
            }
            fs::copy_file(stopped + "journal.bin", journalOf(folder));
        } else {
            folder = baseFolder(dir, "raw");
            renameKilledAt(folder, 7, "ZZZZ HALF",
                           killPoint(folder, 7, "ZZZZ HALF", [&](const std::string& f, const std::string& b) {
                               return fs::exists(journalOf(f)) && pageInPlace(f, b);
                           }));
            row = 40;
            // Raw, not through an opening of ours: that would take up the journal.
            RawRows raw(folder + "/emp.dbf");
            ASSERT_TRUE(raw.change(row, 1, 30, "AAAA WRITTEN WITHOUT KEYS"));
        }
        const std::string table = folder + "/emp.dbf";
        {
            Table check;
            ASSERT_TRUE(check.open(table, {ShareMode::Shared, true})) << check.errorText();
            EXPECT_EQ(problemsOf(check), std::vector<std::string>{});
            EXPECT_TRUE(check.reindexNeeded().empty()) << check.reindexNeeded();
        }
        Table writer;
        ASSERT_TRUE(writer.open(table, {ShareMode::Shared, false}));
        ASSERT_TRUE(writer.goTo(row) && writer.rlock() &&
                    writer.fieldPut("NAME", std::string("AFTER THE CHECK")));
        EXPECT_TRUE(writer.commit()) << writer.errorText();
        EXPECT_TRUE(writer.unlock()) << writer.errorText();
        EXPECT_EQ(problemsOf(writer), std::vector<std::string>{});
    }
}

// What stands at the journal's name and is no journal of ours (a symbolic
// link to a copy of a real one, a folder): it is not followed, it goes, and
// every row is checked, so that the row written under the real journal is
// keyed again. The journal in place itself completes the change.
TEST(KilledChange, SomethingElseAtTheJournalsNameHasEveryRowChecked) {
    ScratchDir dir;
    const std::string killed = std::string(TP_FIXTURES_DIR) + "/repro/table4/killed-before-its-pages/";
    enum class At { Journal, Link, Folder };
    for (const At at : {At::Journal, At::Link, At::Folder}) {
        SCOPED_TRACE(at == At::Journal ? "the journal"
                     : at == At::Link  ? "a link to a copy of it"
                                       : "a folder");
        const std::string folder = dir.file(at == At::Journal ? "journal"
                                            : at == At::Link  ? "link"
                                                              : "folder");
        fs::create_directory(folder);
        for (const char* f : {"emp.dbf", "emp.cdx"}) {
            fs::copy_file(killed + f, folder + "/" + f);
            fs::permissions(folder + "/" + f, fs::perms::owner_write, fs::perm_options::add);
        }
        const std::string elsewhere = dir.file("elsewhere-journal");
        fs::remove(elsewhere);
        fs::copy_file(killed + "journal.bin", elsewhere);
        switch (at) {
        case At::Journal:
            fs::copy_file(killed + "journal.bin", journalOf(folder));
            break;
        case At::Link:
            fs::create_symlink(elsewhere, journalOf(folder));
            break;
        case At::Folder:
            fs::create_directory(journalOf(folder));
            break;
        }
        const std::string table = folder + "/emp.dbf";
        {
            Table check;
            ASSERT_TRUE(check.open(table, {ShareMode::Shared, true})) << check.errorText();
            EXPECT_EQ(problemsOf(check), std::vector<std::string>{});
            EXPECT_TRUE(check.reindexNeeded().empty()) << check.reindexNeeded();
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(journalOf(folder))));
        EXPECT_EQ(readFile(elsewhere), readFile(killed + "journal.bin")) << "the link was followed";
        Table writer;
        ASSERT_TRUE(writer.open(table, {ShareMode::Shared, false}));
        ASSERT_TRUE(writer.goTo(9) && writer.rlock() && writer.fieldPut("NAME", std::string("AFTER")));
        EXPECT_TRUE(writer.commit()) << writer.errorText();
        EXPECT_TRUE(writer.unlock()) << writer.errorText();
        EXPECT_EQ(problemsOf(writer), std::vector<std::string>{});
    }
}

// Runs `work` in a process of its own, killed at its nth write (0: never);
// whether it ran to its end.
template <class Work> bool killedAt(long n, Work work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        tableSettings().hardCommit = false;
        if (n > 0) File::endProcessAtWrite(n);
        ::_exit(work() ? 0 : 5);
    }
    const int code = waitFor(pid);
    EXPECT_TRUE(code == 0 || (n > 0 && code == 137)) << code;
    return code == 0;
}

// The recovery's own writes and a tag's replacement in an exclusive index are
// changes like any other: a process killed at each of their writes leaves an
// index whose every tag's keys match their rows after our next opening, or
// one named for the re-index; never damage nobody is told of.
TEST(KilledChange, TheRowChecksKeyingAndATagsReplacementKilledAtAnyWriteEndSoundOrNamed) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> prepare;
        std::function<bool(const std::string& table)> work;
    };
    const Case cases[] = {
        {"the row check keys three rows again",
         [](const std::string& folder) {
             // Three rows' names changed in the table alone, and a journal none of ours.
             {
                 RawRows raw(folder + "/emp.dbf");
                 for (long r : {5L, 150L, 420L})
                     ASSERT_TRUE(raw.change(r, 1, 30, "AAAA KEYS WRONG " + std::to_string(r)));
             }
             writeFile(journalOf(folder), "");
         },
         [](const std::string& table) {
             Table t;
             return t.open(table, {ShareMode::Shared, false});
         }},
        {"the NAME tag built again in the exclusive index", [](const std::string&) {},
         [](const std::string& table) {
             Table t;
             return t.open(table, {ShareMode::Exclusive, false}) && t.createOrder("NAME", "Upper( NAME )");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string start = baseFolder(dir, "start");
        c.prepare(start);
        Tally tally{c.what};
        bool completed = false;
        long n = 1;
        for (; !completed; ++n) {
            ASSERT_LT(n, 2000);
            SCOPED_TRACE("killed at write " + std::to_string(n));
            const std::string killed = dir.file("k");
            fs::remove_all(killed);
            fs::copy(start, killed);
            completed = killedAt(n, [&] { return c.work(killed + "/emp.dbf"); });
            EXPECT_EQ(chainsWithALoop(readFile(killed + "/emp.cdx")), 0);
            judge(killed + "/emp.dbf", tally);
        }
        EXPECT_EQ(tally.unnamed, 0);
        EXPECT_GT(tally.sound, 0);
        std::cout << c.what << ": " << n - 1 << " kill points, sound " << tally.sound << ", named "
                  << tally.named << ", unnamed damage " << tally.unnamed << "\n";
        fs::remove_all(start);
    }
}

// Keys removed through the index alone (no table): merges that give pages
// back go out journalled, so a process killed at any of their writes leaves
// every tree whole after the next opening (which completes the journal).
TEST(KilledChange, KeysRemovedThroughTheIndexAloneKilledAtAnyWriteLeaveItWhole) {
    ScratchDir dir;
    const std::string start = dir.file("start.cdx");
    {
        Cdx c;
        c.create(start, true);
        KeyBatch keys(10);
        for (uint32_t r = 1; r <= 240; ++r)
            keys.add(tp::padRight("K" + std::to_string(100000 + r), 10), r);
        c.addTag({"K", "K", "", KeyType::Character, 10}, keys);
        c.close();
    }
    bool completed = false;
    for (long n = 1; !completed; ++n) {
        ASSERT_LT(n, 5000);
        SCOPED_TRACE("killed at write " + std::to_string(n));
        const std::string killed = dir.file("k.cdx");
        fs::remove(killed);
        fs::copy_file(start, killed);
        completed = killedAt(n, [&] {
            Cdx c;
            c.open(killed, true, false);
            c.setFlushOnUnlock(false);
            // Thirty keys a change, each change under one write lock.
            for (uint32_t r = 1; r <= 240; ++r) {
                if (r % 40 == 1) c.lockWrite();
                if (r % 4 != 0) c.removeKey(0, tp::padRight("K" + std::to_string(100000 + r), 10), r);
                if (r % 40 == 0) c.unlockWrite();
            }
            c.close();
            return true;
        });
        Cdx after;
        after.open(killed, true, false);
        EXPECT_EQ(after.verifyFile(), std::vector<std::string>{});
        EXPECT_EQ(after.verifyTag(0), std::vector<std::string>{});
        const uint64_t count = after.keyCount(0);
        EXPECT_TRUE(count >= 60 && count <= 240) << count;
        if (completed) {
            EXPECT_EQ(count, 60u);
            // The run gave pages back: the free list holds them.
            EXPECT_NE(le32(readFile(killed), 4), 0u);
        }
    }
}

} // namespace

// A slow row check while another program writes: the rows its updates
// changed while the tags were walked, and again while the entries of the rows
// found were gathered, are sound on a look made in one moment and are no
// findings, however many they are; the rows really wrong are still found and
// keyed again, and nothing is named.
TEST(KilledChange, RowsWrittenWhileTheRowsAreCheckedAreNoFindings) {
    ScratchDir dir;
    const std::string folder = baseFolder(dir, "busy");
    const std::string table = folder + "/emp.dbf";
    const std::vector<long> wrongRows{5, 250, 480};
    {
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
        for (const long r : wrongRows)
            ASSERT_TRUE(writeNameInRow(t, table, r, "AAAA NO KEYS " + std::to_string(r)));
    }
    writeFile(journalOf(folder), ""); // every row is checked
    // More rows than the check keys again, each changed in a tag.
    const auto rewrite = [&](const std::string& prefix) {
        Cdx::actAsOtherProgram(true);
        {
            Table w;
            ASSERT_TRUE(w.open(table, {ShareMode::Shared, false})) << w.errorText();
            for (long r = 100; r < 200; ++r) {
                ASSERT_TRUE(w.goTo(r) && w.rlock() && w.fieldPut("NAME", prefix + std::to_string(r)));
                ASSERT_TRUE(w.commit()) << w.errorText();
                EXPECT_TRUE(w.unlock()) << w.errorText();
            }
        }
        Cdx::actAsOtherProgram(false);
    };
    int checks = 0, looks = 0;
    Cdx::setRowCheckHook([&] {
        ++checks;
        rewrite("OTHER FIRST ");
    });
    Cdx::setRowLookHook([&] {
        ++looks;
        rewrite("OTHER AGAIN ");
    });
    {
        Table t;
        const bool opened = t.open(table, {ShareMode::Shared, false});
        Cdx::setRowCheckHook({});
        Cdx::setRowLookHook({});
        ASSERT_TRUE(opened) << t.errorText();
        EXPECT_TRUE(t.reindexNeeded().empty()) << t.reindexNeeded();
        EXPECT_EQ(problemsOf(t), std::vector<std::string>{});
    }
    Cdx::setRowCheckHook({});
    Cdx::setRowLookHook({});
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(looks, 1);
    EXPECT_FALSE(fs::exists(Cdx::reindexMarkerPathOf(folder + "/emp.cdx")));
    EXPECT_EQ(nameOf(table, 150), "OTHER AGAIN 150");
    EXPECT_EQ(nameOf(table, 250), "AAAA NO KEYS 250");
}

// The claim of a row check is named after the process and a serial; what
// stands at such a name (a claim a killed process of the same id left, a
// folder, a link, a FIFO) is passed over for another name, never followed,
// and the killed process's claim is taken up by the check that runs.
TEST(KilledChange, WhateverStandsAtAClaimsNameIsPassedOver) {
    ScratchDir dir;
    const std::string folder = baseFolder(dir, "claims");
    const std::string table = folder + "/emp.dbf";
    {
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
        ASSERT_TRUE(writeNameInRow(t, table, 100, "AAAA NO KEYS"));
    }
    writeFile(journalOf(folder), "");
    const std::string claim = folder + "/.tp-check.emp.cdx." + std::to_string(::getpid()) + "-";
    writeFile(claim + "7", "Checking the rows of emp.cdx: a change left half done could not be completed\n");
    fs::create_directory(claim + "8");
    writeFile(folder + "/elsewhere", "not a claim");
    fs::create_symlink(folder + "/elsewhere", claim + "9");
    ASSERT_EQ(::mkfifo((claim + "10").c_str(), 0644), 0);
    Cdx::setClaimSerial(7);
    {
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Shared, false})) << t.errorText();
        EXPECT_TRUE(t.reindexNeeded().empty()) << t.reindexNeeded();
        EXPECT_EQ(problemsOf(t), std::vector<std::string>{});
    }
    EXPECT_FALSE(fs::exists(claim + "7"));
    EXPECT_TRUE(fs::is_directory(claim + "8"));
    EXPECT_TRUE(fs::is_symlink(claim + "9"));
    EXPECT_EQ(readFile(folder + "/elsewhere"), "not a claim");
    EXPECT_TRUE(fs::is_fifo(claim + "10"));
    EXPECT_FALSE(fs::exists(claim + "11")) << "the check's own claim was left";
    EXPECT_FALSE(fs::exists(journalOf(folder)));
}

// After a journal that cannot be used, the trees are checked under the index
// write lock, which every writer waits for. Where every read is a call to a
// file server, the index is read in a few large calls, not one call a page.
TEST(KilledChange, TheTreeCheckUnderTheWriteLockReadsTheIndexInFewCalls) {
    ScratchDir dir;
    const std::string folder = baseFolder(dir, "remote");
    const std::string table = folder + "/emp.dbf", index = folder + "/emp.cdx";
    tableSettings().hardCommit = false;
    {
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
        for (int i = 0; i < 2500; ++i) {
            ASSERT_TRUE(t.append() && t.fieldPut("NAME", "GROWN " + std::to_string(i * 7919 % 2500)) &&
                        t.fieldPut("NAME_ID", "G" + std::to_string(i)) && t.commit())
                << t.errorText();
            EXPECT_TRUE(t.unlock()) << t.errorText();
        }
    }
    tableSettings().hardCommit = true;
    ASSERT_GT(fs::file_size(index), 512u * 300);
    writeFile(journalOf(folder), "");
    WriteLockProbe probe(index);
    Table t;
    const bool opened = t.open(table, {ShareMode::Shared, false});
    probe.stop();
    const long underWriteLock = probe.underWriteLock, calls = probe.calls;
    ASSERT_TRUE(opened) << t.errorText();
    EXPECT_TRUE(t.reindexNeeded().empty()) << t.reindexNeeded();
    EXPECT_GT(underWriteLock, 0) << "the probe never saw the write lock";
    EXPECT_LT(underWriteLock, 40) << "of " << calls << " calls";
}

// An account that may write the table and its index but neither create nor
// remove files in the folder completes a journal it cannot remove: its
// openings go on reading (and writing) after it, and an account that may
// write the folder finds nothing left to do.
TEST(KilledChange, AJournalCompletedWhereItCannotBeRemovedStopsNoLaterOpening) {
    if (::geteuid() != 0) GTEST_SKIP() << "opening as another account needs root";
    ScratchDir dir;
    const std::string folder = baseFolder(dir, "nocreate");
    const std::string table = folder + "/emp.dbf";
    renameKilledAt(
        folder, 9, "ZZZZ COMPLETED",
        killPoint(folder, 9, "ZZZZ COMPLETED", [&](const std::string& f, const std::string& before) {
            return fs::exists(journalOf(f)) && nameOf(f + "/emp.dbf", 9) == "ZZZZ COMPLETED" &&
                   !pageInPlace(f, before);
        }));
    for (const std::string& f : {table, folder + "/emp.cdx", journalOf(folder)})
        fs::permissions(f, fs::perms(0666));
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(folder, fs::perms(0555));
    const auto asAnotherAccount = [&](bool readOnly) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            Table t;
            if (!t.open(table, {ShareMode::Shared, readOnly})) {
                std::cerr << t.errorText() << "\n";
                ::_exit(3);
            }
            ::_exit(t.goTo(9) && tp::trimRight(t.getString("NAME")) == "ZZZZ COMPLETED" ? 0 : 4);
        }
        return waitFor(pid);
    };
    EXPECT_EQ(asAnotherAccount(true), 0) << "the opening that completes the journal";
    EXPECT_TRUE(fs::exists(journalOf(folder)));
    EXPECT_EQ(asAnotherAccount(true), 0) << "the next opening";
    EXPECT_EQ(asAnotherAccount(false), 0) << "an opening that may write";
    fs::permissions(folder, fs::perms(0755));
    int checks = 0;
    Cdx::setRowCheckHook([&] { ++checks; });
    Table t;
    const bool opened = t.open(table, {ShareMode::Shared, false});
    Cdx::setRowCheckHook({});
    ASSERT_TRUE(opened) << t.errorText();
    EXPECT_EQ(checks, 0) << "the completed journal was taken for one that no longer fits";
    EXPECT_TRUE(t.reindexNeeded().empty()) << t.reindexNeeded();
    EXPECT_EQ(problemsOf(t), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(journalOf(folder)));
}
