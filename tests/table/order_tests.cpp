// Index orders of a table: walks and seeks on the fixtures (against what the
// other driver read from them), key upkeep, building tags, pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/dump.h"
#include "platform/table/keysort.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;

namespace {

// ---------------------------------------------------------------- the other driver's view

struct Entry {
    // One listed entry of a tag in the dump file: the row number, whether the row carries the
    // deletion mark, and the key text.
    long recno;
    bool deleted;
    std::string key; // character keys unescaped; others as printed
};

// One TAG block of the dump, with its entries in the order the other driver listed them. Type and
// descending come from the TAG line. The key format of the entries depends on the type.
struct DumpTag {
    std::string name;
    char type = 'C';
    bool descending = false;
    std::vector<Entry> entries;
};

// Turns each "\xHH" escape back into its byte and copies every other character as it is; for
// example "a\x20b" becomes "a b". An escape needs both hex digits present, so a trailing "\x4" is
// copied literally. std::stoi throws if the two characters are not hex.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
            // Together with the loop's own increment, this skips the backslash, the 'x' and both
            // digits.
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Parses fixturesDir()/dumps/<table>.txt line by line. A line starting "TAG " opens a tag, and the
// name is its third word. Lines that start with a blank and are longer than 11 characters are
// entries of the open tag. Any other line closes the tag, so entry-like lines before the first TAG
// or after a closing line are ignored.
std::vector<DumpTag> dumpTags(const std::string& table) {
    std::istringstream in(readFile(fixturesDir() + "/dumps/" + table + ".txt"));
    std::vector<DumpTag> tags;
    std::string line;
    bool inTag = false;
    while (std::getline(in, line)) {
        // rfind(..., 0) only matches at position 0, so this is a starts-with test.
        if (line.rfind("TAG ", 0) == 0) {
            DumpTag t;
            std::istringstream l(line);
            std::string word, n;
            l >> word >> n >> t.name;
            // The type is the single character right after " type=", e.g. 'C' for a character tag.
            t.type = line[line.find(" type=") + 6];
            t.descending = line.find("descending=Y") != std::string::npos;
            tags.push_back(t);
            inTag = true;
        } else if (inTag && line.size() > 11 && line[0] == ' ') {
            // Fixed columns: 0–7 hold the row number, column 9 holds '*' when the row is deleted,
            // and the key starts at column 11.
            Entry e{std::stol(line.substr(0, 8)), line[9] == '*', line.substr(11)};
            // Character keys are printed with one delimiter character on each side; both are
            // stripped before unescaping, so the key can be compared byte for byte with seek
            // values.
            if (tags.back().type == 'C') e.key = unescape(e.key.substr(1, e.key.size() - 2));
            tags.back().entries.push_back(e);
        } else {
            // Any line that is neither a TAG line nor an entry ends the current tag, so later
            // entry-shaped lines are not appended to it.
            inTag = false;
        }
    }
    return tags;
}

class FixtureTest : public FolderTest {
protected:
    // Every fixture is copied into the test's own folder first, so the tests open copies and never
    // the files under fixturesDir().
    void SetUp() override {
        FolderTest::SetUp();
        copyFixtures(dir_.path());
    }
    // A shared opening with the second option set. The fixture tests only read through it.
    static OpenOptions readOnly() { return {ShareMode::Shared, true}; }
};

// Record numbers of a full walk in the current order, forward or backward.
std::vector<long> walk(Table& t, bool backward) {
    // Collects recNo() at each stop, from goTop() until eof() or from goBottom() until bof(). The
    // backward list is therefore in visiting order, and callers compare it with the reversed
    // forward list.
    std::vector<long> out;
    if (!backward)
        for (t.goTop(); !t.eof(); step(t))
            out.push_back(t.recNo());
    else
        for (t.goBottom(); !t.bof(); step(t, -1))
            out.push_back(t.recNo());
    return out;
}

TEST_F(FixtureTest, EveryTagWalksInTheOtherDriversOrderBothWays) {
    // EMPTY is included, so a tag with no entries must give two empty walks.
    for (const char* name : {"EMP", "DESCTAB", "BIG", "EMPTY"}) {
        const auto tags = dumpTags(name);
        Table t;
        ASSERT_TRUE(t.open(name, readOnly())) << t.errorText();
        // The dump's tag list must match the index one for one. Tags are numbered 1..n in the
        // dump's order (checked below through indexOrd()).
        ASSERT_EQ(t.orderCount(), static_cast<int>(tags.size()));
        for (bool hidden : {false, true}) {
            // tableSettings() is shared by every Table. Each pass sets deletedHidden before
            // walking, and the expected list drops deleted entries only when they are hidden.
            tableSettings().deletedHidden = hidden;
            for (size_t i = 0; i < tags.size(); ++i) {
                SCOPED_TRACE(std::string(name) + " " + tags[i].name + (hidden ? " hidden" : " shown"));
                ASSERT_TRUE(t.setOrder(tags[i].name));
                EXPECT_EQ(t.indexOrd(), static_cast<int>(i) + 1);
                std::vector<long> want;
                for (const Entry& e : tags[i].entries)
                    if (!hidden || !e.deleted) want.push_back(e.recno);
                EXPECT_EQ(walk(t, false), want);
                std::reverse(want.begin(), want.end());
                EXPECT_EQ(walk(t, true), want);
            }
        }
    }
}

TEST_F(FixtureTest, OrdersByNameNumberAndNone) {
    Table t;
    ASSERT_TRUE(t.open("emp", readOnly()));
    EXPECT_EQ(t.indexOrd(), 0); // natural order until one is chosen
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.orderName(1), "NAME");
    EXPECT_EQ(t.orderKey(4), "DEPT + NAME");
    // orderPos matches the tag name without regard to case ("deptname" finds DEPTNAME at 4).
    EXPECT_EQ(t.orderPos("deptname"), 4);
    ASSERT_TRUE(t.setOrder(2));
    EXPECT_EQ(t.orderName(t.indexOrd()), "NAME_ID");
    t.goTo(7);
    ASSERT_TRUE(t.setOrder("salary"));
    EXPECT_EQ(t.recNo(), 7); // choosing an order keeps the row
    // A failed choice reports NotFound and keeps the order in force: SALARY, at position 6.
    EXPECT_FALSE(t.setOrder("NOSUCH"));
    EXPECT_EQ(t.status(), Status::NotFound);
    EXPECT_EQ(t.indexOrd(), 6);
    // With six tags, 7 is out of range and refused; 0 always means natural order.
    EXPECT_FALSE(t.setOrder(7));
    EXPECT_TRUE(t.setOrder(0));
    t.goTop();
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_FALSE(t.seek(std::string("X"))); // no order: no seek
}

// The seek a driver must do, worked out on the other driver's entries: the first
// entry in tag order whose key, on the value's length, is not before the value.
struct Expect {
    // What a correct driver ends on: at end of file or not, the row it stands on, and whether the
    // key matched.
    bool eof;
    long recno;
    bool found;
};

