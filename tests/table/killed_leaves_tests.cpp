// Changes that touch only leaves (no journal): a status change, a rename, an
// append. Our writer is killed at each of their writes; then our ordinary
// opening (read-only, as a board's check opens), or another DBFCDX program's
// writes and then our opening, or a write through an opening of ours that was
// open all along. Each must end with every tag's keys matching their rows
// (the check dbftool runs) or the index named for the re-index: never damage
// nobody is told of.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

constexpr int kRows = 200;

// A name of its own for each row, spread over the alphabet so that the keys
// share little and the tags have several leaves.
std::string nameOf(int i) {
    static const char* last[] = {"Adams", "Baker", "Clark", "Davis", "Evans",  "Fisher", "Garcia", "Harris",
                                 "Irwin", "Jones", "King",  "Lewis", "Miller", "Nelson", "Owens",  "Parker"};
    std::string n = std::string(last[i % 16]) + ", ";
    for (int k = 0, v = i * 7919 + 13; k < 6; ++k, v /= 5)
        n.push_back(static_cast<char>('a' + (v * 31 + k * 17) % 26));
    return n + " " + std::to_string(i);
}

// The office's employees in short: NAME, STATUS (in "A " or out "B "), DEPT,
// tagged by name, by status then name (the board's views) and by department.
std::string makeStart(const ScratchDir& dir) {
    const std::string folder = dir.file("start");
    fs::create_directory(folder);
    const std::string table = folder + "/emp.dbf";
    EXPECT_TRUE(Table::create(
        table, {{"NAME", 'C', 25, 0}, {"STATUS", 'C', 2, 0}, {"DEPT", 'C', 2, 0}, {"COMMENTS", 'C', 20, 0}}));
    Table t;
    EXPECT_TRUE(t.open(table, {ShareMode::Exclusive, false}));
    EXPECT_TRUE(t.createOrders(
        {{"NAME", "UPPER(NAME)", ""}, {"STATUS", "STATUS+NAME", ""}, {"DEPT", "DEPT+NAME", ""}}));
    // Keyed one row at a time: leaves split as they fill, so they have room.
    for (int i = 0; i < kRows; ++i) {
        EXPECT_TRUE(t.append());
        t.fieldPut("NAME", nameOf(i));
        t.fieldPut("STATUS", std::string(i % 2 ? "A " : "B "));
        t.fieldPut("DEPT", std::to_string(1 + i % 8) + " ");
        EXPECT_TRUE(t.commit());
    }
    EXPECT_TRUE(t.close()) << t.errorText();
    return table;
}

int waitFor(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs `work` in a process of its own, killed at its nth write; whether it ran to its end.
bool killedAt(long n, const std::function<bool()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        tableSettings().hardCommit = false;
        File::endProcessAtWrite(n);
        ::_exit(work() ? 0 : 5);
    }
    const int code = waitFor(pid);
    EXPECT_TRUE(code == 0 || code == 137) << code;
    return code == 0;
}

// One row's change, as the data layer makes it: the row locked, written, committed.
bool changeRow(const std::string& table, long recno, const std::string& field, const std::string& value) {
    Table t;
    return t.open(table, {ShareMode::Shared, false}) && t.goTo(recno) && t.rlock() &&
           t.fieldPut(field, value) && t.commit() && t.unlock() && t.close();
}

bool appendRow(const std::string& table, const std::string& name) {
    Table t;
    return t.open(table, {ShareMode::Shared, false}) && t.append() && t.fieldPut("NAME", name) &&
           t.fieldPut("STATUS", std::string("A ")) && t.fieldPut("DEPT", std::string("3 ")) && t.commit() &&
           t.unlock() && t.close();
}

// Another DBFCDX program: it knows no journal and no note. Two status changes
// and an append, each under its locks.
void otherProgramWrites(const std::string& table) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        Cdx::actAsOtherProgram(true);
        tableSettings().hardCommit = false;
        const bool ok = changeRow(table, 3, "STATUS", "A ") && changeRow(table, 150, "STATUS", "A ") &&
                        appendRow(table, "Other, program 1");
        ::_exit(ok ? 0 : 4);
    }
    EXPECT_EQ(waitFor(pid), 0);
}

struct Tally {
    int sound = 0, named = 0, silent = 0;
};

