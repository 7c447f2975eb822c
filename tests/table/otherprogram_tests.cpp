// Our driver beside another DBFCDX program, which knows the file formats and
// the lock scheme and nothing else of ours: the index journal, a pack cut
// short, the row count, a full disk. The other program's writes are made here
// as raw writes of the bytes it writes (or by our own writer acting as it:
// Cdx::actAsOtherProgram), the kills and full disks by the file layer's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

const std::string& kCases = kTable2Cases;

void copyCase(const std::string& name, const std::string& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(kCases + name)) {
        const auto dest = fs::path(to) / e.path().filename();
        fs::copy_file(e.path(), dest, fs::copy_options::overwrite_existing);
        fs::permissions(dest, fs::perms::owner_write, fs::perm_options::add);
    }
}

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
void putLe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Writes into `index`, page by page in place, every page where `after` differs
// from it: an exclusive change of another program (which leaves the file head,
// and so the change counter, as it was).
void writeChangedPages(const std::string& index, const std::string& after) {
    std::string now = readFile(index);
    const std::string want = readFile(after);
    for (size_t off = 0; off < want.size(); off += 512) {
        ASSERT_TRUE(off >= 12 || now.compare(off, 512, want, off, 512) == 0) << "the file head changes";
        if (off + 512 > now.size()) now.resize(off + 512);
        now.replace(off, 512, want, off, 512);
    }
    writeFile(index, now);
}

// Another program's shared write: its last step moves the change counter (BE32 at 8).
void moveCounter(const std::string& index) {
    std::string b = readFile(index);
    const uint32_t c = (static_cast<uint32_t>(static_cast<uint8_t>(b[8])) << 24) |
                       (static_cast<uint8_t>(b[9]) << 16) | (static_cast<uint8_t>(b[10]) << 8) |
                       static_cast<uint8_t>(b[11]);
    for (int i = 0; i < 4; ++i)
        b[8 + static_cast<size_t>(i)] = static_cast<char>((c + 1) >> (24 - 8 * i));
    writeFile(index, b);
}

// Another program's append to a table it opened without an index (the base
// table's layout): the row (NAME given, NAME_ID 9999) at header length + count
// x row length, 0x1A after it, the count; with `clearFlag` the index flag too.
void otherAppend(const std::string& table, const std::string& name, bool clearFlag) {
    std::string b = readFile(table);
    const uint32_t count = le32(b, 4);
    const RowLayout rows = RowLayout::of(b);
    std::string row(rows.rowLength, ' ');
    row.replace(1, 30, tp::padRight(name, 30));
    row.replace(31, 4, "9999");
    b.resize(rows.rowAt(static_cast<long>(count) + 1));
    b += row + '\x1A';
    putLe32(b, 4, count + 1);
    if (clearFlag) b[28] = 0;
    writeFile(table, b);
}

struct Checked {
    long rows = 0, live = 0;
    int tags = 0;
    bool named = false; // the index is named for the re-index
    std::vector<std::string> problems;
    bool has(const std::string& text) const {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const std::string& p) { return p.find(text) != std::string::npos; });
    }
    std::string all() const {
        std::string s;
        for (const auto& p : problems)
            s += p + "\n";
        return s;
    }
};

// What `check` (a read-only opening) finds.
Checked checkTable(const std::string& path) {
    Checked c;
    Table t;
    if (!t.open(path, {ShareMode::Shared, true})) {
        c.problems.push_back("cannot open: " + t.errorText());
        return c;
    }
    c.rows = t.lastRec();
    for (long r = 1; r <= c.rows; ++r)
        if (t.goTo(r) && !t.deleted()) ++c.live;
    c.tags = t.orderCount();
    c.named = !t.reindexNeeded().empty();
    checkOpenTable(t, c.problems);
    return c;
}

std::vector<std::string> tpFiles(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".tp-", 0) == 0) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool nameHeld(const std::string& table, const std::string& name) {
    Table t;
    if (!t.open(table, {ShareMode::Shared, true})) return false;
    for (long r = 1; r <= t.lastRec(); ++r)
        if (t.goTo(r) && tp::trimRight(t.getString("NAME")) == name) return true;
    return false;
}

class OtherProgramTest : public FolderTest {
protected:
    void TearDown() override {
        Cdx::actAsOtherProgram(false);
        FolderTest::TearDown();
    }
};

