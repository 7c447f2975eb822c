// Writes that fail part-way: an update, an append, a pack and an index build
// made to fail at each of their writes in turn, on a disk that fails every
// write from then on and on one that is full (a write into the blocks a file
// has is made, one that needs a new block stops at it). Each leaves the table
// as it was, byte for byte, or the change whole, an index that agrees with the
// rows, and a table that takes the next append and update once there is room.
// And a table that ends part-way into a row or without its end-of-file byte,
// as other programs, a crash or a full disk leave one, opens and takes appends.
// A flush the file server refuses after a change's writes went through leaves
// the change in the file, landed; a read refused at an opening leaves nothing open.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/cdx_note.h"
#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;
namespace fs = std::filesystem;

namespace {

// 226 header bytes and rows of 1,000: the fourth row crosses the file's first
// 4 KiB block, so that a full disk stops its write part-way.
constexpr size_t kHeader = 32 + 6 * 32 + 2;
constexpr size_t kRow = 1000;

// Alpha, Bravo (deleted) and Charlie, tagged on UPPER(NAME) and ID, closed
// from exclusive use: the file ends with its end-of-file byte.
void makeTable(const std::string& folder) {
    fs::create_directories(folder);
    const std::string path = folder + "/t.dbf";
    std::string why;
    ASSERT_TRUE(Table::create(path,
                              {{"NAME", 'C', 40, 0},
                               {"ID", 'C', 4, 0},
                               {"NOTE", 'C', 250, 0},
                               {"NOTE2", 'C', 250, 0},
                               {"NOTE3", 'C', 250, 0},
                               {"NOTE4", 'C', 205, 0}},
                              &why))
        << why;
    Table t;
    ASSERT_TRUE(t.open(path, {ShareMode::Exclusive, false}));
    ASSERT_TRUE(t.createOrders({{"NAME", "UPPER(NAME)", ""}, {"ID", "ID", ""}}));
    const char* names[] = {"Alpha", "Bravo", "Charlie"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("NAME", std::string(names[i])));
        ASSERT_TRUE(t.fieldPut("ID", "000" + std::to_string(i + 1)));
        ASSERT_TRUE(t.fieldPut("NOTE", std::string("note of ") + names[i]));
    }
    ASSERT_TRUE(t.commit()) << t.errorText(); // a move writes nothing
    ASSERT_TRUE(t.goTo(2));
    ASSERT_TRUE(t.deleteRecord());
    ASSERT_TRUE(t.close());
    ASSERT_EQ(fs::file_size(path), kHeader + 3 * kRow + 1);
}

