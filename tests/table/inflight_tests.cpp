// Changes still on their way, as the checks that can name an index for the
// re-index meet them: an append of ours between the naming of its row and
// its keys, a row the other program has written and holds locked while its
// keys follow, a row that lands or leaves between two looks at the table's
// size. None of them is damage: the check carries the row (names it in its
// own note) or looks again, and every writer's change lands. What is still
// wrong once nobody writes it, or a damaged tree, is named as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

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

constexpr long kRows = 60;
constexpr size_t kNameWidth = 20;

class InFlightTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        makeTable();
    }
    void TearDown() override {
        Cdx::setRowMomentHook({});
        Cdx::actAsOtherProgram(false);
        File::failReadsAfter(0);
        File::setCallHook({});
        FolderTest::TearDown();
    }

    std::string table() const { return dir_.file("emp.dbf"); }
    std::string index() const { return dir_.file("emp.cdx"); }
    std::string mark() const { return Cdx::reindexMarkerPathOf(index()); }

    // Employees by name and by status then name.
    void makeTable() {
        Table::closeAll();
        for (const auto& e : fs::directory_iterator(dir_.path()))
            fs::remove_all(e.path());
        ASSERT_TRUE(
            Table::create(table(), {{"NAME", 'C', static_cast<int>(kNameWidth), 0}, {"STATUS", 'C', 2, 0}}));
        Table t;
        ASSERT_TRUE(t.open(table(), {ShareMode::Exclusive, false}));
        for (long i = 1; i <= kRows; ++i) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("NAME", "EMPLOYEE " + std::to_string(1000 + i)));
            ASSERT_TRUE(t.fieldPut("STATUS", std::string(i % 2 ? "A " : "B ")));
        }
        ASSERT_TRUE(t.createOrders({{"NAME", "UPPER(NAME)", ""}, {"STATUS", "STATUS+NAME", ""}}));
    }

    RowLayout layout() { return RowLayout::of(readFile(table())); }
    size_t rowLength() { return layout().rowLength; }
    long rowsOnFile() {
        const RowLayout l = layout();
        return static_cast<long>((fs::file_size(table()) - l.headerLength) / l.rowLength);
    }
    // Bytes written into the table file in place, as another writer's write lands.
    void writeAtRow(long recno, size_t offset, const std::string& bytes) {
        RawRows raw(table());
        ASSERT_TRUE(raw.put(recno, bytes, offset));
    }
    // The table cut back to `rows` rows, as an append taken back leaves it.
    void cutTo(long rows) {
        RawRows raw(table());
        ASSERT_TRUE(raw.cutTo(rows));
    }
    // The header's count of rows.
    void countRows(long rows) {
        const char b[4] = {static_cast<char>(rows & 0xFF), static_cast<char>(rows >> 8 & 0xFF), 0, 0};
        File f;
        ASSERT_TRUE(f.open(table(), OpenMode::ReadWrite));
        ASSERT_TRUE(f.writeAt(4, b, 4));
    }

    // The rows the change note in the index names (none: no note of ours stands there).
    std::set<uint32_t> namedInNote() {
        const std::string bytes = readFile(index());
        std::set<uint32_t> out;
        if (const auto note = cdx::decodeNote(reinterpret_cast<const uint8_t*>(bytes.data()) + cdx::kNoteAt))
            for (const cdx::NoteRow& r : note->rows)
                out.insert(r.recno);
        return out;
    }

    // Whether row `recno` has its entry in every tag (the key its bytes give).
    bool keyedEverywhere(long recno) {
        Table t;
        EXPECT_TRUE(t.open(table(), {ShareMode::Shared, true}));
        for (int order = 1; order <= t.orderCount(); ++order) {
            const std::optional<std::string> key = t.expectedKey(order, recno);
            CdxCursor c(*t.index(), static_cast<size_t>(order - 1));
            if (!key || !c.seekEntry(*key, static_cast<uint32_t>(recno))) return false;
        }
        return true;
    }

    // Nothing named, and a fresh opening's check finds every row's keys in place.
    void expectSoundAndUnnamed() {
        EXPECT_FALSE(fs::exists(mark()));
        Table check;
        ASSERT_TRUE(check.open(table(), {ShareMode::Shared, true})) << check.errorText();
        EXPECT_TRUE(check.reindexNeeded().empty()) << check.reindexNeeded();
        std::vector<std::string> problems;
        checkOpenTable(check, problems);
        EXPECT_EQ(problems, std::vector<std::string>{});
    }

    // The other program's rename of a row, as it writes one: the row's bytes
    // first, under the row's lock (`holder`), its keys after. Returns the keys
    // the row had in each tag, for the keys' step.
    std::vector<std::string> otherProgramWritesRow(File& holder, long recno, const std::string& name) {
        std::vector<std::string> old;
        {
            Table t;
            EXPECT_TRUE(t.open(table(), {ShareMode::Shared, true}));
            for (int order = 1; order <= 2; ++order)
                old.push_back(t.expectedKey(order, recno).value_or(""));
        }
        EXPECT_TRUE(holder.open(table(), OpenMode::ReadWrite));
        EXPECT_TRUE(holder.lock(rowLockOffset(recno), 1, true));
        writeAtRow(recno, 1, tp::padRight(name, kNameWidth));
        return old;
    }
    // Its keys' step: the old keys out, the new ones in (the name is in capitals: UPPER changes
    // nothing), its row's lock let go.
    void otherProgramKeysRow(File& holder, long recno, const std::string& name,
                             const std::vector<std::string>& old) {
        const std::string key = tp::padRight(name, kNameWidth);
        Cdx::actAsOtherProgram(true);
        {
            Table t;
            ASSERT_TRUE(t.open(table(), {ShareMode::Shared, false}));
            Cdx& cdx = *t.index();
            const auto r = static_cast<uint32_t>(recno);
            EXPECT_TRUE(cdx.removeKey(0, old[0], r) && cdx.insertKey(0, key, r));
            EXPECT_TRUE(cdx.removeKey(1, old[1], r) && cdx.insertKey(1, old[1].substr(0, 2) + key, r));
        }
        Cdx::actAsOtherProgram(false);
        holder.unlock(rowLockOffset(recno), 1);
    }
};