// A whole journal of a killed writer, then another program's exclusive change
// of the index (it rebuilt one tag and added one, reusing pages the journal
// names, and left the counter as it was): our opening keeps that change.
TEST_F(OtherProgramTest, AStaleJournalIsNotWrittenOverAnExclusiveChange) {
    copyCase("01-stale-journal-over-exclusive-change", dir_.path());
    fs::rename(dir_.file("journal.bin"), dir_.file(".tp-journal.EMP.CDX"));
    writeChangedPages(dir_.file("EMP.CDX"), dir_.file("EMP-after-other.CDX"));
    const Checked c = checkTable(dir_.file("EMP.DBF"));
    EXPECT_TRUE(c.problems.empty()) << c.all();
    EXPECT_EQ(c.tags, 7);
    EXPECT_FALSE(fs::exists(dir_.file(".tp-journal.EMP.CDX")));
    EXPECT_EQ(readFile(dir_.file("EMP.CDX")), readFile(dir_.file("EMP-after-other.CDX")));
}

// The same with a journal of this driver: a writer killed after its change was
// wholly in place, then another program changes the tree exclusively (our own
// writer acting as it: no journal, no counter move in exclusive use).
TEST_F(OtherProgramTest, AJournalIsAppliedOnlyToTheFileItWasWrittenFor) {
    copyCase("base", dir_.path());
    const std::string index = dir_.file("emp.cdx");
    // Ends at the removal of its journal: every page of the change is in place.
    long writes = 1;
    for (;; ++writes) {
        fs::copy_file(kCases + "base/emp.cdx", index, fs::copy_options::overwrite_existing);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Cdx c;
            c.open(index, true);
            File::endProcessAtWrite(writes);
            {
                Cdx::WriteLock lock(c);
                for (uint32_t r = 0; r < 60; ++r)
                    c.insertKey(0, tp::padRight("AAA" + std::to_string(1000 + r), 30), 600 + r);
            }
            ::_exit(0);
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st));
        ASSERT_EQ(WEXITSTATUS(st), 137) << "the change ended without its journal being removed";
        if (fs::exists(dir_.file(".tp-journal.emp.cdx")) &&
            readFile(dir_.file(".tp-journal.emp.cdx")).size() > 0) {
            // Is every page in place? Then the next write was the journal's removal.
            Cdx probe;
            Cdx::actAsOtherProgram(true);
            probe.open(index, false, true);
            Cdx::actAsOtherProgram(false);
            if (probe.keyCount(0) == 500 + 60) break;
        }
        ASSERT_LT(writes, 200);
    }
    {
        Cdx::actAsOtherProgram(true);
        Cdx other;
        other.open(index, false);
        for (uint32_t r = 0; r < 80; ++r)
            other.removeKey(0, tp::padRight("AAA" + std::to_string(1000 + r % 60), 30), 600 + r % 60);
        for (uint32_t r = 0; r < 40; ++r)
            other.insertKey(0, tp::padRight("ZZZ" + std::to_string(r), 30), 700 + r);
        other.close();
        Cdx::actAsOtherProgram(false);
    }
    const std::string afterOther = readFile(index);
    Cdx ours;
    ours.open(index, true);
    EXPECT_FALSE(fs::exists(dir_.file(".tp-journal.emp.cdx")));
    EXPECT_EQ(ours.verifyTag(0), std::vector<std::string>{});
    EXPECT_EQ(ours.verifyFile(), std::vector<std::string>{});
    EXPECT_EQ(ours.keyCount(0), 500u + 40u);
    EXPECT_TRUE(ours.reindexNeeded().empty());
    EXPECT_EQ(readFile(index), afterOther);
}