// Sound, named (and refusing a write), or wrong with nobody told.
void judge(Table& t, Tally& tally, const std::string& what) {
    std::vector<std::string> problems;
    checkOpenTable(t, problems);
    if (!t.reindexNeeded().empty()) {
        ++tally.named;
    } else if (problems.empty()) {
        ++tally.sound;
    } else {
        ++tally.silent;
        std::string all;
        for (const auto& p : problems)
            all += p + "\n";
        ADD_FAILURE() << what << ": an index wrong and nothing named:\n" << all;
    }
}

struct Case {
    const char* what;
    std::function<bool(const std::string& table)> change;
};

enum Next { OurOpening, OtherProgramFirst, OpenAllAlong, kNexts };
const char* const nextNames[] = {"our read-only opening", "the other program's writes, then our opening",
                                 "a write of an opening of ours open all along"};

struct Sweep {
    Tally tally[kNexts];
    int points = 0, journals = 0;
};

// `change` run on a copy of `folder` (its table's path given), killed at each
// of its writes in turn until it runs to its end; `before` runs on each copy
// before the change, `after` once it was killed. The kill points.
int forEachKillPoint(const ScratchDir& dir, const std::string& folder,
                     const std::function<bool(const std::string& table)>& change,
                     const std::function<void(const std::string& table)>& before,
                     const std::function<void(const std::string& table)>& after) {
    int points = 0;
    bool completed = false;
    for (long n = 1; !completed; ++n) {
        if (n >= 200) {
            ADD_FAILURE() << "still not done at write " << n;
            break;
        }
        SCOPED_TRACE("killed at write " + std::to_string(n));
        const std::string killed = dir.file("k");
        fs::remove_all(killed);
        fs::copy(folder, killed);
        const std::string table = killed + "/emp.dbf";
        before(table);
        completed = killedAt(n, [&] { return change(table); });
        ++points;
        after(table);
    }
    return points;
}

// The change killed at each of its writes in turn, on a copy of `folder`,
// until one runs to its end; each kill point judged after each next step.
Sweep killAtEveryWrite(const ScratchDir& dir, const std::string& folder, const Case& c) {
    Sweep sweep;
    // The opening open all along: its pages read before the kill.
    Table open;
    const auto openAllAlong = [&](const std::string& table) {
        EXPECT_TRUE(open.open(table, {ShareMode::Shared, false}) && open.setOrder("STATUS") && open.goTop())
            << open.errorText();
    };
    sweep.points = forEachKillPoint(dir, folder, c.change, openAllAlong, [&](const std::string& table) {
        const std::string killed = fs::path(table).parent_path().string();
        sweep.journals += fs::exists(Cdx::journalPathOf(killed + "/emp.cdx"));
        for (int next : {OurOpening, OtherProgramFirst}) {
            SCOPED_TRACE(nextNames[next]);
            const std::string copy = dir.file("v" + std::to_string(next));
            fs::remove_all(copy);
            fs::copy(killed, copy);
            const std::string t = copy + "/emp.dbf";
            if (next == OtherProgramFirst) otherProgramWrites(t);
            Table check;
            EXPECT_TRUE(check.open(t, {ShareMode::Shared, next == OurOpening})) << check.errorText();
            if (check.isOpen()) judge(check, sweep.tally[next], c.what);
        }
        {
            // Its next write (a status change of another row) takes the
            // write lock, where a note of another process is checked.
            SCOPED_TRACE(nextNames[OpenAllAlong]);
            EXPECT_TRUE(open.goTo(7) && open.rlock());
            EXPECT_TRUE(open.fieldPut("STATUS", std::string("A ")) && open.commit()) << open.errorText();
            EXPECT_TRUE(open.unlock()) << open.errorText();
            judge(open, sweep.tally[OpenAllAlong], c.what);
        }
        EXPECT_TRUE(open.close()) << open.errorText();
    });
    for (int next = 0; next < kNexts; ++next) {
        std::cout << c.what << ", then " << nextNames[next] << ": " << sweep.points << " kill points, sound "
                  << sweep.tally[next].sound << ", named " << sweep.tally[next].named << ", silent "
                  << sweep.tally[next].silent << "\n";
        EXPECT_EQ(sweep.tally[next].silent, 0) << nextNames[next];
    }
    return sweep;
}