// An append of ours names its new row in the change note, holding the row's
// lock, before it writes the row (blank, marked deleted); its values and keys
// follow at its commit. Another writer of ours that takes the index's write
// lock meanwhile checks that row in the note: not written yet, landing
// between the check's two looks at the table's size, or written with its
// keys to come. Each is a change on its way: that writer's own note names the
// row still (so that the appender killed now leaves it named), nothing is
// named for the re-index, and both writes land. (Two openings in this process
// stand for two workstations: each has locks of its own.)
TEST_F(InFlightTest, AnAppendOfOursOnItsWayIsCarriedByAnotherWritersCheck) {
    enum class When { BeforeItsRow, BetweenTheLooks, BeforeItsKeys };
    const struct {
        const char* what;
        When when;
    } cases[] = {
        {"named, its row not written yet", When::BeforeItsRow},
        {"its row landing between the check's two looks at the table's size", When::BetweenTheLooks},
        {"its row written, its keys to come under its lock", When::BeforeItsKeys},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table appender, other;
        ASSERT_TRUE(appender.open(table(), {ShareMode::Shared, false}));
        ASSERT_TRUE(other.open(table(), {ShareMode::Shared, false}));
        ASSERT_TRUE(other.goTo(5) && other.rlock());
        ASSERT_TRUE(other.fieldPut("STATUS", std::string(c.when == When::BetweenTheLooks ? "C " : "D ")));
        const long newRow = appender.lastRec() + 1;
        bool otherWrote = false, landed = false;
        std::set<uint32_t> named;
        const auto otherWrites = [&] {
            otherWrote = other.commit();
            named = namedInNote();
        };
        if (c.when == When::BetweenTheLooks)
            Cdx::setRowMomentHook([&](RowMoment moment, uint32_t recno) {
                if (moment != RowMoment::PastTheEnd || recno != newRow || landed) return;
                writeAtRow(newRow, 0, "*" + std::string(rowLength() - 1, ' ')); // the appender's row
                landed = true;
            });
        if (c.when != When::BeforeItsKeys)
            File::callAtWrite(2, [&] {
                // The note names the row; the row's own write is next.
                EXPECT_EQ(namedInNote().count(static_cast<uint32_t>(newRow)), 1u);
                EXPECT_EQ(rowsOnFile(), newRow - 1);
                otherWrites();
            });
        ASSERT_TRUE(appender.append()) << appender.errorText();
        File::callAtWrite(0, {});
        if (c.when == When::BeforeItsKeys) otherWrites();
        Cdx::setRowMomentHook({});
        EXPECT_TRUE(otherWrote) << other.errorText();
        EXPECT_EQ(landed, c.when == When::BetweenTheLooks);
        EXPECT_EQ(named.count(static_cast<uint32_t>(newRow)), 1u) << "the row on its way is no longer named";
        const std::string name = "NEWMAN " + std::to_string(newRow);
        ASSERT_TRUE(appender.fieldPut("NAME", name) && appender.fieldPut("STATUS", std::string("A ")));
        EXPECT_TRUE(appender.commit()) << appender.errorText();
        EXPECT_TRUE(appender.reindexNeeded().empty()) << appender.reindexNeeded();
        EXPECT_TRUE(appender.close());
        EXPECT_TRUE(other.close());
        expectSoundAndUnnamed();
        Table t;
        ASSERT_TRUE(t.open(table(), {ShareMode::Shared, true}));
        ASSERT_TRUE(t.setOrder("NAME") && t.seek(name));
        EXPECT_EQ(t.recNo(), newRow);
    }
}