// What a check finds wrong with the table, and whether its index is named for the re-index.
std::vector<std::string> problemsOf(const std::string& path, bool* named = nullptr) {
    Table t;
    if (!t.open(path, {ShareMode::Shared, true})) return {"cannot open: " + t.errorText()};
    if (named) *named = !t.reindexNeeded().empty();
    std::vector<std::string> problems;
    checkOpenTable(t, problems);
    return problems;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// The next append and update, with room: both taken, and the index agrees.
void expectWritesTaken(const std::string& path) {
    {
        Table t;
        ASSERT_TRUE(t.open(path, {ShareMode::Shared, false})) << t.errorText();
        ASSERT_TRUE(t.append()) << t.errorText();
        ASSERT_TRUE(t.fieldPut("NAME", std::string("Later")));
        ASSERT_TRUE(t.fieldPut("ID", std::string("0009")));
        EXPECT_TRUE(t.commit()) << t.errorText();
        ASSERT_TRUE(t.goTo(1));
        ASSERT_TRUE(t.rlock());
        ASSERT_TRUE(t.fieldPut("NAME", std::string("Aardvark")));
        EXPECT_TRUE(t.commit()) << t.errorText();
    }
    EXPECT_TRUE(problemsOf(path).empty()) << joined(problemsOf(path));
}

struct Operation {
    const char* name;
    // Runs it on the table of the folder and closes the table; whether it was taken.
    std::function<bool(const std::string& path)> run;
};

const Operation kOperations[] = {
    {"update, shared",
     [](const std::string& path) {
         Table t;
         if (!t.open(path, {ShareMode::Shared, false}) || !t.goTo(3) || !t.rlock()) return false;
         bool good = t.fieldPut("NAME", std::string("Zulu")) && t.fieldPut("ID", std::string("0033"));
         good = t.commit() && good;
         return t.close() && good;
     }},
    {"append, shared",
     [](const std::string& path) {
         Table t;
         if (!t.open(path, {ShareMode::Shared, false})) return false;
         bool good = t.append() && t.fieldPut("NAME", std::string("Delta")) &&
                     t.fieldPut("ID", std::string("0004")) && t.commit();
         return t.close() && good;
     }},
    {"append, exclusive",
     [](const std::string& path) {
         Table t;
         if (!t.open(path, {ShareMode::Exclusive, false})) return false;
         bool good = t.append() && t.fieldPut("NAME", std::string("Delta")) &&
                     t.fieldPut("ID", std::string("0004")) && t.commit();
         return t.close() && good;
     }},
    {"pack",
     [](const std::string& path) {
         Table t;
         if (!t.open(path, {ShareMode::Exclusive, false})) return false;
         const bool good = t.pack();
         return t.close() && good;
     }},
    {"index build, exclusive",
     [](const std::string& path) {
         Table t;
         if (!t.open(path, {ShareMode::Exclusive, false})) return false;
         const bool good = t.createOrders(
             {{"NAME", "UPPER(NAME)", ""}, {"ID", "ID", ""}, {"NOTE", "LEFT(NOTE, 12)", "!DELETED()"}});
         return t.close() && good;
     }},
    {"tag added, shared",
     [](const std::string& path) {
         Table t;
         if (!t.open(path, {ShareMode::Shared, false})) return false;
         const bool good = t.createOrder("IDDOWN", "ID", "", false, true);
         return t.close() && good;
     }},
};

struct FaultModel {
    const char* name;
    void (*from)(long n);
    // Whether a write into the blocks a file has is taken (what puts bytes back after a failure).
    bool inPlaceTaken;
};

const FaultModel kFaults[] = {
    {"every write fails", &File::failWritesAfter, false},
    {"the disk is full", &File::fillDiskAfter, true},
};

// Whether each whole row of `now` is that row of `before` or of `after`, an
// appended row taken back maybe marked deleted, and the fields as they were.
bool rowsFromEither(const std::string& now, const std::string& before, const std::string& after) {
    if (now.compare(8, kHeader - 8, before, 8, kHeader - 8) != 0) return false;
    const size_t rows = (now.size() - kHeader) / kRow;
    auto row = [](const std::string& b, size_t r) {
        return kHeader + (r + 1) * kRow <= b.size() ? b.substr(kHeader + r * kRow, kRow) : std::string();
    };
    for (size_t r = 0; r < rows; ++r) {
        const std::string mine = row(now, r), old = row(before, r), changed = row(after, r);
        if (mine == old || mine == changed) continue;
        if (old.empty() && !changed.empty() && mine.substr(1) == changed.substr(1)) continue;
        return false;
    }
    return rows == (before.size() - kHeader) / kRow || rows == (after.size() - kHeader) / kRow;
}

// The re-index of the table: every tag built anew from the rows.
void reindex(const std::string& path) {
    Table t;
    ASSERT_TRUE(t.open(path, {ShareMode::Exclusive, false}));
    std::vector<Table::OrderRequest> tags;
    for (int i = 1; i <= t.orderCount(); ++i)
        tags.push_back({t.orderName(i), t.orderKey(i), t.orderFor(i)});
    ASSERT_TRUE(t.createOrders(tags)) << t.errorText();
    EXPECT_TRUE(t.reindexNeeded().empty());
}

class FailedWriteTest : public FolderTest {
protected:
    void TearDown() override {
        File::fillDiskAfter(0);
        File::refuseFlushes(0, 0);
        File::failReadsAfter(0);
        setUnflushedNoticeHandler({});
        FolderTest::TearDown();
    }
};

TEST_F(FailedWriteTest, EachWriteOfAChangeFailingLeavesTheTableAsItWasOrTheChangeWhole) {
    const std::string base = dir_.file("base");
    makeTable(base);
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        // The table after the operation with room.
        const std::string clean = dir_.file("clean");
        fs::copy(base, clean);
        ASSERT_TRUE(op.run(clean + "/t.dbf"));
        const std::string after = readFile(clean + "/t.dbf");
        ASSERT_TRUE(problemsOf(clean + "/t.dbf").empty()) << joined(problemsOf(clean + "/t.dbf"));
        fs::remove_all(clean);
        const std::string before = readFile(base + "/t.dbf");
        int failuresOfAll = 0;
        for (const FaultModel& fault : kFaults) {
            SCOPED_TRACE(fault.name);
            int failures = 0;
            bool taken = false;
            for (long n = 1; !taken; ++n) {
                ASSERT_LT(n, 200);
                SCOPED_TRACE("write " + std::to_string(n));
                const std::string folder = dir_.file("f");
                fs::remove_all(folder);
                fs::copy(base, folder);
                const std::string path = folder + "/t.dbf";
                fault.from(n);
                taken = op.run(path);
                fault.from(0);
                if (!taken) ++failures;
                const std::string now = readFile(path);
                bool named = false;
                auto problems = problemsOf(path, &named);
                if (fault.inPlaceTaken) {
                    // As it was, byte for byte (its end-of-file byte too), or the change whole.
                    if (taken)
                        EXPECT_EQ(now, after);
                    else
                        EXPECT_TRUE(now == before || now == after)
                            << now.size() << " bytes, " << before.size() << " before, " << after.size()
                            << " after";
                    EXPECT_TRUE(problems.empty()) << joined(problems);
                    EXPECT_FALSE(named);
                } else {
                    // What would put bytes back fails too: the header's count and
                    // date, the end-of-file byte may stay as the failure left them,
                    // never a row; an index that may disagree with a row is named.
                    EXPECT_TRUE(rowsFromEither(now, before, after)) << now.size() << " bytes";
                    std::erase_if(problems, [](const std::string& p) {
                        return p.rfind("header: record count", 0) == 0;
                    });
                    if (!named) {
                        EXPECT_TRUE(problems.empty()) << joined(problems);
                    }
                }
                if (named) reindex(path);
                expectWritesTaken(path);
            }
            failuresOfAll += failures;
        }
        EXPECT_GT(failuresOfAll, 0);
    }
}