// Linear model of a seek over the dump's entries. Each key is compared with the value over their
// common length. A key that is shorter than the value but equal on that length sorts before it. A
// key that begins with the value compares equal. Example: value "NGUY" against key "NGUYEN, ZOE"
// gives 0, so the scan stops there. Key "AB" against value "ABC" gives −1, so the scan goes on.
// The empty value compares equal to the first entry and is found there.
Expect modelSeek(const DumpTag& tag, const std::string& value, bool soft, bool hidden) {
    size_t i = 0;
    for (; i < tag.entries.size(); ++i) {
        const std::string& k = tag.entries[i].key;
        const int c = std::memcmp(k.data(), value.data(), std::min(k.size(), value.size()));
        const int cmp = c != 0 ? c : (k.size() < value.size() ? -1 : 0);
        // An ascending tag stops at the first key not below the value; a descending tag stops at
        // the first key not above it.
        if (tag.descending ? cmp <= 0 : cmp >= 0) break;
    }
    // Hidden deleted rows are passed over even when they hold the matching key, so the next
    // visible entry decides (see BROWN, MARTA below).
    while (hidden && i < tag.entries.size() && tag.entries[i].deleted)
        ++i;
    // Running off the end means end of file and not found, soft or not.
    if (i == tag.entries.size()) return {true, 0, false};
    const bool found = tag.entries[i].key.compare(0, value.size(), value) == 0;
    // A hard seek that lands on a key not beginning with the value counts as end of file. A soft
    // seek stays on that entry with found false.
    if (!found && !soft) return {true, 0, false};
    return {false, tag.entries[i].recno, found};
}

TEST_F(FixtureTest, CharacterSeeksMatchTheOtherDriversEntries) {
    struct Source {
        const char* table;
        const char* tag;
    };
    // A fixed seed, so every run seeks the same values.
    std::mt19937 rng(7);
    for (const Source& s : {Source{"EMP", "NAME"}, Source{"EMP", "PASSWORD"}, Source{"EMP", "DEPTNAME"},
                            Source{"DESCTAB", "CODE_D"}, Source{"DESCTAB", "LIVE"},
                            Source{"DESCTAB", "CODE_U"}, Source{"BIG", "CODE"}}) {
        DumpTag tag;
        for (auto& t : dumpTags(s.table))
            if (t.name == s.tag) tag = t;
        ASSERT_FALSE(tag.entries.empty());
        Table t;
        ASSERT_TRUE(t.open(s.table, readOnly()));
        ASSERT_TRUE(t.setOrder(s.tag));
        // Values: whole keys, trimmed keys, prefixes, keys with a byte changed.
        std::vector<std::string> values{"", " ", "ZZZZZZZZZZZZ", "\x7F"};
        // 120 values are derived from random keys, cycling through whole keys, right-trimmed keys,
        // prefixes and changed keys. They sit next to the fixed edge values: empty, one blank,
        // beyond every key, and a high byte.
        for (int n = 0; n < 120; ++n) {
            std::string k = tag.entries[rng() % tag.entries.size()].key;
            switch (n % 4) {
            case 0:
                values.push_back(k);
                break;
            case 1:
                values.push_back(trimRight(k));
                break;
            case 2:
                // The prefix length runs from 1 to the whole key.
                values.push_back(k.substr(0, 1 + rng() % k.size()));
                break;
            default:
                // One byte moves down by one, stays, or moves up by one (rng() % 3 − 1 gives −1, 0
                // or 1). The result lands between neighbouring keys or on one.
                k[rng() % k.size()] += static_cast<char>(rng() % 3) - 1;
                values.push_back(trimRight(k));
            }
        }
        // Every value is tried in all four combinations of hard/soft seek and shown/hidden deleted
        // rows, against the same model.
        for (bool hidden : {false, true})
            for (bool soft : {false, true})
                for (const std::string& v : values) {
                    SCOPED_TRACE(std::string(s.table) + "." + s.tag + " [" + v + "]" + (soft ? " soft" : "") +
                                 (hidden ? " hidden" : ""));
                    tableSettings().deletedHidden = hidden;
                    const Expect want = modelSeek(tag, v, soft, hidden);
                    t.seek(v, soft);
                    EXPECT_EQ(t.eof(), want.eof);
                    EXPECT_EQ(t.found(), want.found);
                    // At end of file the table must stand one past the last row, lastRec() + 1.
                    if (!want.eof)
                        EXPECT_EQ(t.recNo(), want.recno);
                    else
                        EXPECT_EQ(t.recNo(), t.lastRec() + 1);
                }
    }
}

TEST_F(FixtureTest, SeeksOnTheEmployeeFixture) {
    Table t;
    ASSERT_TRUE(t.open("EMP", readOnly()));
    ASSERT_TRUE(t.setOrder("NAME"));
    struct Case {
        const char* value;
        bool soft, hidden;
        long recno; // 0: end of file
        bool found;
    };
    const Case cases[] = {
        {"NGUYEN, ZOE", false, false, 3, true},     // exact
        {"NGUYEN, ZOE    ", false, false, 3, true}, // trailing blanks inside the key width
        {"MACDONALD, ANNA", false, false, 1, true},
        {"ZZZ", false, false, 0, false},          // missing: end of file
        {"ZZZ", true, false, 0, false},           // nothing after it either
        {"BROWN, MARTA", false, false, 13, true}, // the first BROWN, MARTA is deleted ...
        {"BROWN, MARTA", false, true, 23, true},  // ... and passed over when hidden
    };
    // deletedHidden is set per case, because the two BROWN, MARTA cases depend on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        tableSettings().deletedHidden = c.hidden;
        t.seek(std::string(c.value), c.soft);
        EXPECT_EQ(t.found(), c.found);
        EXPECT_EQ(t.eof(), c.recno == 0);
        if (c.recno) {
            EXPECT_EQ(t.recNo(), c.recno);
        }
    }
    // A partial value finds the first key that begins with it; a soft seek of a
    // missing value stops on the next key.
    tableSettings().deletedHidden = false;
    // The hard seek finds "NGUY" as a prefix of a longer key.
    ASSERT_TRUE(t.seek(std::string("NGUY")));
    EXPECT_TRUE(t.found());
    EXPECT_EQ(upper(t.getString("NAME")).rfind("NGUY", 0), 0u);
    const std::string firstNguy = t.getString("NAME");
    // The row before the found one must not begin with NGUY. This shows the seek landed on the
    // first such key, not on any of them.
    EXPECT_TRUE(t.skip(-1)) << t.errorText();
    EXPECT_NE(upper(t.getString("NAME")).rfind("NGUY", 0), 0u);
    // No key begins with NGUX, so the soft seek stops on the next key in order, the same first
    // NGUY row as above.
    t.seek(std::string("NGUX"), true);
    EXPECT_FALSE(t.found());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.getString("NAME"), firstNguy);
    // Numeric and date seeks compare whole keys.
    ASSERT_TRUE(t.setOrder("SALARY"));
    // A numeric seek matches the whole value. −792.08 has no exact key, and a hard seek then ends
    // at end of file.
    t.seek(-792.07);
    EXPECT_TRUE(t.found());
    EXPECT_EQ(t.recNo(), 5);
    t.seek(-792.08);
    EXPECT_FALSE(t.found());
    EXPECT_TRUE(t.eof());
    // A seek value of the wrong type is refused with TypeMismatch rather than converted.
    EXPECT_FALSE(t.seek(std::string("12"))); // a text value on a numeric order
    EXPECT_EQ(t.status(), Status::TypeMismatch);
    Table d;
    ASSERT_TRUE(d.open("DESCTAB", readOnly()));
    ASSERT_TRUE(d.setOrder("WHEN"));
    d.seek(Date::fromYmd(2001, 6, 26));
    EXPECT_TRUE(d.found());
    EXPECT_EQ(d.recNo(), 2);
    ASSERT_TRUE(d.setOrder("FLAG"));
    // A logical tag is sought by a bool. The row found must hold true in FLAG.
    d.seek(true);
    EXPECT_TRUE(d.found());
    EXPECT_TRUE(d.getLogical("FLAG"));
}