// A pack killed at each of its writes (the folder renames included); then
// another program appends a row to the table while it has no index beside it
// (keeping the table's index flag, or clearing it). Our next opening finishes
// the pack only over the table the pack read: no row of the other program is
// lost, no work file stays, and a table whose pack cannot be finished keeps its
// rows and has its index named for the re-index.
TEST_F(OtherProgramTest, AKilledPackIsFinishedOnlyOverTheTableItRead) {
    int afterIndexRemoved = 0;
    bool completed = false;
    for (long n = 1; !completed; ++n) {
        ASSERT_LT(n, 400);
        SCOPED_TRACE(n);
        const std::string killed = dir_.file("k" + std::to_string(n));
        copyCase("base", killed);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Table t;
            if (!t.open(killed + "/emp.dbf", {ShareMode::Exclusive, false})) ::_exit(3);
            File::endProcessAtWrite(n);
            ::_exit(t.pack() ? 0 : 4);
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st));
        completed = WEXITSTATUS(st) == 0;
        if (!completed) {
            ASSERT_EQ(WEXITSTATUS(st), 137);
        }
        const bool indexGone = !fs::exists(killed + "/emp.cdx");
        if (!indexGone) {
            // Before the old index went (or after the pack): the old files or the new.
            const Checked c = checkTable(killed + "/emp.dbf");
            EXPECT_TRUE(c.problems.empty()) << c.all();
            EXPECT_TRUE(c.rows == 500 || c.rows == 460) << c.rows;
            EXPECT_TRUE(tpFiles(killed).empty());
            fs::remove_all(killed);
            continue;
        }
        ++afterIndexRemoved;
        // Nobody else came: the pack is finished.
        const std::string alone = killed + "-alone";
        fs::copy(killed, alone);
        const Checked finished = checkTable(alone + "/emp.dbf");
        EXPECT_TRUE(finished.problems.empty()) << finished.all();
        EXPECT_EQ(finished.rows, 460);
        EXPECT_EQ(finished.tags, 6);
        EXPECT_TRUE(tpFiles(alone).empty());
        // Another program appended first: its row stays, the index is named.
        for (bool clearFlag : {false, true}) {
            SCOPED_TRACE(clearFlag ? "flag cleared" : "flag kept");
            const std::string folder = killed + (clearFlag ? "-b" : "-a");
            fs::copy(killed, folder);
            otherAppend(folder + "/emp.dbf", "Other, Program", clearFlag);
            const long rowsBefore = static_cast<long>(le32(readFile(folder + "/emp.dbf"), 4));
            const Checked c = checkTable(folder + "/emp.dbf");
            EXPECT_EQ(c.rows, rowsBefore);
            EXPECT_TRUE(nameHeld(folder + "/emp.dbf", "Other, Program"));
            EXPECT_TRUE(c.named);
            EXPECT_TRUE(c.has("needs the re-index")) << c.all();
            EXPECT_EQ(tpFiles(folder), std::vector<std::string>{".tp-reindex.emp.cdx"});
            // The re-index (here an index build of the table to itself) takes the name away.
            Table t;
            ASSERT_TRUE(t.open(folder + "/emp.dbf", {ShareMode::Exclusive, false}));
            ASSERT_TRUE(t.createOrders({{"NAME", "Upper( NAME )", ""}, {"NAME_ID", "NAME_ID", ""}}));
            EXPECT_TRUE(t.close()) << t.errorText();
            const Checked rebuilt = checkTable(folder + "/emp.dbf");
            EXPECT_FALSE(rebuilt.named);
            EXPECT_TRUE(rebuilt.problems.empty()) << rebuilt.all();
            EXPECT_TRUE(tpFiles(folder).empty());
        }
        fs::remove_all(killed);
    }
    // Both the kills before the table's rename and after it were met.
    EXPECT_GE(afterIndexRemoved, 2);
}

// Writes fail from the Nth on, as on a full disk, while a row is appended to a
// table with six tags: the append is whole (row and keys) or not there at all
// (or, where its keys may be partly in, its row is marked deleted and the index
// named for the re-index); never a live row without its keys.
TEST_F(OtherProgramTest, AnAppendOnAFullDiskIsWholeOrLeavesNoRow) {
    bool succeeded = false;
    int failures = 0;
    for (long n = 1; !succeeded; ++n) {
        ASSERT_LT(n, 100);
        SCOPED_TRACE(n);
        const std::string folder = dir_.file("f" + std::to_string(n));
        copyCase("base", folder);
        {
            Table t;
            ASSERT_TRUE(t.open(folder + "/emp.dbf", {ShareMode::Shared, false}));
            File::failWritesAfter(n);
            bool good = t.append();
            good = good && t.fieldPut("NAME", std::string("Full, Disk")) &&
                   t.fieldPut("NAME_ID", std::string("7777"));
            good = good && t.commit();
            File::failWritesAfter(0);
            succeeded = good;
            if (!good) ++failures;
            EXPECT_TRUE(t.close()) << t.errorText();
        }
        Checked c = checkTable(folder + "/emp.dbf");
        // Here every write from the Nth on fails, the header's in-place ones
        // too (which a full disk lets through): a header may still count the
        // row taken back. The count of rows is the file's.
        const std::string oneAhead = "header: record count 501, the file holds 500 rows";
        if (!succeeded)
            c.problems.erase(std::remove(c.problems.begin(), c.problems.end(), oneAhead), c.problems.end());
        if (succeeded) {
            EXPECT_EQ(c.rows, 501);
            EXPECT_TRUE(nameHeld(folder + "/emp.dbf", "Full, Disk"));
        }
        if (c.named) {
            // Named for the re-index: the failed row is deleted, or (where no
            // write at all reached the disk any more) it has all its keys.
            EXPECT_TRUE(c.live == 460 || !c.has("row 501 is missing")) << c.all();
        } else {
            // Sound: the row is not there, or it is there with every key (a
            // marker the full disk left empty names no index that can be
            // told, and the next opening found the index sound).
            EXPECT_TRUE(c.problems.empty()) << c.all();
            EXPECT_TRUE(c.rows == 500 || succeeded || nameHeld(folder + "/emp.dbf", "Full, Disk")) << c.rows;
        }
        fs::remove_all(folder);
    }
    EXPECT_GT(failures, 3);
}