// What another program that counts rows by the header (a reader in Python)
// reads of the table: "name|deleted" per row.
std::string readByHeaderCount(const std::string& path, const std::string& script) {
    writeFile(script, "import dbfread\n"
                      "t = dbfread.DBF('" +
                          path +
                          "', encoding='latin-1', load=True)\n"
                          "for r in t.records: print('%s|' % r['NAME'])\n"
                          "for r in t.deleted: print('%s|*' % r['NAME'])\n");
    int status = -1;
    std::string out = runCommand("/usr/bin/python3 " + script + " 2>&1", &status);
    return status == 0 ? out : "failed: " + out;
}

// Ends other programs, a crash or a full disk leave: no end-of-file byte, or a
// part of a row after the last whole one (the header may count it or not).
// The whole rows count; the next append writes over what follows them, and
// every reader then reads the row.
TEST_F(FailedWriteTest, ATableEndingInAPartRowOrWithoutItsEndOfFileByteTakesAppends) {
    const std::string base = dir_.file("base");
    makeTable(base);
    struct End {
        const char* name;
        std::function<void(std::string&)> make;
        long partial; // what the file holds past its last whole row, not counting an end-of-file byte
    };
    const End ends[] = {
        {"its end-of-file byte", [](std::string&) {}, 0},
        {"no end-of-file byte", [](std::string& b) { b.pop_back(); }, 0},
        {"a blank where the end-of-file byte was", [](std::string& b) { b.back() = ' '; }, 1},
        {"500 bytes of a row",
         [](std::string& b) {
             b.back() = ' ';
             b += std::string(499, 'x');
         },
         500},
        {"500 bytes of a row the header counts",
         [](std::string& b) {
             b.back() = ' ';
             b += std::string(499, 'x');
             b[4] = 4;
         },
         500},
    };
    for (const End& end : ends) {
        for (ShareMode mode : {ShareMode::Shared, ShareMode::Exclusive}) {
            SCOPED_TRACE(std::string(end.name) + (mode == ShareMode::Shared ? ", shared" : ", exclusive"));
            const std::string folder = dir_.file("e");
            fs::remove_all(folder);
            fs::copy(base, folder);
            const std::string path = folder + "/t.dbf";
            std::string bytes = readFile(path);
            end.make(bytes);
            writeFile(path, bytes);
            {
                Table t;
                ASSERT_TRUE(t.open(path, {ShareMode::Shared, true}));
                EXPECT_EQ(t.lastRec(), 3);
                EXPECT_EQ(t.partialRowBytes(), end.partial);
                EXPECT_EQ(tableEndNote(t).empty(), end.partial == 0);
            }
            const auto problems = problemsOf(path);
            const bool countedInHeader = bytes[4] == 4;
            // A header that counts the row cut short is what other programs read differently.
            EXPECT_EQ(problems.size(), countedInHeader ? 1u : 0u) << joined(problems);
            {
                Table t;
                ASSERT_TRUE(t.open(path, {mode, false}));
                ASSERT_TRUE(t.append()) << t.errorText();
                EXPECT_EQ(t.recNo(), 4);
                ASSERT_TRUE(t.fieldPut("NAME", std::string("Delta")));
                ASSERT_TRUE(t.fieldPut("ID", std::string("0004")));
                ASSERT_TRUE(t.commit()) << t.errorText();
                ASSERT_TRUE(t.close());
            }
            bytes = readFile(path);
            // Shared appends leave no end-of-file byte (as the other drivers'); a close from exclusive use
            // does.
            EXPECT_EQ(bytes.size(), kHeader + 4 * kRow + (mode == ShareMode::Exclusive ? 1 : 0));
            EXPECT_EQ(bytes[4], 4);
            EXPECT_EQ(bytes.substr(kHeader + 3 * kRow, 6), " Delta");
            EXPECT_TRUE(problemsOf(path).empty()) << joined(problemsOf(path));
            EXPECT_EQ(readByHeaderCount(path, dir_.file("read.py")), "Alpha|\nCharlie|\nDelta|\nBravo|*\n");
            expectWritesTaken(path);
        }
    }
}

} // namespace