TEST_F(FixtureTest, DescendingTagBottomThenBack) {
    const auto tags = dumpTags("DESCTAB");
    Table t;
    ASSERT_TRUE(t.open("DESCTAB", readOnly()));
    for (const char* tag : {"CODE_D", "AMOUNT_D"}) {
        SCOPED_TRACE(tag);
        ASSERT_TRUE(t.setOrder(tag));
        // The tags are numbered in the dump's order, so indexOrd() − 1 picks this tag's dump
        // entries.
        const auto& entries = tags[static_cast<size_t>(t.indexOrd() - 1)].entries;
        t.goBottom();
        EXPECT_EQ(t.recNo(), entries.back().recno);
        // From the bottom of a descending tag, one step back reaches the second-to-last listed
        // entry.
        EXPECT_TRUE(t.skip(-1)) << t.errorText();
        EXPECT_EQ(t.recNo(), entries[entries.size() - 2].recno);
        t.goTop();
        EXPECT_EQ(t.recNo(), entries.front().recno);
        // A step back from the top still returns true but sets bof(). The table stays on the first
        // entry's row.
        EXPECT_TRUE(t.skip(-1)) << t.errorText();
        EXPECT_TRUE(t.bof());
        EXPECT_EQ(t.recNo(), entries.front().recno);
    }
}

// ---------------------------------------------------------------- changes through the index

class IndexTest : public FolderTest {
protected:
    // hardCommit is a shared setting; each IndexTest sets it off in SetUp.
    void SetUp() override {
        FolderTest::SetUp();
        tableSettings().hardCommit = false; // no disk flushes: nothing here can see them
    }
    // Unlike FixtureTest, only the named pair is copied (just the DBF when withIndex is false).
    // Each test starts from the untouched fixture.
    void copyFixture(const std::string& base, bool withIndex = true) {
        for (const char* ext : {".DBF", ".CDX"}) {
            if (!withIndex && std::string(ext) == ".CDX") continue;
            writeFile(dir_.file(base + ext), readFile(fixturesDir() + "/" + base + ext));
        }
    }
    // An empty list means the open table and every one of its tags agree.
    std::vector<std::string> check(Table& t) {
        std::vector<std::string> problems;
        checkOpenTable(t, problems);
        return problems;
    }
    // Opens a new Table on the file, so the check sees what was written to disk. A failed opening
    // comes back as a one-item list, which makes the comparison with an empty list print the
    // error.
    std::vector<std::string> checkFile(const std::string& name) {
        Table t;
        if (!t.open(name, {ShareMode::Shared, true})) return {"cannot open: " + t.errorText()};
        return check(t);
    }
};

TEST_F(IndexTest, ChangedFixtureStillPassesTheCheck) {
    copyFixture("EMP");
    Table t;
    ASSERT_TRUE(t.open("emp"));
    ASSERT_TRUE(t.hasIndex());
    ASSERT_TRUE(t.setOrder("NAME"));
    // Rename row 3, delete row 4, recall row 2, append a row.
    t.goTo(3);
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.fieldPut("NAME", std::string("Aardvark, Anna")));
    ASSERT_TRUE(t.fieldPut("SALARY", 1.5));
    ASSERT_TRUE(t.commit()) << t.errorText(); // row 3 and its keys: a move writes nothing
    t.goTo(4);
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.deleteRecord() && t.commit());
    t.goTo(2);
    ASSERT_TRUE(t.rlock());
    // The recall is not committed on its own; the commit after the append follows it.
    ASSERT_TRUE(t.recall());
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("NAME", std::string("Zyx, New")));
    ASSERT_TRUE(t.fieldPut("NAME_ID", std::string("Z999")));
    ASSERT_TRUE(t.commit());
    ASSERT_TRUE(t.unlock());
    // After a rename, a delete, a recall and an append, every tag must still match the rows.
    EXPECT_EQ(check(t), std::vector<std::string>{});
    // The renamed row stands at its new place in the order.
    ASSERT_TRUE(t.seek(std::string("AARDVARK")));
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_TRUE(t.skip(-1)) << t.errorText();
    // The row before the renamed one sorts below AARDVARK, so the rename really moved row 3 to its
    // new place.
    EXPECT_LT(upper(t.getString("NAME")), std::string("AARDVARK"));
    ASSERT_TRUE(t.seek(std::string("ZYX, NEW")));
    // EMP holds 500 rows, so the appended row is 501.
    EXPECT_EQ(t.recNo(), 501);
    ASSERT_TRUE(t.setOrder("SALARY"));
    ASSERT_TRUE(t.seek(1.5));
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_TRUE(t.close()) << t.errorText();
    EXPECT_EQ(checkFile("emp"), std::vector<std::string>{});
    int status = -1;
    // The external dbftool must also accept the files once the table is closed.
    const std::string out = runCommand(dbftoolPath() + " check " + dir_.file("EMP.DBF"), &status);
    EXPECT_EQ(status, 0) << out;
}