// A table whose file ends part-way into its last row, whose keys the index
// still holds (another program's write cut short): the cut row is no row,
// check calls nothing wrong, and an append takes its number, its place in
// the file and none of its old entries.
TEST_F(OtherProgramTest, AnAppendTakesThePlaceOfARowCutShortWithoutItsOldEntries) {
    for (ShareMode mode : {ShareMode::Shared, ShareMode::Exclusive}) {
        SCOPED_TRACE(mode == ShareMode::Shared ? "shared" : "exclusive");
        const std::string folder = dir_.file(mode == ShareMode::Shared ? "s" : "x");
        copyCase("base", folder);
        const std::string table = folder + "/emp.dbf";
        const auto wholeSize = fs::file_size(table); // 500 rows
        fs::resize_file(table, wholeSize - 1);
        // What check finds is the header and the index that still count the row, not the cut row.
        Checked c = checkTable(table);
        EXPECT_EQ(c.rows, 499);
        EXPECT_TRUE(c.has("header: record count 500, the file holds 499 rows")) << c.all();
        EXPECT_TRUE(c.has("tag NAME: entry for row 500, which does not exist")) << c.all();
        EXPECT_FALSE(c.has("cut short")) << c.all();
        {
            Table t;
            ASSERT_TRUE(t.open(table, {ShareMode::Shared, true}));
            EXPECT_EQ(tableEndNote(t), "the file ends 85 bytes into row 500 (a row cut short: not a row; the "
                                       "next append writes over it)");
        }
        {
            Table t;
            ASSERT_TRUE(t.open(table, {mode, false}));
            ASSERT_TRUE(t.append()) << t.errorText();
            EXPECT_EQ(t.recNo(), 500);
            ASSERT_TRUE(t.fieldPut("NAME", std::string("Cut, Row")));
            ASSERT_TRUE(t.fieldPut("NAME_ID", std::string("8888")));
            ASSERT_TRUE(t.commit()) << t.errorText();
        }
        c = checkTable(table);
        EXPECT_EQ(c.rows, 500);
        EXPECT_TRUE(c.problems.empty()) << c.all();
        EXPECT_TRUE(nameHeld(table, "Cut, Row"));
        // The row lies where the other drivers count it, whole.
        EXPECT_EQ(fs::file_size(table), wholeSize + (mode == ShareMode::Exclusive ? 1 : 0));
    }
}

// An append after a row cut short finds the entries past the last whole row without the index
// write lock, in few calls: on a file server (every read a call; at 0.2 ms a call, 1 s is 5,000
// calls) the walk of every tag page by page held the lock every writer waits for for seconds.
TEST_F(OtherProgramTest, AnAppendAfterACutRowHoldsTheWriteLockForFewCalls) {
    copyCase("base", dir_.path());
    const std::string table = dir_.file("emp.dbf"), index = dir_.file("emp.cdx");
    tableSettings().hardCommit = false;
    {
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
        for (int i = 0; i < 2000; ++i) {
            ASSERT_TRUE(t.append() && t.fieldPut("NAME", "GROWN " + std::to_string(i * 7919 % 2000)) &&
                        t.fieldPut("NAME_ID", std::to_string(1000 + i)) && t.commit())
                << t.errorText();
            EXPECT_TRUE(t.unlock()) << t.errorText();
        }
    }
    tableSettings().hardCommit = true;
    fs::resize_file(table, fs::file_size(table) - 1); // the last row, 2500, cut short
    WriteLockProbe probe(index);
    Table t;
    const bool appended = t.open(table, {ShareMode::Shared, false}) && t.append() &&
                          t.fieldPut("NAME", std::string("Cut, Row")) && t.commit();
    probe.stop();
    const long underWriteLock = probe.underWriteLock, calls = probe.calls;
    ASSERT_TRUE(appended) << t.errorText();
    EXPECT_EQ(t.recNo(), 2500);
    EXPECT_GT(underWriteLock, 0) << "the probe never saw the write lock";
    // The row's own change and the removal of its old entries: a descent of each tag, some
    // tens of calls whatever the size of the table.
    EXPECT_LT(underWriteLock, 100) << "of " << calls << " calls";
    EXPECT_LT(calls, 200);
    EXPECT_TRUE(t.close()) << t.errorText();
    const Checked c = checkTable(table);
    EXPECT_TRUE(c.problems.empty()) << c.all();
}