namespace {

// Another program's bytes in the index's note room: no note of ours is written there, and every
// change of keys goes through the journal.
void putForeignNote(const std::string& index) {
    std::string room(cdx::kNoteRoom, '\0');
    room[3] = 0x41;
    File f;
    ASSERT_TRUE(f.open(index, OpenMode::ReadWrite));
    ASSERT_TRUE(f.writeAt(cdx::kNoteAt, room.data(), room.size()));
}

// A flush the file server refuses once a change's writes went through: the change is in the
// file. Refused once (each flush of the change in turn), the flush goes again and the change
// ends as any other. Refused every time, the change is taken all the same, and the program is
// told that the disk did not confirm it (never that it was not made, which would have the user
// make it twice): the table holds the change's bytes, its index is sound and named for nothing.
// Changes of leaves in place, and (another program's bytes in the note's room) through the journal.
TEST_F(FailedWriteTest, ARefusedFlushNeverUndoesOrNamesAChangeThatIsInTheFile) {
    const std::string base = dir_.file("base");
    makeTable(base);
    std::vector<std::string> told;
    setUnflushedNoticeHandler([&](const std::string& path, int, const std::string& text) {
        EXPECT_EQ(baseFileName(path).substr(0, 2), "t.");
        told.push_back(text);
    });
    for (const bool journalled : {false, true}) {
        // The updates and appends: the changes a window commits.
        for (const Operation& op : {kOperations[0], kOperations[1], kOperations[2]}) {
            SCOPED_TRACE(std::string(op.name) + (journalled ? ", through the journal" : ", in place"));
            const std::string start = dir_.file("start");
            fs::remove_all(start);
            fs::copy(base, start);
            if (journalled) putForeignNote(start + "/t.cdx");
            const std::string clean = dir_.file("clean");
            fs::remove_all(clean);
            fs::copy(start, clean);
            ASSERT_TRUE(op.run(clean + "/t.dbf"));
            const std::string after = readFile(clean + "/t.dbf");
            ASSERT_TRUE(told.empty());
            // `count` refusals from the nth flush on; whether any was made.
            const auto runRefusing = [&](long n, long count) {
                const std::string folder = dir_.file("f");
                fs::remove_all(folder);
                fs::copy(start, folder);
                File::refuseFlushes(n, count);
                const bool taken = op.run(folder + "/t.dbf");
                const bool refused = File::flushesRefused() > 0;
                File::refuseFlushes(0, 0);
                if (!refused) return false;
                EXPECT_TRUE(taken);
                EXPECT_TRUE(readFile(folder + "/t.dbf") == after) << "the table is not as the change left it";
                bool named = false;
                const auto problems = problemsOf(folder + "/t.dbf", &named);
                EXPECT_TRUE(problems.empty()) << joined(problems);
                EXPECT_FALSE(named);
                EXPECT_FALSE(fs::exists(Cdx::reindexMarkerPathOf(folder + "/t.cdx")));
                return true;
            };
            long flushes = 0;
            for (long n = 1; n < 50; ++n) {
                SCOPED_TRACE("flush " + std::to_string(n) + " refused once");
                if (!runRefusing(n, 1)) break;
                ++flushes;
                EXPECT_TRUE(told.empty()) << told.front();
            }
            EXPECT_GE(flushes, 2); // the index's and the table's
            SCOPED_TRACE("every flush refused");
            told.clear();
            EXPECT_TRUE(runRefusing(1, 1000));
            EXPECT_FALSE(told.empty()) << "the program was not told that the disk did not confirm it";
            told.clear();
        }
    }
}

// An append whose row write is refused, and then the write that would put the header's count
// back: the row leaves the file, and the header counts it still (another program trusting the
// count would read past the end). The opening's next change, under the append lock, writes the
// count anew; nothing stays for the check to find.
TEST_F(FailedWriteTest, AHeaderLeftCountingAnAppendTakenBackIsPutRightByTheNextChange) {
    makeTable(dir_.path());
    const std::string path = dir_.file("t.dbf");
    Table t;
    ASSERT_TRUE(t.open(path, {ShareMode::Shared, false}));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("NAME", std::string("Delta")));
    File::failWritesAfter(1); // the row's write and everything after it
    EXPECT_FALSE(t.commit());
    File::failWritesAfter(0);
    EXPECT_EQ(t.lastRec(), 3);
    EXPECT_EQ(t.headerRecordCount(), 4) << "the case wanted: the header's put-back refused";
    ASSERT_TRUE(t.goTo(1) && t.rlock() && t.fieldPut("NAME", std::string("Aardvark")));
    EXPECT_TRUE(t.commit()) << t.errorText();
    EXPECT_EQ(t.headerRecordCount(), 3);
    EXPECT_TRUE(problemsOf(path).empty()) << joined(problemsOf(path));
    ASSERT_TRUE(t.close());
}