TEST_F(IndexTest, ChangesReachDescendingUniqueAndConditionTags) {
    copyFixture("DESCTAB");
    // Deleted rows are hidden for every seek below, so LIVE's row 4 cannot be found through a
    // hidden deleted entry either.
    tableSettings().deletedHidden = true;
    Table t;
    ASSERT_TRUE(t.open("desctab"));
    // DESCTAB carries seven tags: descending, unique and condition tags among them.
    ASSERT_EQ(t.orderCount(), 7);
    auto change = [&](long recno, const char* field, const Value& v) {
        t.goTo(recno);
        ASSERT_TRUE(t.rlock());
        ASSERT_TRUE(t.fieldPut(field, v)) << t.errorText();
        ASSERT_TRUE(t.commit());
    };
    change(1, "CODE", std::string("Q001"));  // the only A026: its unique entry moves
    change(25, "CODE", std::string("C003")); // a second C002 (row 2 holds the unique key)
    change(3, "AMOUNT", -5.0);               // leaves POSAMT (AMOUNT > 0)
    change(7, "WHEN", Date());
    change(7, "FLAG", true);
    t.goTo(4);
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.deleteRecord() && t.commit()); // leaves LIVE (! DELETED())
    t.goTo(50);
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.recall()); // joins LIVE
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("CODE", std::string("A000")));
    ASSERT_TRUE(t.fieldPut("AMOUNT", 12.5));
    ASSERT_TRUE(t.fieldPut("WHEN", Date::fromYmd(2001, 1, 1)));
    ASSERT_TRUE(t.commit());
    ASSERT_TRUE(t.unlock());
    EXPECT_EQ(check(t), std::vector<std::string>{});

    struct Seek {
        const char* tag;
        Value value;
        long recno; // 0: not found
    };
    // Zero marks a value the tag must no longer hold. A026 left CODE_U with row 1, and row 61 is
    // the row appended above (DESCTAB holds 60 rows).
    const Seek seeks[] = {{"CODE_U", std::string("Q001"), 1},     {"CODE_U", std::string("A026"), 0},
                          {"CODE_U", std::string("C003"), 25},    {"CODE_U", std::string("C002"), 2},
                          {"POSAMT", std::string("B038"), 0},     {"LIVE", std::string("D001"), 50},
                          {"CODE_D", std::string("A000"), 61},    {"AMOUNT_D", -5.0, 3},
                          {"WHEN", Date::fromYmd(2001, 1, 1), 61}};
    for (const Seek& s : seeks) {
        SCOPED_TRACE(s.tag);
        ASSERT_TRUE(t.setOrder(s.tag));
        EXPECT_EQ(t.seek(s.value), s.recno != 0);
        if (s.recno) {
            EXPECT_EQ(t.recNo(), s.recno);
        }
    }
    EXPECT_TRUE(t.close()) << t.errorText();
    EXPECT_EQ(checkFile("DESCTAB"), std::vector<std::string>{});
}

TEST_F(IndexTest, CheckFindsWhatAnIndexDoesNotMatch) {
    copyFixture("EMP");
    std::string dbf = readFile(dir_.file("EMP.DBF"));
    // Row 3's name changed behind the index's back, and the last row cut off.
    dbf.replace(322 + 2 * 86 + 1, 5, "QQQQQ");
    // 322 + 499·86 keeps exactly 499 rows and drops row 500 with everything after it.
    dbf.resize(322 + 499 * 86);
    writeFile(dir_.file("EMP.DBF"), dbf);
    int status = -1;
    const std::string out = runCommand(dbftoolPath() + " check " + dir_.file("EMP.DBF"), &status);
    // Exit status 1 is expected when errors are found; 0 means the check passed (as in the tests
    // above).
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("ERROR tag NAME: row 3 has key [NGUYEN, ZOE"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR tag NAME_ID: entry for row 500, which does not exist"), std::string::npos)
        << out;
    // The summary line must count the 499 rows left and all six tags.
    EXPECT_NE(out.find("CHECK EMP.DBF rows=499 tags=6 errors="), std::string::npos) << out;
}

TEST_F(IndexTest, OtherProcessSeesARenamedRowAtItsNewPlace) {
    copyFixture("EMP");
    Session other(dir_.file("EMP.DBF"));
    ASSERT_TRUE(other.opened());
    ASSERT_TRUE(other.yes("order NAME"));
    // The other process answers a seek with the row number, or "0" when nothing is found.
    EXPECT_EQ(other.ask("seek NGUYEN, ZOE"), "3");
    EXPECT_EQ(other.ask("seek QUENTIN"), "0");

    Table t;
    ASSERT_TRUE(t.open("EMP"));
    t.goTo(3);
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.fieldPut("NAME", std::string("Quentin, Zoe")));
    ASSERT_TRUE(t.commit());
    ASSERT_TRUE(t.unlock());
    EXPECT_EQ(other.ask("seek QUENTIN"), "3");
    // The old key must no longer lead to row 3 in the other process either.
    EXPECT_NE(other.ask("seek NGUYEN, ZOE"), "3");
    // And the other way round: the other process changes, we see it.
    ASSERT_TRUE(other.yes("rlock 3"));
    ASSERT_TRUE(other.yes("put NAME Nguyen, Zoe"));
    ASSERT_TRUE(other.yes("commit"));
    ASSERT_TRUE(other.yes("unlock"));
    ASSERT_TRUE(t.setOrder("NAME"));
    ASSERT_TRUE(t.seek(std::string("NGUYEN, ZOE")));
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_FALSE(t.seek(std::string("QUENTIN")));
}

// Every index written anew goes where every DBFCDX driver looks for it on a
// file system that tells case apart: the table file's stem as it stands on
// disk, then ".cdx". An index under another case is still opened (the
// derived one first where both stand); an exclusive build of the tags or a
// pack puts the new index under the derived name and leaves no other.
TEST_F(IndexTest, IndexesGoUnderTheTableStemAsOnDiskThenCdx) {
    namespace fs = std::filesystem;
    // Each case runs twice, once with an index build and once with a pack, so 16 folders are made.
    struct Case {
        const char* table;
        const char* before; // the index the table has beforehand, under this name ("": none)
        const char* spare;  // a second file under another case, not an index ("": none)
    };
    const Case cases[] = {
        {"BOOKINGS.DBF", "", ""},          {"Emp.dbf", "", ""},
        {"history.dbf", "", ""},           {"BOOKINGS.DBF", "BOOKINGS.CDX", ""},
        {"Emp.dbf", "EMP.CDX", ""},        {"Emp.dbf", "emp.cdx", ""},
        {"Emp.dbf", "Emp.cdx", "EMP.CDX"}, {"RESTYPES.DBF", "RESTYPES.cdx", "restypes.CDX"},
    };
    int n = 0;
    for (const Case& c : cases)
        for (bool pack : {false, true}) {
            SCOPED_TRACE(std::string(c.table) + " beside [" + c.before + "] [" + c.spare + "], " +
                         (pack ? "pack" : "index build"));
            // A folder per run keeps one case's files from being found by the next.
            const std::string folder = dir_.file("f" + std::to_string(n++));
            fs::create_directory(folder);
            const std::string table = folder + "/" + c.table;
            // The stem is everything before the first dot, in the case it has on disk, e.g. "Emp"
            // for "Emp.dbf".
            const std::string stem = std::string(c.table).substr(0, std::string(c.table).find('.'));
            ASSERT_TRUE(Table::create(table, {{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}}));
            {
                Table t;
                ASSERT_TRUE(t.open(table, {ShareMode::Exclusive, false}));
                for (int r = 1; r <= 6; ++r) {
                    ASSERT_TRUE(t.append());
                    ASSERT_TRUE(t.fieldPut("NAME", "N" + std::to_string(10 - r)));
                    ASSERT_TRUE(t.fieldPut("AGE", double(20 + r)));
                    // Row 3 is deleted, so a pack leaves 5 of the 6 rows.
                    if (r == 3) {
                        ASSERT_TRUE(t.deleteRecord());
                    }
                }
                // A tag made here lands in <stem>.cdx. The rename below then gives the index the
                // case the row asks for.
                if (*c.before) {
                    ASSERT_TRUE(t.createOrder("NAME", "NAME"));
                }
            }
            // Only renamed when the wanted name differs from the stem-derived one.
            if (*c.before && stem + ".cdx" != c.before)
                fs::rename(folder + "/" + stem + ".cdx", folder + "/" + c.before);
            // The spare is 1024 'Z' bytes: a file whose name fits an index but whose bytes are not
            // one.
            if (*c.spare) writeFile(folder + "/" + c.spare, std::string(1024, 'Z'));
            {
                Table t;
                ASSERT_TRUE(t.open(table, {ShareMode::Shared, true})) << t.errorText();
                // Before the change, a shared opening must find the index whatever its case: one
                // tag when there is one, none otherwise.
                EXPECT_EQ(t.orderCount(), *c.before ? 1 : 0);
            }
            Table t;
            ASSERT_TRUE(t.open(table, {ShareMode::Exclusive, false})) << t.errorText();
            // A pack with no index first makes the NAME tag, so the pack has a tag to rebuild.
            if (pack && !*c.before) {
                ASSERT_TRUE(t.createOrder("NAME", "NAME"));
            }
            // The build adds an AGE tag without a condition; the pack rebuilds whatever tags
            // exist.
            ASSERT_TRUE(pack ? t.pack() : t.createOrders({{"AGE", "AGE", ""}})) << t.errorText();
            ASSERT_TRUE(t.close());
            std::vector<std::string> names;
            for (const std::string& f : indexFilesBeside(table))
                names.push_back(baseFileName(f));
            // Afterwards only the stem-derived "<stem>.cdx" is listed as an index beside the
            // table.
            EXPECT_EQ(names, std::vector<std::string>{stem + ".cdx"});
            ASSERT_TRUE(t.open(table, {ShareMode::Shared, true})) << t.errorText();
            // Pack: only NAME, so 1. Build without a prior index: only AGE, so 1. Build beside the
            // renamed index: NAME and AGE, so 2.
            EXPECT_EQ(t.orderCount(), pack || !*c.before ? 1 : 2);
            // The pack removed deleted row 3: 6 − 1 = 5.
            EXPECT_EQ(t.lastRec(), pack ? 5 : 6);
            EXPECT_EQ(check(t), std::vector<std::string>{});
        }
}