// A writer killed in the middle of a journalled change (the old driver's
// journal, half its pages in place); another program writes first and moves
// the counter. Our opening cannot complete that journal: the index is named
// for the re-index, and from then on no write of ours goes into it.
TEST_F(OtherProgramTest, AnIndexAnotherProgramWroteIntoHalfAChangeIsNamedAndTakesNoWrite) {
    copyCase("09-other-program-writes-before-journal-completed", dir_.path());
    fs::rename(dir_.file("journal.bin"), dir_.file(".tp-journal.emp.cdx"));
    moveCounter(dir_.file("emp.cdx"));
    std::vector<std::string> told;
    setReindexNoticeHandler([&](const std::string& text) { told.push_back(text); });
    const Checked c = checkTable(dir_.file("emp.dbf"));
    EXPECT_TRUE(c.named);
    EXPECT_TRUE(c.has("The index emp.cdx is damaged and needs the re-index")) << c.all();
    EXPECT_FALSE(fs::exists(dir_.file(".tp-journal.emp.cdx")));
    EXPECT_TRUE(fs::exists(dir_.file(".tp-reindex.emp.cdx")));
    const std::string index = readFile(dir_.file("emp.cdx"));
    const long rows = c.rows;
    int status = 0;
    const std::string out = runCommand(dbftoolPath() + " stress " + dir_.file("emp.dbf") +
                                           " --updates 50 --appends 20 --seed 4 2>&1",
                                       &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("needs the re-index"), std::string::npos) << out;
    EXPECT_EQ(readFile(dir_.file("emp.cdx")), index);
    EXPECT_EQ(checkTable(dir_.file("emp.dbf")).rows, rows);
    // Told once per program run, whatever the number of openings.
    EXPECT_EQ(told.size(), 1u);
    setReindexNoticeHandler({});
}

// A damaged tree our check sees (a child pointer of tag DEPTNAME leads to a
// sibling's child): a writer walking into it stops with an error that asks
// for the re-index, and makes the damage no worse.
TEST_F(OtherProgramTest, AWriterRefusesATreeItCanSeeIsDamaged) {
    copyCase("base", dir_.path());
    fs::copy_file(kCases + "08-writer-ignores-damage-check-sees/EMP.CDX", dir_.file("emp.cdx"),
                  fs::copy_options::overwrite_existing);
    const Checked before = checkTable(dir_.file("emp.dbf"));
    ASSERT_TRUE(before.has("page 0x4A00 reached twice")) << before.all();
    int status = 0;
    const std::string out =
        runCommand(dbftoolPath() + " stress " + dir_.file("emp.dbf") +
                       " --updates 20 --appends 5 --nosync --seed 20262510 --id 12345 2>&1",
                   &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("(the index needs the re-index)"), std::string::npos) << out;
    const Checked after = checkTable(dir_.file("emp.dbf"));
    const std::set<std::string> was(before.problems.begin(), before.problems.end());
    for (const std::string& p : after.problems)
        EXPECT_TRUE(was.count(p)) << "new damage: " << p;
}