// An opening whose reads are refused from each read on in turn: one that fails leaves nothing
// open (no table that answers false and takes a change all the same), one that succeeds stands
// on its first row.
TEST_F(FailedWriteTest, AnOpeningThatFailsOnARefusedReadLeavesNothingOpen) {
    makeTable(dir_.path());
    const std::string path = dir_.file("t.dbf");
    for (const ShareMode mode : {ShareMode::Shared, ShareMode::Exclusive}) {
        SCOPED_TRACE(mode == ShareMode::Shared ? "shared" : "exclusive");
        bool opened = false;
        for (long n = 1; !opened; ++n) {
            ASSERT_LT(n, 200);
            SCOPED_TRACE("read " + std::to_string(n) + " refused");
            const int before = Table::openCount();
            Table t;
            File::failReadsAfter(n);
            opened = t.open(path, {mode, false});
            File::failReadsAfter(0);
            EXPECT_EQ(t.isOpen(), opened) << t.errorText();
            if (!opened) {
                EXPECT_EQ(Table::openCount(), before);
                EXPECT_FALSE(t.append());
                EXPECT_NE(t.status(), Status::Ok);
                continue;
            }
            EXPECT_EQ(t.recNo(), 1);
            EXPECT_EQ(tp::trimRight(t.getString("NAME")), "Alpha");
        }
    }
}

} // namespace