TEST_F(IndexTest, CreatingTheFirstTagMakesTheIndexAndSwitchesTheLockOffsets) {
    ASSERT_TRUE(Table::create("PEOPLE.DBF", {{"NAME", 'C', 20, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0}}));
    Table t;
    ASSERT_TRUE(t.open("people"));
    // "Alpha" and "alpha" collide once the key is upper-cased, so their order must fall back on
    // row number.
    const char* names[] = {"delta", "Alpha", "charlie", "bravo", "echo", "alpha"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("NAME", std::string(names[i])));
        ASSERT_TRUE(t.fieldPut("AGE", double(60 - 7 * i)));
        ASSERT_TRUE(t.fieldPut("BORN", Date::fromYmd(1990 + i % 3, 1 + i, 1)));
    }
    ASSERT_TRUE(t.commit());
    ASSERT_TRUE(t.unlock());
    EXPECT_FALSE(t.hasIndex());
    ASSERT_TRUE(t.createOrder("NAME", "UPPER(NAME)")) << t.errorText();
    // The new index is named after the stem as on disk with a lower-case ".cdx".
    EXPECT_EQ(indexFilesBeside(dir_.file("PEOPLE.DBF")), std::vector<std::string>{dir_.file("PEOPLE.cdx")});
    // Byte 28 of the DBF header is its flag byte; its low bit must be set once the table has an
    // index.
    EXPECT_EQ(uint8_t(readFile(dir_.file("PEOPLE.DBF"))[28]) & 1, 1);
    EXPECT_EQ(t.indexOrd(), 1);
    // Upper-cased names: ALPHA (2), ALPHA (6), BRAVO (4), CHARLIE (3), DELTA (1), ECHO (5). The
    // equal ALPHA keys stay in row order.
    EXPECT_EQ(walk(t, false), (std::vector<long>{2, 6, 4, 3, 1, 5}));
    // Ages are 60 − 7i: 60, 53, 46, 39, 32, 25. The condition AGE > 30 drops row 6 (25). With the
    // last argument true the walk runs from highest age to lowest, giving rows 1 to 5. The new tag
    // becomes the current order.
    ASSERT_TRUE(t.createOrder("AGE", "AGE", "AGE > 30", false, true)) << t.errorText();
    EXPECT_EQ(walk(t, false), (std::vector<long>{1, 2, 3, 4, 5})); // 60, 53, 46, 39, 32
    ASSERT_TRUE(t.createOrder("BORN", "DTOS(BORN)+NAME"));
    EXPECT_EQ(t.orderCount(), 3);
    // An unknown field in the expression is refused with BadArgument.
    EXPECT_FALSE(t.createOrder("BAD", "NOSUCHFIELD"));
    EXPECT_EQ(t.status(), Status::BadArgument);
    EXPECT_FALSE(t.createOrder("EMPTYKEY", "TRIM(NAME)")); // key length 0 on a blank row
    // Neither failed build added a tag.
    EXPECT_EQ(t.orderCount(), 3);

    // Row locks now sit at the offsets used with an index.
    Session other(dir_.file("PEOPLE.DBF"));
    ASSERT_TRUE(other.opened());
    // The other process holds row 3's lock while this process probes it from outside.
    ASSERT_TRUE(other.yes("rlock 3"));
    // A fresh descriptor gets its own open file description, so F_OFD_GETLK reports the other
    // process's lock instead of ignoring it.
    int fd = ::open(dir_.file("PEOPLE.DBF").c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // The probe expects row 3's lock at byte 0x7FFFFFFE minus the row number, the offset the test
    // name calls the one used with an index.
    fl.l_start = 0x7FFFFFFE - 3;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &fl), 0);
    EXPECT_NE(fl.l_type, F_UNLCK);
    ::close(fd);
    t.goTo(3);
    // The other process holds the row, so this Table's lock must fail.
    EXPECT_FALSE(t.rlock());

    // Grown row by row, as well: appends and changes reach every tag.
    for (int i = 0; i < 300; ++i) {
        // 300 appends under three tags, names spread by (i·7919) mod 1000, and every fifth new row
        // deleted.
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("NAME", "n" + std::to_string((i * 7919) % 1000)));
        ASSERT_TRUE(t.fieldPut("AGE", double(i % 90)));
        if (i % 5 == 0) {
            ASSERT_TRUE(t.deleteRecord());
        }
    }
    ASSERT_TRUE(t.commit());
    EXPECT_TRUE(t.unlock()) << t.errorText();
    // Ends the other session before closing, so its lock on row 3 is gone when the table is
    // closed.
    other.finish();
    EXPECT_TRUE(t.close()) << t.errorText();
    EXPECT_EQ(checkFile("people"), std::vector<std::string>{});
}