// A folder, a FIFO or a link of the journal's name: no opening waits for it or
// grows the index, and a writer whose change needs a journal refuses the
// change and says why instead of going on without one.
TEST_F(OtherProgramTest, AJournalNameTakenByAFolderOrAFifoBlocksNothingAndIsNoSilentSwitch) {
    copyCase("base", dir_.path());
    const std::string journal = dir_.file(".tp-journal.emp.cdx");
    const std::string index = readFile(dir_.file("emp.cdx"));
    ASSERT_EQ(::mkfifo(journal.c_str(), 0666), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20); // a blocked opening ends the child, and fails the test
        Table t;
        ::_exit(t.open(dir_.file("emp.dbf"), {ShareMode::Shared, true}) ? 0 : 1);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st)) << "the opening waited on the FIFO";
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(readFile(dir_.file("emp.cdx")).size(), index.size());
    // A folder with something in it cannot be cleared away: the writer says so.
    fs::create_directories(journal + "/inside");
    Table t;
    ASSERT_TRUE(t.open(dir_.file("emp.dbf"), {ShareMode::Shared, false}));
    bool refused = false;
    for (int i = 0; i < 200 && !refused; ++i) {
        ASSERT_TRUE(t.append());
        t.fieldPut("NAME", std::string("A") + std::to_string(1000 + i));
        if (!t.commit()) {
            refused = true;
            EXPECT_NE(t.errorText().find("a folder of that name is in the way"), std::string::npos)
                << t.errorText();
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(t.close()) << t.errorText();
    EXPECT_TRUE(checkTable(dir_.file("emp.dbf")).problems.empty());
}

// Where the fields of the noted table lie in a row (after the deleted mark).
constexpr size_t kWhoAt = 1, kWhoWidth = 12, kNoteAt = 1 + 12 + 10, kNoteWidth = 20;

// 40 rows, WHO "row:N", NOTE "nK" on the odd rows and blank on the even ones,
// in a tag of every kind a row ahead of its keys shows in: a plain key (WHO),
// a condition (NOTED: the rows with a note) and a UNIQUE key (ONENOTE).
void createNotedTable(const std::string& name) {
    ASSERT_TRUE(Table::create(name, {{"WHO", 'C', 12, 0}, {"HITS", 'N', 10, 0}, {"NOTE", 'C', 20, 0}}));
    Table t;
    ASSERT_TRUE(t.open(name, {ShareMode::Exclusive, false}));
    for (int i = 1; i <= 40; ++i) {
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("WHO", "row:" + std::to_string(i)));
        ASSERT_TRUE(t.fieldPut("NOTE", i % 2 ? "n" + std::to_string(i % 4) : std::string()));
    }
    ASSERT_TRUE(t.createOrders(
        {{"WHO", "WHO", ""}, {"NOTED", "NOTE", "!EMPTY(NOTE)"}, {"ONENOTE", "NOTE", "", true}}));
    ASSERT_TRUE(t.close());
}

struct Findings {
    std::vector<std::string> problems, notes;
    std::set<long> reindex;
    // Whether every line of `lines` is about one of `rows`, and each of them has one.
    static bool about(const std::vector<std::string>& lines, const std::set<long>& rows) {
        std::set<long> met;
        for (const std::string& line : lines) {
            bool known = false;
            for (long r : rows)
                if (line.find("row " + std::to_string(r) + " ") != std::string::npos) {
                    met.insert(r);
                    known = true;
                }
            if (!known) return false;
        }
        return met == rows;
    }
    std::string all() const {
        std::string s;
        for (const auto& p : problems)
            s += "ERROR " + p + "\n";
        for (const auto& n : notes)
            s += "NOTE " + n + "\n";
        return s;
    }
};

// What `dbftool check` finds: a read-only opening of its own, waiting for a row another holds
// locked for `waitMs`.
Findings checkWithNotes(const std::string& path, long waitMs = kHeldRowWaitMs) {
    Findings f;
    Table t;
    if (!t.open(path, {ShareMode::Shared, true})) {
        f.problems.push_back("cannot open: " + t.errorText());
        return f;
    }
    checkOpenTable(t, f.problems, &f.reindex, &f.notes, waitMs);
    return f;
}

// The other program's updates of rows 1..30, one after the other, as it
// writes: under the row's lock, the row first and its keys after (our writer
// acting as it: no note, no journal), a moment between the two. Each moves the
// row's WHO, and its NOTE in and out of the NOTED condition and between the
// keys of the UNIQUE tag. Ends the process: 0 when every update went in.
[[noreturn]] void updateAsOtherProgram(const std::string& path, int updates) {
    Cdx::actAsOtherProgram(true);
    int failed = 0;
    {
        RawRows raw(path);
        Table t;
        if (!t.open(path, {ShareMode::Shared, false})) ::_exit(2);
        for (int n = 1; n <= updates && failed == 0; ++n) {
            const long r = 1 + (n * 7) % 30;
            const std::string who = "upd:" + std::to_string(n);
            const std::string note = n % 3 == 0 ? std::string() : "n" + std::to_string(n % 4);
            if (!t.goTo(r) || !t.rlock())
                failed = 3;
            else if (!raw.change(r, kWhoAt, kWhoWidth, who) || !raw.change(r, kNoteAt, kNoteWidth, note))
                failed = 4;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (failed == 0 && (!t.fieldPut("WHO", who) || !t.fieldPut("NOTE", note) || !t.commit()))
                failed = 5;
            if (!t.unlock()) failed = 6;
        }
        if (!t.close()) failed = 7;
    }
    ::_exit(failed);
}