// Row 100 signs out: its STATUS key moves between two leaves written apart.
const Case statusChange{"a status change",
                        [](const std::string& t) { return changeRow(t, 100, "STATUS", "B "); }};

TEST(KilledLeavesChange, EveryKillEndsSoundOrNamedAtTheNextOpeningOrWrite) {
    ScratchDir dir;
    const std::string start = makeStart(dir);
    const std::string folder = fs::path(start).parent_path().string();
    const Case cases[] = {
        statusChange,
        {"a rename",
         [](const std::string& t) {
             return changeRow(t, 42, "NAME", "Harris, renamed " + std::to_string(42));
         }},
        {"an append", [](const std::string& t) { return appendRow(t, "Lewis, appended"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(killAtEveryWrite(dir, folder, c).journals, 0) << "the change did not touch only leaves";
    }
}

// Rows, deleted or not, that lack an entry their bytes give in some tag.
int rowsWithoutTheirKeys(Table& t) {
    int without = 0;
    Cdx& cdx = *t.index();
    std::vector<std::set<std::pair<uint32_t, std::string>>> entries(cdx.tagCount());
    for (size_t i = 0; i < cdx.tagCount(); ++i) {
        CdxCursor c(cdx, i);
        for (bool on = c.first(); on; on = c.next())
            entries[i].insert({c.recno(), std::string(c.key())});
    }
    for (long r = 1; r <= t.lastRec(); ++r) {
        bool keyed = true;
        for (int o = 1; o <= t.orderCount(); ++o)
            if (const auto want = t.expectedKey(o, r))
                keyed = keyed &&
                        entries[static_cast<size_t>(o - 1)].count({static_cast<uint32_t>(r), *want}) == 1;
        without += !keyed;
    }
    return without;
}

// The other program recalls a row or changes its status: it writes the row and keys only what
// it changes (a recall nothing, a status change its STATUS entry), as its driver does.
void otherProgramRecalls(const std::string& table, long recno, const char* status) {
    std::string bytes = readFile(table);
    const RowLayout rows = RowLayout::of(bytes);
    const size_t at = rows.rowAt(recno);
    if (at + rows.rowLength > bytes.size()) return; // the append never wrote its row
    std::string oldStatusKey;
    {
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Shared, true}));
        oldStatusKey = t.expectedKey(2, recno).value_or("");
    }
    bytes[at] = ' ';
    if (status) bytes.replace(at + 1 + 25, 2, status); // STATUS follows NAME
    writeFile(table, bytes);
    if (!status) return;
    Cdx::actAsOtherProgram(true);
    Table t;
    ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
    Cdx& cdx = *t.index();
    cdx.removeKey(1, oldStatusKey, static_cast<uint32_t>(recno)); // false where it never went in
    cdx.insertKey(1, *t.expectedKey(2, recno), static_cast<uint32_t>(recno));
    EXPECT_TRUE(t.close()) << t.errorText();
    Cdx::actAsOtherProgram(false);
}

// An append killed at each of its writes leaves its row (blank, marked deleted) keyed by our
// next opening, deleted or not: the other program recalling it or changing its status, before
// our next opening or after it, leaves no row without its keys.
TEST(KilledLeavesChange, AKilledAppendsRowIsKeyedWhateverTheOtherProgramDoesWithIt) {
    ScratchDir dir;
    const std::string start = makeStart(dir);
    const std::string folder = fs::path(start).parent_path().string();
    const long row = kRows + 1;
    struct Then {
        const char* what;
        bool ourOpeningFirst;
        const char* status; // null: a recall
    };
    const Then thens[] = {{"the other program recalls it, then our opening", false, nullptr},
                          {"the other program signs it in, then our opening", false, "A "},
                          {"our opening, then the other program recalls it", true, nullptr}};
    const auto append = [](const std::string& table) { return appendRow(table, "Lewis, appended"); };
    const auto nothing = [](const std::string&) {};
    const int points = forEachKillPoint(dir, folder, append, nothing, [&](const std::string& table) {
        const std::string killed = fs::path(table).parent_path().string();
        for (const Then& then : thens) {
            SCOPED_TRACE(then.what);
            const std::string copy = dir.file("v");
            fs::remove_all(copy);
            fs::copy(killed, copy);
            const std::string t = copy + "/emp.dbf";
            if (then.ourOpeningFirst) {
                Table ours;
                ASSERT_TRUE(ours.open(t, {ShareMode::Shared, true})) << ours.errorText();
            }
            otherProgramRecalls(t, row, then.status);
            Table check;
            ASSERT_TRUE(check.open(t, {ShareMode::Shared, true})) << check.errorText();
            if (!check.reindexNeeded().empty()) continue; // named: the re-index keys every row
            EXPECT_EQ(rowsWithoutTheirKeys(check), 0);
        }
    });
    EXPECT_GT(points, 3);
}