// Keys of plain field tags are read from the record bytes; they must be exactly
// what the expression gives, whatever the bytes hold.
TEST_F(IndexTest, FieldKeysEqualEvaluatedKeys) {
    ASSERT_TRUE(Table::create("K.DBF", {{"C", 'C', 6, 0}, {"D", 'D', 8, 0}, {"N", 'N', 4, 0}}));
    Table t;
    ASSERT_TRUE(t.open("K", {ShareMode::Exclusive, false}));
    // The dates include blanks, a non-digit, 30 February, all zeros and an end-of-range date. They
    // are written as raw bytes, so the key code sees them unchecked.
    const char* dates[] = {"20240229", "        ", "2023x101", "20230230", "00000000", "99991231"};
    // Texts include an empty one, a leading blank, a full-width value and control bytes.
    const char* texts[] = {"abc", "M\xFCller", "  x y", "ZZZZZZ", "", "\x01\x7Fz"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPutBytes(1, texts[i]));
        ASSERT_TRUE(t.fieldPutBytes(2, dates[i]));
    }
    // The second form of each pair is evaluated (an empty literal stops the shortcut).
    const std::pair<const char*, const char*> pairs[] = {
        {"DTOS(D)+UPPER(C)", "DTOS(D)+UPPER(C)+''"},
        {"c + dtos( d )", "C+DTOS(D)+''"},
        {"Upper( C )", "UPPER(C)+''"},
        {"substr( c, 2 ,3 )+DTOS(D)", "SUBSTR(C,2,3)+DTOS(D)+''"},
        {"SUBSTR(C,1,6)+SUBSTR(C,6,1)", "SUBSTR(C,1,6)+SUBSTR(C,6,1)+''"}};
    for (const auto& [fast, slow] : pairs) {
        SCOPED_TRACE(fast);
        // The tag names stay the same in each round; orderPos looks them up again after each
        // build.
        ASSERT_TRUE(t.createOrder("FAST", fast)) << t.errorText();
        ASSERT_TRUE(t.createOrder("SLOW", slow)) << t.errorText();
        // expectedKey gives the key a tag should hold for a row; the field-byte form and the
        // evaluated form must agree for all six rows.
        for (long r = 1; r <= 6; ++r)
            EXPECT_EQ(t.expectedKey(t.orderPos("FAST"), r), t.expectedKey(t.orderPos("SLOW"), r));
        EXPECT_EQ(check(t), std::vector<std::string>{});
    }
    // A key that only begins with fields is evaluated whole.
    t.goTo(1);
    ASSERT_TRUE(t.fieldPut("N", 42.0));
    ASSERT_TRUE(t.createOrder("MIX", "C+STR(N,4)"));
    // C is "abc" padded to its width of 6 ("abc" + 3 blanks). STR(42,4) is "  42", so the key is
    // "abc" followed by 5 blanks and "42".
    EXPECT_EQ(t.expectedKey(t.orderPos("MIX"), 1), std::optional<std::string>("abc     42"));
}

// A build reads the table in blocks on several threads at once; the index it
// writes is byte for byte the one a build on one thread writes, for keys taken
// with the read (field bytes), keys the evaluator makes, and tags with a
// condition, over more blocks than are read ahead at a time.
TEST_F(IndexTest, ABuildOnSeveralThreadsWritesTheSameIndexAsOnOne) {
    // Fields total 30+6+6+8+3·250 = 800 bytes, plus the deletion flag, making 801 per row.
    ASSERT_TRUE(Table::create("WIDE.DBF", {{"NAME", 'C', 30, 0},
                                           {"ID", 'C', 6, 0},
                                           {"N", 'N', 6, 0},
                                           {"BORN", 'D', 8, 0},
                                           {"PAD", 'C', 250, 0},
                                           {"MORE", 'C', 250, 0},
                                           {"REST", 'C', 250, 0}}));
    {
        Table t;
        ASSERT_TRUE(t.open("WIDE", {ShareMode::Exclusive, false}));
        std::mt19937 rng(7);
        // 8,000 rows of 801 bytes: 25 blocks of a quarter megabyte.
        for (int r = 1; r <= 8000; ++r) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("NAME", "name " + std::to_string(rng() % 3000)));
            ASSERT_TRUE(t.fieldPut("ID", std::to_string(100000 + rng() % 900000)));
            ASSERT_TRUE(t.fieldPut("N", static_cast<double>(rng() % 1000)));
            // BORN is written as raw digits from 19500101 upwards, which need not be valid dates.
            ASSERT_TRUE(t.fieldPutBytes(4, std::to_string(19500101 + rng() % 700000)));
        }
        ASSERT_TRUE(t.commit());
    }
    // One tag per kind: a plain upper-case key, ID with the fourth option set, two evaluated keys
    // and one with a condition.
    const std::vector<Table::OrderRequest> orders = {{"NAME", "UPPER(NAME)", "", false, false},
                                                     {"ID", "ID", "", true, false},
                                                     {"BORN", "DTOS(BORN)+NAME", "", false, false},
                                                     {"NUM", "STR(N,6)+ID", "", false, false},
                                                     {"SOME", "NAME", "N < 300", false, false}};
    // The destructor puts the thread count back to 0 even when an ASSERT leaves the test early, so
    // later tests keep the default.
    struct ThreadsBack {
        ~ThreadsBack() { keysort::setThreads(0); }
    } back;
    std::string index[2];
    for (unsigned threads : {1u, 4u}) {
        keysort::setThreads(threads);
        Table t;
        ASSERT_TRUE(t.open("WIDE", {ShareMode::Exclusive, false}));
        // All tags in one pass, then one more built on its own.
        ASSERT_TRUE(t.createOrders(orders)) << t.errorText();
        ASSERT_TRUE(t.createOrder("ALONE", "ID+NAME")) << t.errorText();
        EXPECT_EQ(check(t), std::vector<std::string>{});
        EXPECT_TRUE(t.close()) << t.errorText();
        // The index is read after close, so both runs compare the files as written.
        index[threads == 1 ? 0 : 1] = readFile(dir_.file("WIDE.cdx"));
        // Removing the index makes the 4-thread round build from nothing, like the first.
        std::filesystem::remove(dir_.file("WIDE.cdx"));
    }
    // Guards that the index spans many pages, so matching files prove more than a trivial
    // equality.
    EXPECT_GT(index[0].size(), size_t(100000));
    EXPECT_TRUE(index[0] == index[1]) << "the index files differ";
}