// `dbftool check` run again and again while the other program updates rows
// beside it: a row it has written and whose keys are still to come is a
// change in flight, no finding. A row wrong with nobody in the middle of it
// (its name changed with no key, as a program killed between its row and its
// keys leaves it) is the one error of every round, and the one row for the
// re-index, while the writer runs and after.
TEST_F(OtherProgramTest, TheCheckBesideTheOtherProgramsUpdatesFindsOnlyTheRealWrongKey) {
    createNotedTable("work");
    const std::string path = dir_.file("work.dbf");
    {
        RawRows raw(path);
        ASSERT_TRUE(raw.change(40, kWhoAt, kWhoWidth, "broken"));
    }
    const pid_t pid = ::fork();
    if (pid == 0) updateAsOtherProgram(path, 300);
    ASSERT_GT(pid, 0);
    int rounds = 0, status = 0;
    for (bool running = true; running; ++rounds) {
        running = ::waitpid(pid, &status, WNOHANG) == 0;
        const Findings f = checkWithNotes(path);
        EXPECT_TRUE(Findings::about(f.problems, {40})) << "round " << rounds << ":\n" << f.all();
        EXPECT_EQ(f.reindex, std::set<long>{40}) << "round " << rounds << ":\n" << f.all();
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(rounds, 2);
    const Findings after = checkWithNotes(path);
    EXPECT_TRUE(Findings::about(after.problems, {40})) << after.all();
    EXPECT_TRUE(after.notes.empty()) << after.all();
}

// Rows the other program holds locked with their row written and their keys
// not (yet) in, in each form that leaves: an old key in a plain tag (2); a
// row whose note went away, so that it has an entry out of its condition and
// an old key in the UNIQUE tag (3); a row that got a note, missing where the
// condition now holds (4); a row whose keys are half in, the old entry and the
// new both there (6). A writer's keys follow its row within moments: held
// all the check's wait with nothing of them changing, each is damage, as is
// a wrong row nobody holds (8), and each is a row for the re-index. One that
// is still changing when the wait ends (its writer at work on it) could not
// be checked: a note, no error, no row for the re-index (and, for a caller
// that keeps no notes, a problem all the same). Let go as they stand, each is
// an error; let go once its writer has put it right (here: its old bytes
// back), a row is no finding at all.
TEST_F(OtherProgramTest, AWrongRowTheOtherProgramHoldsIsDamageUnlessItIsStillChanging) {
    createNotedTable("work");
    const std::string path = dir_.file("work.dbf");
    RawRows other(path);
    const std::string row2 = other.row(2);
    for (long r : {2L, 3L, 4L, 6L})
        ASSERT_TRUE(other.hold(r));
    ASSERT_TRUE(other.change(2, kWhoAt, kWhoWidth, "moved:2"));
    ASSERT_TRUE(other.change(3, kNoteAt, kNoteWidth, ""));
    ASSERT_TRUE(other.change(4, kNoteAt, kNoteWidth, "x4"));
    ASSERT_TRUE(other.change(6, kWhoAt, kWhoWidth, "moved:6"));
    {
        Cdx::actAsOtherProgram(true);
        Cdx index;
        index.open(dir_.file("work.cdx"), true);
        EXPECT_TRUE(index.insertKey(0, tp::padRight("moved:6", kWhoWidth), 6));
        index.close();
        Cdx::actAsOtherProgram(false);
    }
    ASSERT_TRUE(other.change(8, kWhoAt, kWhoWidth, "broken"));

    const Findings held = checkWithNotes(path, 50);
    EXPECT_TRUE(Findings::about(held.problems, {2, 3, 4, 6, 8})) << held.all();
    EXPECT_EQ(held.reindex, (std::set<long>{2, 3, 4, 6, 8})) << held.all();
    EXPECT_TRUE(held.notes.empty()) << held.all();

    // Row 2 rewritten by its holder at every call the check makes: always wrong, never the same.
    {
        long turn = 0;
        bool inHook = false;
        File::setCallHook([&] {
            if (inHook) return;
            inHook = true;
            EXPECT_TRUE(other.change(2, kWhoAt, kWhoWidth, "moving:" + std::to_string(++turn)));
            inHook = false;
        });
        const Findings changing = checkWithNotes(path, 50);
        Table t;
        ASSERT_TRUE(t.open(path, {ShareMode::Shared, true}));
        std::vector<std::string> counted;
        checkOpenTable(t, counted, nullptr, nullptr, 50);
        File::setCallHook({});
        EXPECT_TRUE(Findings::about(changing.problems, {3, 4, 6, 8})) << changing.all();
        EXPECT_EQ(changing.reindex, (std::set<long>{3, 4, 6, 8})) << changing.all();
        EXPECT_TRUE(Findings::about(changing.notes, {2})) << changing.all();
        EXPECT_TRUE(Findings::about(counted, {2, 3, 4, 6, 8})) << "a caller without notes did not count it";
    }
    ASSERT_TRUE(other.change(2, kWhoAt, kWhoWidth, "moved:2"));

    for (long r : {2L, 3L, 4L, 6L})
        other.letGo(r);
    const Findings free = checkWithNotes(path);
    EXPECT_TRUE(Findings::about(free.problems, {2, 3, 4, 6, 8})) << free.all();
    EXPECT_EQ(free.reindex, (std::set<long>{2, 3, 4, 6, 8})) << free.all();
    EXPECT_TRUE(free.notes.empty()) << free.all();
    // Held or free, the same findings, one for one.
    EXPECT_EQ(std::multiset<std::string>(held.problems.begin(), held.problems.end()),
              std::multiset<std::string>(free.problems.begin(), free.problems.end()))
        << held.all() << free.all();

    // Row 2 held again, and put right by its writer while the check runs.
    RawRows writer(path);
    ASSERT_TRUE(writer.hold(2));
    std::thread finish([&writer, &row2] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(writer.put(2, row2));
        writer.letGo(2);
    });
    const Findings settled = checkWithNotes(path);
    finish.join();
    EXPECT_TRUE(Findings::about(settled.problems, {3, 4, 6, 8})) << settled.all();
    EXPECT_EQ(settled.reindex, (std::set<long>{3, 4, 6, 8})) << settled.all();
    EXPECT_TRUE(settled.notes.empty()) << settled.all();
}