// A row that a note of ours names (another writer of ours renamed row 7), as
// the next writer of ours meets it at its write lock: the other program has
// written the row and holds its lock while its keys follow; the table's
// reads are refused (a file server that drops them); a tag under the row is
// damaged. The first is carried until it is sound, the second fails the
// write alone (it lands once the reads come through); only the damage names
// the index.
TEST_F(InFlightTest, ANotesCheckNamesTheIndexOnlyForDamage) {
    enum class Meets { OtherProgramWriting, ReadsRefused, TreeDamaged };
    const struct {
        const char* what;
        Meets meets;
    } cases[] = {
        {"the other program writing the row, its keys to come under its lock", Meets::OtherProgramWriting},
        {"the table's reads refused", Meets::ReadsRefused},
        {"the NAME tag's root pointer damaged", Meets::TreeDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeTable();
        Table writer;
        ASSERT_TRUE(writer.open(table(), {ShareMode::Shared, false}));
        {
            Table renamer;
            ASSERT_TRUE(renamer.open(table(), {ShareMode::Shared, false}));
            ASSERT_TRUE(renamer.goTo(7) && renamer.rlock() &&
                        renamer.fieldPut("NAME", std::string("RENAMED")));
            ASSERT_TRUE(renamer.commit()) << renamer.errorText();
        }
        ASSERT_EQ(namedInNote(), std::set<uint32_t>{7});
        File holder;
        std::vector<std::string> oldKeys;
        if (c.meets == Meets::OtherProgramWriting)
            oldKeys = otherProgramWritesRow(holder, 7, "OTHER PROGRAM");
        if (c.meets == Meets::TreeDamaged) {
            Table t;
            ASSERT_TRUE(t.open(table(), {ShareMode::Shared, true}));
            const uint32_t header = t.index()->tag(0).headerOffset;
            ASSERT_TRUE(t.close());
            File f;
            ASSERT_TRUE(f.open(index(), OpenMode::ReadWrite));
            const char odd[4] = {0x01, 0x02, 0, 0}; // no page's offset
            ASSERT_TRUE(f.writeAt(header, odd, 4));
        }
        ASSERT_TRUE(writer.goTo(20) && writer.rlock() && writer.fieldPut("STATUS", std::string("C ")));
        if (c.meets == Meets::ReadsRefused) File::failReadsAfter(1);
        const bool wrote = writer.commit();
        File::failReadsAfter(0);
        switch (c.meets) {
        case Meets::OtherProgramWriting:
            EXPECT_TRUE(wrote) << writer.errorText();
            EXPECT_EQ(namedInNote().count(7), 1u) << "the row the other program writes is no longer named";
            otherProgramKeysRow(holder, 7, "OTHER PROGRAM", oldKeys);
            // Free and sound now: the next write lock finds it so, and names it no more.
            ASSERT_TRUE(writer.goTo(21) && writer.rlock() && writer.fieldPut("STATUS", std::string("C ")));
            EXPECT_TRUE(writer.commit()) << writer.errorText();
            EXPECT_EQ(namedInNote().count(7), 0u);
            break;
        case Meets::ReadsRefused:
            EXPECT_FALSE(wrote);
            EXPECT_EQ(writer.status(), Status::IoError) << writer.errorText();
            EXPECT_NE(writer.errorText().find("cannot read row 7"), std::string::npos) << writer.errorText();
            EXPECT_TRUE(writer.reindexNeeded().empty()) << writer.reindexNeeded();
            EXPECT_FALSE(fs::exists(mark()));
            EXPECT_TRUE(writer.commit()) << writer.errorText();
            break;
        case Meets::TreeDamaged:
            EXPECT_FALSE(wrote);
            EXPECT_EQ(writer.status(), Status::BadIndex) << writer.errorText();
            EXPECT_TRUE(fs::exists(mark()));
            continue;
        }
        EXPECT_TRUE(writer.close());
        expectSoundAndUnnamed();
    }
}

// A check of every row (here after a journal none of ours, which may hide
// any change) meets rows on their way: an append landing between the two
// looks at the table's size, an append taken back between the count of the
// rows and their read, a row the other program has written and holds locked
// while its keys follow. The opening then names nothing and leaves no claim.
// Held on past the check's wait with its keys never written (the other
// program stopped between its row and its keys), the row names the index.
TEST_F(InFlightTest, ACheckOfEveryRowNamesNothingForRowsOnTheirWay) {
    struct Case {
        const char* what;
        // Sets the table up; returns what the check's hook does, and the row it waits for.
        std::function<void(File& holder, std::function<void(RowMoment, uint32_t)>& hook)> prepare;
        bool named;
        bool hookActs; // the row's change meets the check (else it stays as it is throughout)
    };
    bool acted = false; // the hook made the row's change
    const auto lateAppend = [&](File&, std::function<void(RowMoment, uint32_t)>& hook) {
        {
            Table t;
            ASSERT_TRUE(t.open(table(), {ShareMode::Shared, false}));
            ASSERT_TRUE(t.append() && t.fieldPut("NAME", std::string("LATE ARRIVAL")) && t.commit());
            // A later change's note names another row: the row check is what meets this one.
            ASSERT_TRUE(t.goTo(3) && t.rlock() && t.fieldPut("STATUS", std::string("C ")) && t.commit());
        }
        // The table without it, the index with its keys: its write reaches the file as the check looks.
        const std::string row = RawRows(table()).row(kRows + 1);
        cutTo(kRows);
        countRows(kRows);
        hook = [this, row, &acted](RowMoment moment, uint32_t recno) {
            if (moment == RowMoment::PastTheEnd && recno == kRows + 1 && rowsOnFile() == kRows) {
                writeAtRow(kRows + 1, 0, row);
                acted = true;
            }
        };
    };
    const auto appendTakenBack = [&](File&, std::function<void(RowMoment, uint32_t)>& hook) {
        // A refused append's row: blank, marked deleted, no keys (sound as it is).
        writeAtRow(kRows + 1, 0, "*" + std::string(rowLength() - 1, ' '));
        countRows(kRows + 1);
        hook = [this, &acted](RowMoment moment, uint32_t count) {
            if (moment != RowMoment::RowsCounted || count != kRows + 1) return;
            cutTo(kRows);
            countRows(kRows);
            acted = true;
        };
    };
    const auto otherProgramWriting = [&](bool keysFollow) {
        return [this, keysFollow, &acted](File& holder, std::function<void(RowMoment, uint32_t)>& hook) {
            const std::vector<std::string> old = otherProgramWritesRow(holder, 9, "OTHER PROGRAM");
            hook = [this, keysFollow, old, &holder, &acted](RowMoment moment, uint32_t recno) {
                if (moment == RowMoment::LockBusy && recno == 9 && keysFollow && holder.isOpen()) {
                    otherProgramKeysRow(holder, 9, "OTHER PROGRAM", old);
                    holder.close();
                    acted = true;
                }
            };
        };
    };
    const std::vector<Case> cases = {
        {"an append landing between the two looks at the table's size", lateAppend, false, true},
        {"an append taken back between the rows' count and their read", appendTakenBack, false, true},
        {"the other program's row, its keys following within the wait", otherProgramWriting(true), false,
         true},
        {"the other program's row, held on with its keys never written", otherProgramWriting(false), true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeTable();
        File holder;
        std::function<void(RowMoment, uint32_t)> hook;
        acted = false;
        c.prepare(holder, hook);
        writeFile(dir_.file(".tp-journal.emp.cdx"), ""); // no journal of ours: every row is checked
        Cdx::setRowMomentHook(hook);
        {
            Table t;
            const bool opened = t.open(table(), {ShareMode::Shared, false});
            Cdx::setRowMomentHook({});
            ASSERT_TRUE(opened) << t.errorText();
            EXPECT_EQ(acted, c.hookActs) << "the check never met the row on its way";
            EXPECT_EQ(!t.reindexNeeded().empty(), c.named) << t.reindexNeeded();
        }
        EXPECT_EQ(fs::exists(mark()), c.named);
        for (const auto& e : fs::directory_iterator(dir_.path()))
            EXPECT_EQ(e.path().filename().string().rfind(".tp-check.", 0), std::string::npos)
                << "a claim of the check was left: " << e.path();
        holder.close();
        if (!c.named) expectSoundAndUnnamed();
    }
}

// An append of ours named its row in the note (holding the row's lock) and was killed right
// after it wrote its blank row, while another writer's check of that note had found no such row
// on both its looks at the table's size and was about to ask whether the row's lock is held:
// asked then, the lock is free. Looked at again under that lock, the row is there, without its
// keys, and is keyed; taken for "no row, sound", it would drop out of the note, left deleted and
// without keys, named by nothing (the other program recalling it would leave it so).
TEST_F(InFlightTest, ARowLandingBeforeTheLockProbeOfANotesCheckIsKeyed) {
    const long newRow = kRows + 1;
    RawRows appender(table());
    ASSERT_TRUE(appender.hold(newRow));
    {
        Table named;
        ASSERT_TRUE(named.open(table(), {ShareMode::Shared, false}));
        named.index()->nameNewRow(static_cast<uint32_t>(newRow));
    }
    ASSERT_EQ(namedInNote().count(newRow), 1u);
    // Counted from the check's first look past the end: 1 is its second look at the size, 2 the
    // probe of the row's lock.
    long calls = -1;
    Cdx::setRowMomentHook([&](RowMoment moment, uint32_t recno) {
        if (moment == RowMoment::PastTheEnd && recno == newRow && calls < 0) calls = 0;
    });
    File::setCallHook([&] {
        if (calls < 0 || ++calls != 2) return;
        // The appender's blank row lands, and the appender is killed: its lock goes with it.
        EXPECT_TRUE(appender.put(newRow, "*" + std::string(rowLength() - 1, ' ')));
        appender.letGo(newRow);
    });
    Table writer;
    ASSERT_TRUE(writer.open(table(), {ShareMode::Shared, false})) << writer.errorText();
    ASSERT_TRUE(writer.goTo(5) && writer.rlock() && writer.fieldPut("STATUS", std::string("C ")));
    EXPECT_TRUE(writer.commit()) << writer.errorText();
    File::setCallHook({});
    Cdx::setRowMomentHook({});
    ASSERT_GE(calls, 2) << "the check never met the row on its way";
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(rowsOnFile(), newRow);
    EXPECT_TRUE(keyedEverywhere(newRow) || namedInNote().count(newRow))
        << "row " << newRow << " is left without its keys and named by nothing";
    expectSoundAndUnnamed();
}

// The rows of a journal completed at a lock (an append of ours killed after its journal and
// before its row's values, with another program's bytes in the note's room: the journal alone
// names its row) are checked as a note's are. Where the write of the check's own change is
// refused, the lock fails and names nothing; the rows are kept for the next lock, which keys
// them. Forgotten, the row would stay deleted and without keys, named by nothing.
TEST_F(InFlightTest, TheRowsOfACompletedJournalStayToBeCheckedWhenTheirCheckIsRefused) {
    {
        std::string room(cdx::kNoteRoom, '\0');
        room[3] = 0x41; // another program's bytes
        File f;
        ASSERT_TRUE(f.open(index(), OpenMode::ReadWrite));
        ASSERT_TRUE(f.writeAt(cdx::kNoteAt, room.data(), room.size()));
    }
    const long newRow = kRows + 1;
    const std::string journal = Cdx::journalPathOf(index());
    const std::string killed = dir_.file("killed");
    fs::create_directory(killed);
    // The folder as the appender leaves it killed after its journal, before its row's values:
    // copied at the first call once the journal is in place.
    bool copied = false;
    File::setCallHook([&] {
        if (copied || !fs::exists(journal)) return;
        copied = true;
        for (const std::string& f : {table(), index(), journal})
            fs::copy_file(f, killed + "/" + fs::path(f).filename().string());
    });
    {
        Table appender;
        ASSERT_TRUE(appender.open(table(), {ShareMode::Shared, false}));
        ASSERT_TRUE(appender.append() && appender.fieldPut("NAME", std::string("NEWMAN")));
        EXPECT_TRUE(appender.commit()) << appender.errorText();
        File::setCallHook({});
        EXPECT_TRUE(appender.close());
    }
    ASSERT_TRUE(copied) << "the append went through no journal";
    for (const std::string& f : {table(), index(), journal})
        fs::copy_file(killed + "/" + fs::path(f).filename().string(), f,
                      fs::copy_options::overwrite_existing);
    ASSERT_EQ(RawRows(table()).row(newRow), "*" + std::string(rowLength() - 1, ' '));
    // The opening completes the journal (its row not written: nothing to put in place) and checks
    // its row; every write from the journal's removal on is refused.
    bool refusing = false;
    File::setCallHook([&] {
        if (refusing || fs::exists(journal)) return;
        refusing = true;
        File::failWritesAfter(1);
    });
    Table writer;
    const bool opened = writer.open(table(), {ShareMode::Shared, false});
    File::setCallHook({});
    File::failWritesAfter(0);
    ASSERT_TRUE(opened) << writer.errorText();
    ASSERT_TRUE(refusing);
    EXPECT_FALSE(keyedEverywhere(newRow)) << "the case wanted: the check's keys refused";
    EXPECT_TRUE(writer.reindexNeeded().empty()) << writer.reindexNeeded();
    // The next lock, with the writes taken.
    ASSERT_TRUE(writer.goTo(3) && writer.rlock() && writer.fieldPut("STATUS", std::string("C ")));
    EXPECT_TRUE(writer.commit()) << writer.errorText();
    EXPECT_TRUE(writer.close());
    EXPECT_TRUE(keyedEverywhere(newRow)) << "row " << newRow << " is left without its keys";
    expectSoundAndUnnamed();
}

} // namespace