TEST_F(IndexTest, PackRemovesDeletedRowsAndRebuildsTheTags) {
    copyFixture("EMP");
    Table t;
    ASSERT_TRUE(t.open("EMP", {ShareMode::Shared, false}));
    // A shared opening cannot pack: the call fails with InUse and the table is left open.
    EXPECT_FALSE(t.pack());
    EXPECT_EQ(t.status(), Status::InUse);
    EXPECT_TRUE(t.close()) << t.errorText();
    ASSERT_TRUE(t.open("EMP", {ShareMode::Exclusive, false}));
    std::vector<std::string> live;
    // Just after opening, no order is chosen, so this walk is in natural order and records the ids
    // of the rows that are not deleted.
    for (t.goTop(); !t.eof(); step(t))
        if (!t.deleted()) live.push_back(t.getString("NAME_ID"));
    ASSERT_LT(live.size(), 500u);
    // The order chosen before the pack must still be current after it (NAME_ID at 2).
    ASSERT_TRUE(t.setOrder("NAME_ID"));
    ASSERT_TRUE(t.pack()) << t.errorText();
    EXPECT_EQ(t.lastRec(), static_cast<long>(live.size()));
    EXPECT_EQ(t.indexOrd(), 2);
    EXPECT_EQ(t.orderCount(), 6);
    std::vector<std::string> after;
    // In natural order the surviving rows must keep their relative order: the same ids, none
    // deleted.
    ASSERT_TRUE(t.setOrder(0));
    for (t.goTop(); !t.eof(); step(t)) {
        EXPECT_FALSE(t.deleted());
        after.push_back(t.getString("NAME_ID"));
    }
    EXPECT_EQ(after, live);
    EXPECT_EQ(check(t), std::vector<std::string>{});
    EXPECT_TRUE(t.close()) << t.errorText();
    EXPECT_EQ(checkFile("EMP"), std::vector<std::string>{});
    const std::string b = readFile(dir_.file("EMP.DBF"));
    // Header plus one 86-byte record per live row plus one end-of-file byte, which must be 0x1A.
    EXPECT_EQ(b.size(), 322 + live.size() * 86 + 1);
    EXPECT_EQ(b.back(), '\x1A');
    // Nothing of the work files is left.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_.path()))
        files += e.is_regular_file();
    // Only EMP.DBF and EMP.CDX remain; any temporary file of the pack would raise the count.
    EXPECT_EQ(files, 2);
}