// The note's room is outside input. Bytes of another program there (a
// collation) are no note: they stay as they are, and a change of leaves goes
// through the journal instead. A note of ours naming what is not there (a row
// past the table's end, a tag the index lacks, an old key of another length)
// and a row whose keys another program's write left wrong: the opening keys
// that row again and is otherwise untouched by it.
TEST(KilledLeavesChange, WhatStandsInTheNotesRoomIsCheckedNotTrusted) {
    ScratchDir dir;
    const std::string table = makeStart(dir);
    const std::string index = fs::path(table).replace_extension(".cdx").string();
    auto putRoom = [&](const std::string& bytes) {
        std::string b = readFile(index);
        b.replace(cdx::kNoteAt, bytes.size(), bytes);
        writeFile(index, b);
    };
    {
        SCOPED_TRACE("another program's bytes");
        std::string foreign(cdx::kNoteRoom, '\0');
        foreign[3] = 0x41;
        putRoom(foreign);
        // Killed at each of its writes: with no note to name its row, only
        // the journal does; every kill point ends sound or named.
        const Sweep sweep = killAtEveryWrite(dir, fs::path(table).parent_path().string(), statusChange);
        EXPECT_GT(sweep.journals, 0) << "the change went out with neither a note nor a journal";
        const std::string killed = dir.file("k"); // where the last run went to its end
        EXPECT_EQ(readFile(killed + "/emp.cdx").substr(cdx::kNoteAt, cdx::kNoteRoom), foreign);
        EXPECT_FALSE(fs::exists(Cdx::journalPathOf(killed + "/emp.cdx")));
        putRoom(std::string(cdx::kNoteRoom, '\0'));
    }
    {
        SCOPED_TRACE("a note naming what is not there, and a row written without its keys");
        // Row 60's name changed in the table alone, as another program writes a row before its keys.
        Table t;
        ASSERT_TRUE(t.open(table, {ShareMode::Shared, false}));
        std::vector<cdx::NoteEntry> keysOf60; // every tag, with the key row 60 has in it now
        uint32_t nameTag = 0;
        for (int o = 1; o <= t.orderCount(); ++o) {
            const uint32_t header = t.index()->tag(static_cast<size_t>(o - 1)).headerOffset;
            keysOf60.push_back({header, t.expectedKey(o, 60)});
            if (t.orderName(o) == "NAME") nameTag = header;
        }
        EXPECT_TRUE(t.close()) << t.errorText();
        {
            RawRows raw(table);
            ASSERT_TRUE(raw.change(60, 1, 25, "Aaron, written alone"));
        }
        cdx::Note note;
        note.counter = 1;
        note.writer = 7;
        note.rows = {{60, keysOf60},
                     {kRows + 50, {{nameTag, tp::padRight("NOBODY", 25)}}},
                     {61, {{0x7FFFFE00, std::nullopt}, {nameTag, std::string("SHORT")}}}};
        const auto encoded = cdx::encodeNote(note);
        ASSERT_TRUE(encoded.has_value());
        putRoom(std::string(encoded->begin(), encoded->end()));
        Table check;
        ASSERT_TRUE(check.open(table, {ShareMode::Shared, true})) << check.errorText();
        std::vector<std::string> problems;
        checkOpenTable(check, problems);
        EXPECT_EQ(problems, std::vector<std::string>{});
        EXPECT_TRUE(check.reindexNeeded().empty()) << check.reindexNeeded();
        ASSERT_TRUE(check.setOrder("NAME") && check.seek(std::string("AARON, WRITTEN")));
        EXPECT_EQ(check.recNo(), 60);
    }
}

} // namespace