// `dbftool check` on a table with a wrong row (its name changed, its keys not) that another
// program holds: under the row's lock or the whole table's, standing still over the wait, the
// row is an error with its REINDEX line and the status 1, never the 0 of a sound table; still
// changing when the wait ends, it is a NOTE with a status of its own (3: not every row could be
// checked), never 0 either.
TEST_F(OtherProgramTest, DbftoolCheckGivesAHeldWrongRowAStatusThatIsNotSound) {
    createNotedTable("work");
    const std::string path = dir_.file("work.dbf");
    {
        RawRows raw(path);
        ASSERT_TRUE(raw.change(7, kWhoAt, kWhoWidth, "broken"));
    }
    const std::string check = dbftoolPath() + " check " + path + " --wait 100 2>&1";
    Session holder(path);
    ASSERT_TRUE(holder.opened());
    for (const char* lock : {"rlock 7", "flock"}) {
        SCOPED_TRACE(lock);
        ASSERT_TRUE(holder.yes("unlock"));
        ASSERT_TRUE(holder.yes(lock));
        int status = -1;
        const std::string out = runCommand(check, &status);
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find("ERROR tag WHO: row 7 "), std::string::npos) << out;
        EXPECT_NE(out.find("REINDEX row 7\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("NOTE"), std::string::npos) << out;
    }
    holder.finish();
    // Held, and rewritten (always wrong) until the check has ended.
    RawRows other(path);
    ASSERT_TRUE(other.hold(7));
    FILE* run = ::popen(check.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string out;
    std::atomic<bool> ended{false};
    std::thread read([&] {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, run)) > 0)
            out.append(buf, n);
        ended = true;
    });
    for (long turn = 0; !ended; ++turn) {
        EXPECT_TRUE(other.change(7, kWhoAt, kWhoWidth, "moving:" + std::to_string(turn % 100000)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    read.join();
    const int rc = ::pclose(run);
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 3) << out;
    EXPECT_NE(out.find("NOTE tag WHO: row 7 "), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("REINDEX"), std::string::npos) << out;
    // The statuses are told.
    int status = -1;
    const std::string help = runCommand(dbftoolPath() + " --help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("3 nothing wrong found, but not every row could be checked"), std::string::npos)
        << help;
}

} // namespace