TEST_F(IndexTest, FullDiskDuringPackLeavesTheOldTableAndIndex) {
    copyFixture("EMP");
    const std::string dbf = readFile(dir_.file("EMP.DBF")), cdx = readFile(dir_.file("EMP.CDX"));
    // Fail the 1st, 2nd, ... write of the pack until it gets through.
    bool packed = false;
    // Fails each of the first 39 writes one at a time, then every 17th up to 400, until a pack
    // gets through.
    for (long n = 1; n < 400 && !packed; n += (n < 40 ? 1 : 17)) {
        SCOPED_TRACE(n);
        Table t;
        ASSERT_TRUE(t.open("EMP", {ShareMode::Exclusive, false}));
        // Writes are made to fail from the n-th on, and 0 lifts the limit before anything else is
        // written.
        File::failWritesAfter(n);
        packed = t.pack();
        File::failWritesAfter(0);
        if (packed) break;
        // A failed pack reports IoError with a message. The old table must stay readable through
        // its index and byte-identical on disk.
        EXPECT_EQ(t.status(), Status::IoError);
        EXPECT_FALSE(t.errorText().empty());
        // The table still works on the old files.
        ASSERT_TRUE(t.setOrder("NAME"));
        t.goTop();
        EXPECT_FALSE(t.eof());
        EXPECT_TRUE(t.close()) << t.errorText();
        EXPECT_EQ(readFile(dir_.file("EMP.DBF")), dbf);
        EXPECT_EQ(readFile(dir_.file("EMP.CDX")), cdx);
        int files = 0;
        for (auto& e : std::filesystem::directory_iterator(dir_.path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, 2);
    }
    EXPECT_TRUE(packed);
    EXPECT_EQ(checkFile("EMP"), std::vector<std::string>{});
}

TEST_F(IndexTest, MissingIndexMeansNaturalOrder) {
    copyFixture("EMP", false);
    Table t;
    // The file on disk is EMP.DBF; opening under another case still finds it.
    ASSERT_TRUE(t.open("Emp.dbf"));
    EXPECT_FALSE(t.hasIndex());
    EXPECT_EQ(t.orderCount(), 0);
    // No index: setOrder fails and the table stays in natural order at row 1.
    EXPECT_FALSE(t.setOrder("NAME"));
    EXPECT_EQ(t.recNo(), 1);
    // A damaged index is an error, not a guess: the table is not opened.
    writeFile(dir_.file("emp.cdx"), std::string(1024, '\xFF'));
    Table u;
    EXPECT_FALSE(u.open("emp"));
    EXPECT_EQ(u.status(), Status::BadIndex);
}

// Damaged index files: every open, walk and seek ends with an error or a
// result, never a crash or an endless walk.
TEST_F(IndexTest, DamagedIndexNeverCrashesOrHangsTheTable) {
    copyFixture("EMP");
    const std::string good = readFile(dir_.file("EMP.CDX"));
    ASSERT_FALSE(good.empty()) << "the fixture EMP.CDX in " << fixturesDir() << " is missing or empty";
    std::mt19937 rng(11);
    int opened = 0, refused = 0;
    for (int round = 0; round < 120; ++round) {
        std::string bad = good;
        // Every fifth round cuts the index to a random length below its size; the others overwrite
        // 1 to 6 random bytes with random values.
        if (round % 5 == 4) {
            bad.resize(rng() % bad.size());
        } else {
            const int flips = 1 + static_cast<int>(rng() % 6);
            for (int i = 0; i < flips; ++i)
                bad[rng() % bad.size()] = static_cast<char>(rng());
        }
        writeFile(dir_.file("EMP.CDX"), bad);
        SCOPED_TRACE(round);
        Table t;
        if (!t.open("EMP")) {
            ++refused;
            EXPECT_FALSE(t.errorText().empty());
            continue;
        }
        ++opened;
        // Order 0 is skipped: natural order does not read the index.
        for (int order = 1; order <= t.orderCount(); ++order) {
            t.setOrder(order);
            int steps = 0;
            // EMP has 500 rows, so 5000 steps can only mean a cycle in the damaged tree.
            for (t.goTop(); !t.eof() && steps < 5000; stepOrEnd(t))
                ++steps;
            EXPECT_LT(steps, 5000) << "endless walk in order " << order;
            steps = 0;
            for (t.goBottom(); !t.bof() && steps < 5000; stepOrEnd(t, -1))
                ++steps;
            EXPECT_LT(steps, 5000) << "endless walk back in order " << order;
            t.seek(std::string("N"));
            t.seek(1.0);
        }
    }
    RecordProperty("opened", opened);
    RecordProperty("refused", refused);
    // At least one damaged copy of the 120 must be refused at opening, not accepted blindly.
    EXPECT_GT(refused, 0);
}

// ---------------------------------------------------------------- several processes

TEST_F(IndexTest, FourWritersAndAReaderKeepEveryTagWhole) {
    ASSERT_TRUE(Table::create("EMP.DBF", {{"NAME", 'C', 25, 0},
                                          {"NAME_ID", 'C', 8, 0},
                                          {"STATUS", 'C', 2, 0},
                                          {"PASSWORD", 'C', 12, 0},
                                          {"DEPT", 'C', 4, 0},
                                          {"HITS", 'N', 8, 0}}));
    {
        Table t;
        ASSERT_TRUE(t.open("EMP", {ShareMode::Exclusive, false}));
        // Five tags over a fresh table; the writers change NAME but keep NAME_ID (the --keep
        // option below).
        ASSERT_TRUE(t.createOrder("NAME", "NAME"));
        ASSERT_TRUE(t.createOrder("STATUS", "STATUS+NAME"));
        ASSERT_TRUE(t.createOrder("PASSWORD", "PASSWORD"));
        ASSERT_TRUE(t.createOrder("DEPT", "DEPT+NAME"));
        ASSERT_TRUE(t.createOrder("NAME_ID", "NAME_ID"));
    }
    // 4 × 300 = 1200 appended rows and 1200 updates in all.
    constexpr int kProcs = 4, kAppends = 300, kUpdates = 300;
    std::vector<FILE*> runs;
    for (int p = 0; p < kProcs; ++p) {
        // Each writer is a separate dbftool stress process with its own id prefix and seed.
        // --nosync keeps the disk flushes out of the run.
        const std::string cmd = dbftoolPath() + " stress " + dir_.file("EMP.DBF") + " --appends " +
                                std::to_string(kAppends) + " --updates " + std::to_string(kUpdates) +
                                " --id P" + std::to_string(p) + " --keep NAME_ID --seed " +
                                std::to_string(p + 11) + " --nosync";
        // popen starts the writers without waiting; their output is read after the reader's loop.
        runs.push_back(::popen(cmd.c_str(), "r"));
    }
    // The reader walks and seeks while the writers run, until their appends are
    // all in. In NAME_ID order (keys the writers never change) a walk shows no
    // row twice; a walk in NAME order, whose keys they do change, ends; a row
    // found by its id has that id.
    Table r;
    ASSERT_TRUE(r.open("EMP"));
    std::mt19937 rng(5);
    int walks = 0;
    // Walks until all 1200 appends are visible, capped at 2000 walks so a stuck writer cannot hold
    // the test.
    for (; r.lastRec() < kProcs * kAppends && walks < 2000; ++walks) {
        ASSERT_TRUE(r.setOrder("NAME_ID"));
        // A set of rows seen; a duplicate during one walk means the tree was read in a
        // half-changed state.
        std::set<long> seen;
        for (r.goTop(); !r.eof(); step(r))
            ASSERT_TRUE(seen.insert(r.recNo()).second) << "row " << r.recNo() << " twice in one walk";
        // Ids look like "P2:117" and are padded to NAME_ID's width of 8 for the seek. A row that
        // is not yet appended is simply not found.
        const std::string id =
            "P" + std::to_string(rng() % kProcs) + ":" + std::to_string(1 + rng() % kAppends);
        if (r.seek(padRight(id, 8))) {
            EXPECT_EQ(r.getString("NAME_ID"), padRight(id, 8));
        }
        ASSERT_TRUE(r.setOrder("NAME"));
        long steps = 0;
        // The cap, four times the final row count, only stops a walk that would never end.
        for (r.goTop(); !r.eof() && steps <= 4 * kProcs * kAppends; step(r))
            ++steps;
        ASSERT_LE(steps, 4 * kProcs * kAppends);
    }
    EXPECT_GT(walks, 1);
    RecordProperty("walks", walks);
    // Each writer must print a line and exit with 0.
    for (FILE* f : runs) {
        char buf[256] = {};
        const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
        EXPECT_EQ(WEXITSTATUS(::pclose(f)), 0);
        EXPECT_TRUE(got);
    }
    EXPECT_TRUE(r.close()) << r.errorText();
    int status = -1;
    // After all writers are gone, the external check must pass on the files.
    const std::string out = runCommand(dbftoolPath() + " check " + dir_.file("EMP.DBF"), &status);
    EXPECT_EQ(status, 0) << out;
    Table t;
    ASSERT_TRUE(t.open("EMP", {ShareMode::Shared, true}));
    // Every append arrived: exactly 1200 rows, and each id is found below.
    EXPECT_EQ(t.lastRec(), kProcs * kAppends);
    ASSERT_TRUE(t.setOrder("NAME_ID"));
    double hits = 0;
    for (int p = 0; p < kProcs; ++p)
        for (int i = 1; i <= kAppends; ++i) {
            const std::string id = "P" + std::to_string(p) + ":" + std::to_string(i);
            ASSERT_TRUE(t.seek(padRight(id, 8))) << "lost " << id;
            hits += t.getNumber("HITS");
        }
    // HITS over all rows must total 4 × 300 = 1200, so no update was lost between processes.
    EXPECT_EQ(hits, double(kProcs * kUpdates));
}

// A process killed while it packs or builds tags leaves a table that opens and
// passes the check: the old one or the new one.
TEST_F(IndexTest, KilledDuringPackOrBuildLeavesOldOrNew) {
    ASSERT_TRUE(Table::create("BIGT.DBF", {{"ID", 'N', 8, 0}, {"NAME", 'C', 30, 0}}));
    {
        Table t;
        ASSERT_TRUE(t.open("BIGT", {ShareMode::Exclusive, false}));
        // Every third row is deleted: 12000 rows with 8000 live, so a finished pack leaves 8000.
        for (int i = 1; i <= 12000; ++i) {
            ASSERT_TRUE(t.append());
            t.fieldPut("ID", double(i));
            t.fieldPut("NAME", "name " + std::to_string((i * 7919) % 12007));
            if (i % 3 == 0) {
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        // The ID tag gives the pack an index to rebuild alongside the rows.
        ASSERT_TRUE(t.createOrder("ID", "ID"));
    }
    std::mt19937 rng(3);
    int oldSeen = 0, newSeen = 0;
    for (int round = 0; round < 10; ++round) {
        // Even rounds pack; odd rounds build a NAME tag.
        const bool pack = round % 2 == 0;
        SCOPED_TRACE(std::string(pack ? "pack" : "index") + " round " + std::to_string(round));
        const std::string cmd = pack ? "pack" : "index";
        // The child execs dbftool, or exits with 127 if it cannot. The parent sleeps up to 0.12 s
        // and then kills it with SIGKILL at an unpredictable point.
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(dbftoolPath().c_str(), "dbftool", cmd.c_str(), dir_.file("BIGT.DBF").c_str(),
                    pack ? nullptr : "NAME=UPPER(NAME)", nullptr);
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(rng() % 120000));
        ::kill(pid, SIGKILL);
        int st;
        ::waitpid(pid, &st, 0);
        // Whatever point the kill hit, the table must open and pass the check.
        Table t;
        ASSERT_TRUE(t.open("BIGT")) << t.errorText();
        const long rows = t.lastRec();
        // 12000 rows: the old table is still in place. 8000: the pack finished.
        EXPECT_TRUE(rows == 12000 || rows == 8000) << rows;
        (rows == 12000 ? oldSeen : newSeen)++;
        EXPECT_EQ(check(t), std::vector<std::string>{});
        EXPECT_TRUE(t.close()) << t.errorText();
        // Put the table back for the next round when a pack got through.
        if (rows != 12000) {
            // Deleted rows are appended until there are 12000 again, so live rows stay 8000 and
            // the next pack round starts from the same counts.
            ASSERT_TRUE(t.open("BIGT", {ShareMode::Exclusive, false}));
            while (t.lastRec() < 12000) {
                ASSERT_TRUE(t.append());
                t.fieldPut("ID", double(t.recNo()));
                ASSERT_TRUE(t.deleteRecord());
            }
            EXPECT_TRUE(t.close()) << t.errorText();
        }
    }
    RecordProperty("old", oldSeen);
    RecordProperty("new", newSeen);
}

} // namespace
