// DBF tables: fixture dumps, a read-back by an independent reader, field
// encodings, navigation, names, corrupt files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

#include "platform/runtime/clock.h"
#include "platform/runtime/text.h"
#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;

namespace {

class TableTest : public FolderTest {};

// Six fields, one of each encoded kind, shared by the round-trip, encoding and decoding tests; a
// record of this layout takes 1 + 10 + 10 + 5 + 8 + 8 + 1 = 43 bytes, the leading byte holding the
// deleted mark.
std::vector<FieldDef> encodingLayout() {
    return {{"TEXT", 'C', 10, 0}, {"AMOUNT", 'N', 10, 2}, {"SMALL", 'N', 5, 0},
            {"RATE", 'F', 8, 3},  {"WHEN", 'D', 8, 0},    {"FLAG", 'L', 1, 0}};
}

// Lines of a dump that the driver prints: all but the other tool's raw page decoding.
std::string tableLines(const std::string& dump) {
    // Keeps line order and gives each kept line a trailing newline, so two dumps compare equal
    // only when their table lines match one for one.
    std::istringstream in(dump);
    std::string line, out;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix: "RAW" drops every line beginning with it,
        // while "RESULT " needs the trailing space.
        if (line.rfind("RAW", 0) == 0 || line.rfind("RESULT ", 0) == 0) continue;
        out += line + "\n";
    }
    return out;
}

// ---------------------------------------------------------------- fixtures

// Table, fields, records, and every tag with its entries in order and the key check.
TEST(FixtureDump, ToolPrintsEveryFixtureAsTheOtherDriverReadsIt) {
    // The tool runs on copies in a scratch folder, and the expected text comes from the fixtures
    // folder's dumps subfolder, one file per table name.
    ScratchDir dir;
    copyFixtures(dir.path());
    // Each fixture's name is both its table file (name plus ".DBF") and its expected dump file
    // (name plus ".txt").
    for (const char* name : {"EMP", "DESCTAB", "BIG", "EMPTY"}) {
        SCOPED_TRACE(name);
        int status = -1;
        const std::string ours =
            runCommand(dbftoolPath() + " dump --show-passwords " + dir.file(name) + ".DBF", &status);
        ASSERT_EQ(status, 0);
        const std::string theirs = tableLines(readFile(fixturesDir() + "/dumps/" + name + ".txt"));
        // Without this guard, an expected file with no table lines would pass against a tool that
        // also printed none.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(tableLines(ours), theirs);
    }
}

// getline drops the final newline, so text ending in "\n" gives no empty last element, and both
// dumps split the same way.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The password field and the keys of the PASSWORD tag print as asterisks of their width;
// everything else is as with --show-passwords, and no stored password appears.
TEST(FixtureDump, PasswordsAreMaskedUnlessAsked) {
    ScratchDir dir;
    copyFixtures(dir.path());
    int status = -1;
    // Run without --show-passwords; the second run gives the flag after the path, so the tool
    // takes it in either place.
    const std::string masked = runCommand(dbftoolPath() + " dump " + dir.file("EMP.DBF"), &status);
    ASSERT_EQ(status, 0);
    const std::string shown =
        runCommand(dbftoolPath() + " dump " + dir.file("EMP.DBF") + " --show-passwords");
    const auto m = splitLines(masked), s = splitLines(shown);
    // Masking replaces characters in place, so both runs must have the same number of lines and
    // each pair of lines the same length.
    ASSERT_EQ(m.size(), s.size());
    size_t maskedRows = 0, maskedKeys = 0;
    std::string tag;
    for (size_t i = 0; i < m.size(); ++i) {
        SCOPED_TRACE(s[i]);
        ASSERT_EQ(m[i].size(), s[i].size());
        // A tag header line starts a run of key entries; for "TAG 3 PASSWORD key=..." the kept
        // prefix is "TAG 3 PASSWORD", which later decides whether an entry belongs to that tag.
        if (m[i].rfind("TAG ", 0) == 0) tag = m[i].substr(0, m[i].find(" key="));
        for (size_t k = 0; k < m[i].size(); ++k)
            ASSERT_TRUE(m[i][k] == s[i][k] || m[i][k] == '*') << "column " << k;
        // Entry covers every line that is neither a tag header nor a key check; REC lines also
        // count, but the REC branch takes them first.
        const bool entry = m[i].rfind("TAG ", 0) != 0 && m[i].rfind("KEYCHECK", 0) != 0;
        if (m[i].rfind("REC ", 0) == 0) {
            // REC n d|NAME|NAME_ID|STATUS|PASSWORD|...
            std::vector<std::string> cols;
            std::istringstream in(m[i]);
            for (std::string c; std::getline(in, c, '|');)
                cols.push_back(c);
            ASSERT_GT(cols.size(), 4u);
            // Splitting on '|' makes cols[0] the "REC n d" prefix, so cols[4] is the fifth column,
            // the PASSWORD field, whose width in EMP is 12.
            EXPECT_EQ(cols[4], std::string(12, '*'));
            ++maskedRows;
        } else if (tag == "TAG 3 PASSWORD" && entry) {
            // The key is printed last in brackets, so the final 14 characters are '[' , 12
            // asterisks and ']'.
            EXPECT_EQ(m[i].substr(m[i].size() - 14), "[" + std::string(12, '*') + "]");
            ++maskedKeys;
        } else if (entry) {
            // Lines of any other tag, and lines of the PASSWORD tag's own section that are not
            // entries, must match the shown run exactly.
            EXPECT_EQ(m[i], s[i]); // other tags' keys are shown
        }
    }
    // EMP has 500 rows and the PASSWORD tag one key per row, so both counts reach 500.
    EXPECT_EQ(maskedRows, 500u);
    EXPECT_EQ(maskedKeys, 500u);
    Table t;
    ASSERT_TRUE(t.open(dir.file("EMP.DBF"), {ShareMode::Shared, true}));
    size_t checked = 0;
    for (t.goTop(); !t.eof(); step(t)) {
        const std::string pw = trim(t.fieldBytes("PASSWORD"));
        // Passwords shorter than five characters are skipped, since a short string can turn up
        // elsewhere in a dump by chance and give a false failure.
        if (pw.size() < 5) continue;
        ++checked;
        // Each checked password must appear in the shown dump (proving the search works) and
        // nowhere in the masked one.
        EXPECT_NE(shown.find(pw), std::string::npos);
        EXPECT_EQ(masked.find(pw), std::string::npos) << "row " << t.recNo();
    }
    // More than 100 checked rows makes sure the short-password skip did not empty the check.
    EXPECT_GT(checked, 100u);
}

TEST(FixtureDump, FieldsReadTypedFromTheFixture) {
    ScratchDir dir;
    copyFixtures(dir.path());
    Table t;
    // Opening "emp.dbf" finds EMP.DBF, and path() reports the name as it is on disk.
    ASSERT_TRUE(t.open(dir.path() + "/emp.dbf", {ShareMode::Shared, true})) << t.errorText();
    EXPECT_EQ(baseFileName(t.path()), "EMP.DBF");
    EXPECT_EQ(t.lastRec(), 500);
    // Field positions count from 1 and ignore case; 0 means there is no field of that name.
    EXPECT_EQ(t.fieldPos("salary"), 9);
    EXPECT_EQ(t.fieldPos("PHONE"), 0);
    ASSERT_TRUE(t.goTo(5));
    // getString returns the field's full width with its trailing spaces, here 30 characters.
    EXPECT_EQ(t.getString("NAME"), "Zed-Jones, Omar               ");
    EXPECT_DOUBLE_EQ(t.getNumber("SALARY"), -792.07);
    EXPECT_TRUE(t.getDate("RETURNDATE").isEmpty());
    EXPECT_TRUE(t.getLogical("ACTIVE"));
    ASSERT_TRUE(t.goTo(4));
    // A blank logical field reads false and a blank numeric field reads 0.0.
    EXPECT_FALSE(t.getLogical("ACTIVE")); // blank reads false
    EXPECT_DOUBLE_EQ(t.getNumber("SALARY"), 0.0);
    EXPECT_EQ(t.getDate("RETURNDATE"), Date::fromYmd(1938, 1, 9));
    ASSERT_TRUE(t.goTo(2));
    EXPECT_TRUE(t.deleted());
    // The memo field reads as its stored block reference.
    Table d;
    ASSERT_TRUE(d.open(dir.path() + "/DESCTAB", {ShareMode::Shared, true})) << d.errorText();
    ASSERT_TRUE(d.goTo(4));
    // The NOTE field holds the memo block number right-aligned in its width, and getString gives
    // those stored bytes, not the memo text.
    EXPECT_EQ(d.getString("NOTE"), "        16");
}

// ---------------------------------------------------------------- independent reader

TEST_F(TableTest, IndependentReaderReadsWhatWeWrite) {
    std::string err;
    // Created as "People" and opened as "people"; the file itself is named People.dbf, as the
    // script's path below shows.
    ASSERT_TRUE(Table::create("People", encodingLayout(), &err)) << err;
    {
        Table t;
        ASSERT_TRUE(t.open("people", {ShareMode::Exclusive, false})) << t.errorText();
        struct Row {
            std::string text;
            double amount;
            double small;
            double rate;
            Date when;
            bool flag;
            bool del;
        };
        // The rows cover a leap day, an empty date, negative numbers, a deleted row, and values
        // filling each numeric width exactly.
        const Row rows[] = {
            {"Alpha", 1234.5, 7, 1.25, Date::fromYmd(2024, 2, 29), true, false},
            {"Beta gamma", -3.14, -12, -0.5, Date(), false, false},
            {"Deleted", 0, 0, 0, Date::fromYmd(1999, 12, 31), true, true},
            {"Z", 9999999.99, 99999, 9999.999, Date::fromYmd(2026, 1, 2), false, false},
        };
        for (const Row& r : rows) {
            // append adds a blank record and makes it current, so the fieldPut calls that follow
            // fill that new row.
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("TEXT", r.text));
            ASSERT_TRUE(t.fieldPut("AMOUNT", r.amount));
            ASSERT_TRUE(t.fieldPut("SMALL", r.small));
            ASSERT_TRUE(t.fieldPut("RATE", r.rate));
            ASSERT_TRUE(t.fieldPut("WHEN", r.when));
            ASSERT_TRUE(t.fieldPut("FLAG", r.flag));
            if (r.del) {
                // The row is marked deleted after its fields are set; it stays in the file with
                // its values.
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        // Committing inside the block, before the opening goes out of scope, makes the rows
        // readable by the outside reader.
        ASSERT_TRUE(t.commit());
    }
    // The script prints the field descriptors, then live rows, then deleted rows, each value
    // through repr so types show, for example 7 as an int and 0.0 as a float.
    const std::string script =
        "import dbfread\n"
        "t = dbfread.DBF('" +
        dir_.file("People.dbf") +
        "', encoding='latin-1', load=True)\n"
        "print(' '.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
        "for r in t.records: print('|'.join(repr(v) for v in r.values()))\n"
        "for r in t.deleted: print('DEL ' + '|'.join(repr(v) for v in r.values()))\n";
    writeFile(dir_.file("read.py"), script);
    int status = -1;
    // stderr is merged into out so a Python error shows in the failure message of the status
    // check.
    std::string out = runCommand("/usr/bin/python3 " + dir_.file("read.py") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    // The deleted row is printed last on its own DEL line, the empty date reads as None, and
    // numeric fields without decimals come back as integers.
    EXPECT_EQ(out, "TEXT:C:10:0 AMOUNT:N:10:2 SMALL:N:5:0 RATE:F:8:3 WHEN:D:8:0 FLAG:L:1:0\n"
                   "'Alpha'|1234.5|7|1.25|datetime.date(2024, 2, 29)|True\n"
                   "'Beta gamma'|-3.14|-12|-0.5|None|False\n"
                   "'Z'|9999999.99|99999|9999.999|datetime.date(2026, 1, 2)|False\n"
                   "DEL 'Deleted'|0.0|0|0.0|datetime.date(1999, 12, 31)|True\n");
}

// ---------------------------------------------------------------- encodings

TEST_F(TableTest, FieldEncodings) {
    ASSERT_TRUE(Table::create("enc", encodingLayout()));
    Table t;
    ASSERT_TRUE(t.open("enc", {ShareMode::Exclusive, false}));
    ASSERT_TRUE(t.append());
    struct Case {
        const char* field;
        Value value;
        const char* stored;
        Status status;
    };
    // Each case gives a value, the exact bytes the field must hold afterwards, and the status
    // expected; all cases write the one appended row in turn.
    const Case cases[] = {
        {"TEXT", std::string("abc"), "abc       ", Status::Ok},
        {"TEXT", std::string("0123456789XYZ"), "0123456789", Status::Ok},
        {"TEXT", std::string(""), "          ", Status::Ok},
        {"TEXT", std::string("M\xFCller"), "M\xFCller    ", Status::Ok},
        {"AMOUNT", 1234.5, "   1234.50", Status::Ok},
        {"AMOUNT", 1234.565, "   1234.57", Status::Ok},
        {"AMOUNT", 0.5, "      0.50", Status::Ok},
        {"AMOUNT", 0.0, "      0.00", Status::Ok},
        {"AMOUNT", -3.14, "     -3.14", Status::Ok},
        {"AMOUNT", -0.004, "      0.00", Status::Ok},
        {"AMOUNT", 9999999.99, "9999999.99", Status::Ok},
        {"AMOUNT", 99999999.0, "**********", Status::Overflow},
        {"AMOUNT", 9999999.995, "**********", Status::Overflow}, // rounds up past the width
        {"SMALL", 2.5, "    3", Status::Ok},
        {"SMALL", -2.5, "   -3", Status::Ok},
        {"SMALL", 99999.0, "99999", Status::Ok},
        {"SMALL", -9999.0, "-9999", Status::Ok},
        {"SMALL", -99999.0, "*****", Status::Overflow},
        {"SMALL", std::nan(""), "*****", Status::Overflow},
        {"RATE", 1.0005, "   1.001", Status::Ok},
        {"WHEN", Date::fromYmd(2024, 2, 29), "20240229", Status::Ok},
        {"WHEN", Date(), "        ", Status::Ok},
        {"FLAG", true, "T", Status::Ok},
        {"FLAG", false, "F", Status::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " -> [" + c.stored + "]");
        // fieldPut returns true only for Ok, yet the stored-bytes check still runs on Overflow, so
        // a refused overflow leaves asterisks in the field rather than the old value.
        EXPECT_EQ(t.fieldPut(c.field, c.value), c.status == Status::Ok);
        EXPECT_EQ(t.status(), c.status);
        EXPECT_EQ(t.fieldBytes(c.field), c.stored);
    }
    // A value of the wrong type is refused and leaves the field as it was.
    const struct {
        const char* field;
        Value value;
    } wrong[] = {
        {"TEXT", 1.0}, {"AMOUNT", std::string("12")}, {"WHEN", std::string("20240101")}, {"FLAG", 1.0}};
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.field);
        const std::string before = t.fieldBytes(w.field);
        EXPECT_FALSE(t.fieldPut(w.field, w.value));
        EXPECT_EQ(t.status(), Status::TypeMismatch);
        EXPECT_EQ(t.fieldBytes(w.field), before);
    }
    // An unknown field name fails with its own status, NoField.
    EXPECT_FALSE(t.fieldPut("NOSUCH", std::string("x")));
    EXPECT_EQ(t.status(), Status::NoField);
}

TEST_F(TableTest, FieldDecoding) {
    ASSERT_TRUE(Table::create("dec", encodingLayout()));
    Table t;
    ASSERT_TRUE(t.open("dec", {ShareMode::Exclusive, false}));
    ASSERT_TRUE(t.append());
    struct Case {
        const char* field;
        const char* stored;
        Value value;
    };
    // Raw bytes are written with fieldPutBytes and read back through fieldGet, so these cases test
    // parsing alone, including bytes fieldPut would never write.
    const Case cases[] = {
        {"AMOUNT", "          ", 0.0},
        {"AMOUNT", "   -3.14  ", -3.14},
        {"AMOUNT", "  1234.50 ", 1234.5},
        {"RATE", "1.5E+03 ", 1500.0},
        {"WHEN", "        ", Date()},
        {"WHEN", "2024x101", Date()},
        {"WHEN", "20230230", Date()},
        {"WHEN", "19991231", Date::fromYmd(1999, 12, 31)},
        {"FLAG", " ", false},
        {"FLAG", "?", false},
        {"FLAG", "t", true},
        {"FLAG", "Y", true},
        {"FLAG", "y", true},
        {"FLAG", "n", false},
        {"TEXT", "ab        ", std::string("ab        ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " [" + c.stored + "]");
        ASSERT_TRUE(t.fieldPutBytes(t.fieldPos(c.field), c.stored));
        EXPECT_EQ(t.fieldGet(c.field), c.value);
    }
}

// ---------------------------------------------------------------- navigation

class NavigationTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // Rows 1 to 6 get ID and NAME, and odd rows are deleted; the later tests open "nav" and
        // see all six rows even though this opening never calls commit.
        ASSERT_TRUE(Table::create("nav", {{"ID", 'N', 4, 0}, {"NAME", 'C', 8, 0}}));
        Table t;
        ASSERT_TRUE(t.open("nav", {ShareMode::Exclusive, false}));
        for (int i = 1; i <= 6; ++i) {
            ASSERT_TRUE(t.append());
            t.fieldPut("ID", double(i));
            t.fieldPut("NAME", "row" + std::to_string(i));
            if (i % 2 == 1) { // rows 1, 3, 5 are marked deleted
                ASSERT_TRUE(t.deleteRecord());
            }
        }
    }

    // Record numbers of a walk: top to end, then bottom to beginning.
    static std::string walk(Table& t) {
        // For six visible rows the result is "123456/654321"; the slash divides the forward walk
        // from the backward one.
        std::string s;
        for (t.goTop(); !t.eof(); step(t))
            s += std::to_string(t.recNo());
        s += "/";
        // step with -1 moves back one row; the loop ends when bof turns true.
        for (t.goBottom(); !t.bof(); step(t, -1))
            s += std::to_string(t.recNo());
        return s;
    }
};

TEST_F(NavigationTest, DeletedRowsShownOrHidden) {
    Table t;
    ASSERT_TRUE(t.open("nav"));
    EXPECT_EQ(walk(t), "123456/654321");
    // With deletedHidden set, the walks skip rows 1, 3 and 5 in both directions.
    tableSettings().deletedHidden = true;
    EXPECT_EQ(walk(t), "246/642");
    // GOTO lands on a deleted row even when they are hidden.
    ASSERT_TRUE(t.goTo(3));
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_TRUE(t.deleted());
    EXPECT_FALSE(t.eof());
    EXPECT_TRUE(t.skip()) << t.errorText();
    EXPECT_EQ(t.recNo(), 4);
}

TEST_F(NavigationTest, EndAndBeginningOfFile) {
    tableSettings().deletedHidden = true;
    Table t;
    ASSERT_TRUE(t.open("nav"));
    // Opening positions on the first visible row, here 2 because row 1 is deleted and hidden.
    EXPECT_EQ(t.recNo(), 2); // first visible row after open
    EXPECT_FALSE(t.bof());
    // SKIP -1 on the first visible row: beginning of file, still on that row.
    EXPECT_TRUE(t.skip(-1)) << t.errorText();
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(t.getString("NAME"), "row2    ");
    // Past the last visible row: the phantom record, blank, number LASTREC()+1.
    t.goTo(6);
    // Skipping past row 6 lands on record 7, one past lastRec, whose fields read blank and which
    // is never deleted.
    EXPECT_TRUE(t.skip()) << t.errorText();
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.bof());
    EXPECT_EQ(t.recNo(), 7);
    EXPECT_EQ(t.getString("NAME"), "        ");
    EXPECT_EQ(t.getNumber("ID"), 0.0);
    EXPECT_FALSE(t.deleted());
    // Further skips forward stay on record 7 and still succeed.
    EXPECT_TRUE(t.skip()) << t.errorText(); // stays there
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 7);
    EXPECT_TRUE(t.skip(-1)) << t.errorText(); // back to the last visible row
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 6);
    // Counting only visible rows, skip(-2) from 6 goes 6, 4, 2, and skip(2) goes back through 4 to
    // 6.
    EXPECT_TRUE(t.skip(-2)) << t.errorText();
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_TRUE(t.skip(2)) << t.errorText();
    EXPECT_EQ(t.recNo(), 6);
    // GOTO outside the table: phantom, both flags.
    for (long n : {0L, -1L, 7L, 100L}) {
        SCOPED_TRACE(n);
        t.goTo(n);
        EXPECT_TRUE(t.eof());
        EXPECT_TRUE(t.bof());
        EXPECT_EQ(t.recNo(), 7);
    }
    // Writing to the phantom record stores nothing.
    EXPECT_FALSE(t.fieldPut("NAME", std::string("ghost")));
    EXPECT_EQ(t.status(), Status::AtEof);
    EXPECT_EQ(t.lastRec(), 6);
}

TEST_F(NavigationTest, EmptyAndFullyHiddenTables) {
    ASSERT_TRUE(Table::create("empty", {{"A", 'C', 3, 0}}));
    Table e;
    // Created as "empty" and opened as "EMPTY.DBF": the name matches without regard to case or
    // extension.
    ASSERT_TRUE(e.open("EMPTY.DBF"));
    EXPECT_TRUE(e.eof());
    EXPECT_TRUE(e.bof());
    // With no rows, the current record is lastRec + 1 = 1, and both flags are set from the start.
    EXPECT_EQ(e.recNo(), 1);
    e.goBottom();
    EXPECT_TRUE(e.eof() && e.bof());
    // skip(-1) on an empty table still succeeds and changes nothing.
    EXPECT_TRUE(e.skip(-1)) << e.errorText();
    EXPECT_TRUE(e.eof() && e.bof());

    tableSettings().deletedHidden = true;
    Table t;
    ASSERT_TRUE(t.open("nav", {ShareMode::Exclusive, false}));
    // Deleting the three even rows, with odd rows already deleted, leaves no visible row, so top
    // and bottom both land on the record past the end.
    for (long r : {2L, 4L, 6L}) {
        t.goTo(r);
        ASSERT_TRUE(t.deleteRecord() && t.commit());
    }
    t.goTop();
    EXPECT_TRUE(t.eof() && t.bof());
    t.goBottom();
    EXPECT_TRUE(t.eof() && t.bof());
    t.goTo(4);
    // Recalling row 4 makes it the only visible row: "4/4".
    ASSERT_TRUE(t.recall() && t.commit());
    EXPECT_EQ(walk(t), "4/4");
}

TEST_F(TableTest, TwoOpeningsKeepTheirOwnPositionAndSeeEachOthersAppends) {
    ASSERT_TRUE(Table::create("two", {{"N", 'N', 5, 0}}));
    Table a, b;
    // Both openings use the default options, which let two openings of one file coexist.
    ASSERT_TRUE(a.open("two"));
    ASSERT_TRUE(b.open("two"));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(a.append());
        ASSERT_TRUE(a.fieldPut("N", double(i)));
        ASSERT_TRUE(a.commit());
    }
    // b stood on the phantom of an empty table; moving on picks up the rows.
    EXPECT_EQ(b.lastRec(), 3);
    b.goTop();
    EXPECT_EQ(b.getNumber("N"), 1.0);
    a.goBottom();
    // b moves from 1 to 2 while a stays on 3; each opening keeps its own position.
    EXPECT_TRUE(b.skip()) << b.errorText();
    EXPECT_EQ(a.recNo(), 3);
    EXPECT_EQ(b.recNo(), 2);
    ASSERT_TRUE(a.append());
    ASSERT_TRUE(a.fieldPut("N", 4.0));
    ASSERT_TRUE(a.commit());
    b.goTo(3);
    // b skips from 3 onto row 4 appended after b's last move, not onto the end of file.
    EXPECT_TRUE(b.skip()) << b.errorText();
    EXPECT_FALSE(b.eof());
    EXPECT_EQ(b.getNumber("N"), 4.0);
}

// With the table to itself an opening reads rows ahead in blocks; every walk,
// jump and change must still see exactly the file's rows.
TEST_F(TableTest, ExclusiveReadAheadSeesTheRows) {
    // Each record is 1 + 6 + 200 = 207 bytes, so 2000 rows span many blocks of read-ahead.
    ASSERT_TRUE(Table::create("ra", {{"ID", 'N', 6, 0}, {"PAD", 'C', 200, 0}}));
    Table t;
    ASSERT_TRUE(t.open("ra", {ShareMode::Exclusive, false}));
    constexpr long kRows = 2000; // several read-ahead blocks
    for (long i = 1; i <= kRows; ++i) {
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("ID", double(i)));
    }
    ASSERT_TRUE(t.commit()) << t.errorText(); // a move writes nothing
    long expect = 1;
    // Each row's ID equals its record number, so a stale or shifted block shows up as a mismatch;
    // expect ends at kRows + 1 after a full walk.
    for (t.goTop(); !t.eof(); step(t), ++expect)
        ASSERT_EQ(t.getNumber("ID"), double(t.recNo())) << expect;
    EXPECT_EQ(expect, kRows + 1);
    for (t.goBottom(); !t.bof(); step(t, -1))
        ASSERT_EQ(t.getNumber("ID"), double(t.recNo()));
    // A row changed while its block is held reads back changed.
    t.goTop();
    EXPECT_TRUE(t.skip(2)) << t.errorText(); // rows 2.. are read ahead now
    // Row 5 lies inside the rows read ahead by the skip above, so the change must show up when the
    // row is read again.
    t.goTo(5);
    ASSERT_TRUE(t.fieldPut("ID", -5.0) && t.commit());
    EXPECT_TRUE(t.skip()) << t.errorText();
    EXPECT_TRUE(t.skip(-1)) << t.errorText();
    EXPECT_EQ(t.getNumber("ID"), -5.0);
    // Row 5 is set back to 5 so the later checks see only the six chosen changes.
    ASSERT_TRUE(t.fieldPut("ID", 5.0) && t.commit());
    // Changes land in what is read next, near and far.
    for (long r : {1L, 2L, 330L, 331L, 1999L, 1000L}) {
        t.goTo(r);
        ASSERT_TRUE(t.fieldPut("ID", double(-r)) && t.commit());
    }
    tableSettings().deletedHidden = true;
    t.goTo(700);
    // Row 700 is deleted and hidden, so the walk that follows sees kRows - 1 rows.
    ASSERT_TRUE(t.deleteRecord() && t.commit());
    long seen = 0;
    for (t.goTop(); !t.eof(); step(t)) {
        ++seen;
        const long r = t.recNo();
        const bool changed = r == 1 || r == 2 || r == 330 || r == 331 || r == 1999 || r == 1000;
        ASSERT_EQ(t.getNumber("ID"), double(changed ? -r : r)) << r;
    }
    EXPECT_EQ(seen, kRows - 1);
    // A fixed seed makes the 200 random jumps the same on each run; goTo reaches the deleted row
    // 700 too, and the absolute value covers both changed and unchanged IDs.
    std::mt19937 rng(4);
    for (int i = 0; i < 200; ++i) {
        const long r = 1 + static_cast<long>(rng() % kRows);
        t.goTo(r);
        ASSERT_EQ(std::abs(t.getNumber("ID")), double(r));
    }
    EXPECT_TRUE(t.close()) << t.errorText();
    // Reopened for sharing, the row reads from the file, proving the exclusive opening's changes
    // reached the disk.
    ASSERT_TRUE(t.open("ra", {ShareMode::Shared, true}));
    t.goTo(331);
    EXPECT_EQ(t.getNumber("ID"), -331.0);
    EXPECT_EQ(t.lastRec(), kRows);
}

// ---------------------------------------------------------------- create, commit, close

TEST_F(TableTest, CreatedFileHasTheLayoutOtherDriversWrite) {
    // A lowercase name and type are stored upper-case, as the descriptor checks below show.
    ASSERT_TRUE(Table::create("lay", {{"name", 'c', 30, 0}, {"SALARY", 'N', 10, 2}}));
    const std::string b = readFile(dir_.file("lay.dbf"));
    // 32 header bytes, two 32-byte descriptors, two bytes ending the header, and one end marker;
    // no rows yet.
    ASSERT_EQ(b.size(), 32u + 64 + 2 + 1);
    EXPECT_EQ(uint8_t(b[0]), 0x03);
    // Bytes 8 and 9 hold the header length little-endian, here 98.
    EXPECT_EQ(uint8_t(b[8]) | (uint8_t(b[9]) << 8), 98);   // 32 + 2*32 + 2
    // Bytes 10 and 11 hold the record length, here 41.
    EXPECT_EQ(uint8_t(b[10]) | (uint8_t(b[11]) << 8), 41); // 1 + 30 + 10
    // Each descriptor starts with the name in 11 bytes, padded with zero bytes; the type is at
    // +11, the width at +16 and the decimal count at +17.
    EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(b[32 + 11], 'C');
    EXPECT_EQ(b[64 + 11], 'N');
    EXPECT_EQ(b[64 + 16], 10);
    EXPECT_EQ(b[64 + 17], 2);
    // The header ends with 0x0D and a zero byte, and the file with 0x1A right after it since there
    // are no rows.
    EXPECT_EQ(b.substr(96), std::string("\x0D\x00\x1A", 3));

    struct Bad {
        std::vector<FieldDef> fields;
    };
    // Refused layouts: no fields, a 12-character name, a name starting with a digit, width 0,
    // width 255 for text, four decimals in width five, an unknown type, a memo field, and two
    // names equal without regard to case.
    const Bad bad[] = {
        {{}},
        {{{"TOOLONGNAME1", 'C', 5, 0}}},
        {{{"1ST", 'C', 5, 0}}},
        {{{"A", 'C', 0, 0}}},
        {{{"A", 'C', 255, 0}}},
        {{{"A", 'N', 5, 4}}},
        {{{"A", 'X', 5, 0}}},
        {{{"A", 'M', 10, 0}}},
        {{{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}},
    };
    for (const Bad& x : bad) {
        std::string err;
        EXPECT_FALSE(Table::create("bad", x.fields, &err));
        EXPECT_FALSE(err.empty());
        // A refused layout leaves no file behind, not even a partial one.
        EXPECT_FALSE(std::filesystem::exists(dir_.file("bad.dbf")));
    }
    // An existing table (in any case) is not replaced unless asked.
    std::string err;
    // The existing lay.dbf is found under another case and kept byte for byte unless the options
    // ask for replacing.
    EXPECT_FALSE(Table::create("Lay.Dbf", {{"X", 'C', 1, 0}}, &err));
    EXPECT_EQ(readFile(dir_.file("lay.dbf")), b);
    EXPECT_TRUE(Table::create("LAY.DBF", {{"X", 'C', 1, 0}}, &err, {true})) << err;
    EXPECT_NE(readFile(dir_.file("lay.dbf")), b);
    // Replacing writes over the existing lay.dbf in its own case, not a new LAY.DBF beside it.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("LAY.DBF")));
}

TEST_F(TableTest, ToolCreatesFromTheCommandLineAndFromALayoutFile) {
    int status = -1;
    // Widths for D and L are left out on the command line and filled in by the tool.
    runCommand(dbftoolPath() + " create " + dir_.file("one") + " NAME:C:30 SALARY:N:10:2 WHEN:D OK:L",
               &status);
    ASSERT_EQ(status, 0);
    // The layout file accepts comment lines, blank lines, and fields split by spaces or commas.
    writeFile(dir_.file("layout.txt"), "# the same table\nNAME C 30\nSALARY,N,10,2\n\nWHEN D\nOK L 1\n");
    runCommand(dbftoolPath() + " create " + dir_.file("two.dbf") + " --layout " + dir_.file("layout.txt"),
               &status);
    ASSERT_EQ(status, 0);
    const std::string one = runCommand(dbftoolPath() + " dump " + dir_.file("one"));
    const std::string two = runCommand(dbftoolPath() + " dump " + dir_.file("TWO"));
    // SALARY starts at offset 31: one byte for the deleted mark plus NAME's 30.
    EXPECT_NE(one.find("FIELD SALARY     N  10  2 offset=31"), std::string::npos) << one;
    // Everything after the first line must match; the first line, the TABLE line, names the file
    // and so differs between the two.
    EXPECT_EQ(one.substr(one.find('\n')), two.substr(two.find('\n'))); // all but the TABLE line
    // Refused: an existing table, a bad field.
    runCommand(dbftoolPath() + " create " + dir_.file("ONE.DBF") + " A:C:1 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
    runCommand(dbftoolPath() + " create " + dir_.file("three") + " A:Q:1 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("three.dbf")));
}

// A password tag whose keys disagree with the table is reported by check without the
// password (neither the key in the tag nor the one the row gives).
TEST_F(TableTest, CheckReportsPasswordKeysMasked) {
    const std::string path = dir_.file("PW.DBF");
    ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 10, 0}, {"PASSWORD", 'C', 8, 0}}));
    long pwOffset = 0, rowStart = 0, rowLength = 0;
    {
        Table t;
        ASSERT_TRUE(t.open(path, {ShareMode::Exclusive, false}));
        for (const char* pw : {"alpha123", "bravo456", "charl789"}) {
            ASSERT_TRUE(t.append());
            t.fieldPut("NAME", std::string("N") + pw);
            t.fieldPut("PASSWORD", std::string(pw));
        }
        // PW keys the upper-cased password and NAME keys the name; only PW's keys depend on the
        // bytes changed below.
        ASSERT_TRUE(t.createOrder("PW", "UPPER(PASSWORD)"));
        ASSERT_TRUE(t.createOrder("NAME", "NAME"));
        // The field offset counts from the start of a record, deleted mark included, so it can be
        // added directly to a row's start.
        pwOffset = t.fieldInfo(2)->offset;
        rowStart = t.header().headerLength;
        rowLength = t.header().recordLength;
    }
    int status = -1;
    std::string out = runCommand(dbftoolPath() + " check " + path, &status);
    ASSERT_EQ(status, 0) << out;
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // headerLength is where row 1 begins; adding one recordLength reaches row 2, and the
        // offset reaches its PASSWORD field.
        f.seekp(rowStart + rowLength + pwOffset); // row 2, behind the index's back
        f.write("zzsecret", 8);
    }
    out = runCommand(dbftoolPath() + " check " + path, &status);
    EXPECT_NE(status, 0);
    // Both keys print as eight asterisks, the field's width, while the row number and tag name are
    // given plainly.
    EXPECT_NE(out.find("ERROR tag PW: row 2 has key [********], its row gives [********]"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("ERROR tag NAME"), std::string::npos) << out;
    // Neither the old nor the new password may appear, in either case, since the PW tag keeps them
    // upper-cased.
    for (const char* secret : {"ZZSECRET", "zzsecret", "BRAVO456", "bravo456"})
        EXPECT_EQ(out.find(secret), std::string::npos) << out;
}

TEST_F(TableTest, CommitWritesRowAndHeaderAndCloseEndsTheFile) {
    ASSERT_TRUE(Table::create("cm", {{"A", 'C', 3, 0}}));
    const std::string path = dir_.file("cm.dbf");
    Table t;
    ASSERT_TRUE(t.open("cm", {ShareMode::Exclusive, false}));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("A", std::string("one")));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("A", std::string("two")));
    ASSERT_TRUE(t.commit());
    std::string b = readFile(path);
    // One descriptor: 32 + 32 + 2 = 66 bytes before the first row.
    const size_t hl = 32 + 32 + 2;
    // Byte 4 is the low byte of the record count.
    EXPECT_EQ(uint8_t(b[4]), 2); // count in the header
    // Each 4-byte row begins with a space, its undeleted mark.
    EXPECT_EQ(b.substr(hl, 8), " one two");
    EXPECT_TRUE(t.close()) << t.errorText();
    b = readFile(path);
    // Only close adds the 0x1A end marker: 66 + 8 + 1 bytes.
    EXPECT_EQ(b.size(), hl + 8 + 1);
    EXPECT_EQ(b.back(), '\x1A');
    EXPECT_FALSE(t.isOpen());

    // Shared appends update the header at once and write no end marker.
    Table s;
    ASSERT_TRUE(s.open("cm"));
    ASSERT_TRUE(s.append());
    // A shared append writes the new count into the header at once, before any commit.
    EXPECT_EQ(uint8_t(readFile(path)[4]), 3);
    ASSERT_TRUE(s.fieldPut("A", std::string("3rd")));
    ASSERT_TRUE(s.commit());
    EXPECT_TRUE(s.close()) << s.errorText();
    // The new row takes the place of the old end marker, and a shared close does not write one
    // back.
    EXPECT_EQ(readFile(path).substr(hl), " one two 3rd");
}

TEST_F(TableTest, HeaderDateAsTheOtherDriversWriteIt) {
    // The clock override fixes the date the header records.
    setClockOverride([] { return DateTime{Date::fromYmd(2026, 3, 9), 10, 0, 0}; });
    ASSERT_TRUE(Table::create("hd", {{"A", 'C', 2, 0}}));
    std::string b = readFile(dir_.file("hd.dbf"));
    // Bytes 1 to 3 hold the year less 1900, the month and the day.
    EXPECT_EQ(b.substr(1, 3), std::string("\x7E\x03\x09", 3)); // 126 = 2026 - 1900
    // A Visual FoxPro table keeps the year in its century.
    b[0] = '\x30';
    writeFile(dir_.file("hd.dbf"), b);
    setClockOverride([] { return DateTime{Date::fromYmd(2027, 11, 30), 10, 0, 0}; });
    {
        Table t;
        ASSERT_TRUE(t.open("hd"));
        ASSERT_TRUE(t.append());
    }
    // After one append under the new date, bytes 1 to 3 read 27, 11 and 30, and bytes 4 to 7 the
    // record count 1, little-endian.
    EXPECT_EQ(readFile(dir_.file("hd.dbf")).substr(1, 7), std::string("\x1B\x0B\x1E\x01\x00\x00\x00", 7));
    // An empty override gives the clock back its own time.
    setClockOverride({});
}

TEST_F(TableTest, CloseAllAndCommitAll) {
    ASSERT_TRUE(Table::create("ca", {{"A", 'C', 3, 0}}));
    Table a, b;
    ASSERT_TRUE(a.open("ca"));
    ASSERT_TRUE(b.open("ca"));
    // openCount counts open Table objects across the program, here both openings of one file.
    EXPECT_EQ(Table::openCount(), 2);
    ASSERT_TRUE(a.append());
    ASSERT_TRUE(a.fieldPut("A", std::string("xyz")));
    ASSERT_TRUE(Table::commitAll());
    // commitAll writes a's pending row at offset 66, the first row of this one-field table.
    EXPECT_EQ(readFile(dir_.file("ca.dbf")).substr(66, 4), " xyz");
    Table::closeAll();
    EXPECT_EQ(Table::openCount(), 0);
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(b.isOpen());
    // A closed table reports end of file.
    EXPECT_TRUE(a.eof());
}

// The program-wide release and commit write back every opening's pending row: one that the
// disk refuses is a false result, not a release or commit that looks done, and each opening's
// refusal is its own (none is passed over for another's, nor kept to land later).
TEST_F(TableTest, ProgramWideUnlockAndCommitSayWhenAPendingRowDidNotLand) {
    ASSERT_TRUE(Table::create("pw", {{"A", 'C', 3, 0}}));
    Table a, b;
    // Both openings share the file; each pends its own row in pend below.
    ASSERT_TRUE(a.open("pw", {ShareMode::Shared, false}));
    ASSERT_TRUE(b.open("pw", {ShareMode::Shared, false}));
    ASSERT_TRUE(a.append() && a.commit() && a.append() && a.commit());
    // Rows 1 and 2 as the file holds them (deleted mark and A, four bytes each).
    const auto rows = [&] { return readFile(dir_.file("pw.dbf")).substr(66, 8); };
    // Row 1 pending in `a`, row 2 in `b`.
    const auto pend = [&](const std::string& inA, const std::string& inB) {
        return a.goTo(1) && a.rlock() && a.fieldPut("A", inA) && b.goTo(2) && b.rlock() &&
               b.fieldPut("A", inB);
    };
    // unlockAll and commitAll are taken as plain function pointers and run through the same checks
    // in turn.
    for (auto [what, all, inA, inB] : {std::tuple{"unlockAll", &Table::unlockAll, "ua1", "ub2"},
                                       std::tuple{"commitAll", &Table::commitAll, "ca1", "cb2"}}) {
        SCOPED_TRACE(what);
        const std::string before = rows();
        ASSERT_TRUE(pend("new", "new"));
        // While this is in force the test expects both pending writes to fail; the call with 0
        // afterwards lets writes through again.
        File::failWritesAfter(1);
        EXPECT_FALSE(all());
        File::failWritesAfter(0);
        // Each opening must report IoError itself, not only the one whose write failed first.
        EXPECT_EQ(a.status(), Status::IoError) << a.errorText();
        EXPECT_EQ(b.status(), Status::IoError) << b.errorText();
        EXPECT_EQ(rows(), before);
        // A second call finds nothing left to write and succeeds, with the file unchanged, so the
        // refused rows were dropped rather than kept pending.
        EXPECT_TRUE(all()) << "nothing is left pending after the refusal";
        EXPECT_EQ(rows(), before) << "a refused row landed later";
        // With the disk taking them, both openings' rows land.
        ASSERT_TRUE(pend(inA, inB));
        EXPECT_TRUE(all());
        // Both rows land with their deleted marks: " ua1 ub2" and then " ca1 cb2".
        EXPECT_EQ(rows(), std::string(" ") + inA + " " + inB);
    }
}

TEST_F(TableTest, FailedWritesAreReportedAndLeaveTheFileAsItWas) {
    ASSERT_TRUE(Table::create("wf", {{"A", 'C', 4, 0}}));
    const std::string path = dir_.file("wf.dbf");
    {
        Table t;
        ASSERT_TRUE(t.open("wf", {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("A", std::string("keep")));
        ASSERT_TRUE(t.commit());
        const std::string before = readFile(path);
        // An appended row that cannot be written does not exist.
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("A", std::string("lost")));
        File::failWritesAfter(1);
        // The exclusive append fails at commit, and the row is undone: lastRec is back to 1 and
        // the file is byte for byte as before.
        EXPECT_FALSE(t.commit());
        File::failWritesAfter(0);
        EXPECT_EQ(t.status(), Status::IoError);
        EXPECT_NE(t.errorText().find("cannot write"), std::string::npos);
        EXPECT_EQ(t.lastRec(), 1);
        EXPECT_EQ(readFile(path), before);
    }
    Table s;
    ASSERT_TRUE(s.open("wf"));
    EXPECT_EQ(s.lastRec(), 1);
    ASSERT_TRUE(s.rlock());
    ASSERT_TRUE(s.fieldPut("A", std::string("gone")));
    const std::string before = readFile(path);
    File::failWritesAfter(1);
    EXPECT_FALSE(s.commit());
    // With writes failing, a shared commit fails and so does a shared append, which writes the
    // header at once.
    EXPECT_FALSE(s.append());
    File::failWritesAfter(0);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(s.lastRec(), 1);
    s.goTop();
    // The row still reads "keep", so the failed commit left neither the disk nor the reopened row
    // changed.
    EXPECT_EQ(s.getString("A"), "keep");
}

// ---------------------------------------------------------------- names

TEST_F(TableTest, NamesMatchWithoutRegardToCase) {
    ASSERT_TRUE(Table::create("Emp.dbf", {{"A", 'C', 1, 0}}));
    for (const char* name : {"Emp.dbf", "EMP.DBF", "emp.dbf", "emp", "EMP"}) {
        SCOPED_TRACE(name);
        Table t;
        ASSERT_TRUE(t.open(name)) << t.errorText();
        // Whichever case or extension is asked for, path() gives the file's real name.
        EXPECT_EQ(t.path(), dir_.file("Emp.dbf"));
    }
    // Through a folder given in the name as well.
    Table f;
    ASSERT_TRUE(f.open(dir_.path() + "/EMP"));
    EXPECT_TRUE(f.close()) << f.errorText();

    Table missing;
    EXPECT_FALSE(missing.open("nothere"));
    EXPECT_EQ(missing.status(), Status::NotFound);

    // A second file whose name differs only in case makes "emp" match two files, which is refused
    // as Ambiguous and leaves nothing open.
    writeFile(dir_.file("EMP.DBF"), readFile(dir_.file("Emp.dbf")));
    Table twice;
    EXPECT_FALSE(twice.open("emp"));
    EXPECT_EQ(twice.status(), Status::Ambiguous);
    EXPECT_FALSE(twice.isOpen());

    // The kind comes with the name's resolution too, whatever the message says.
    ASSERT_TRUE(Table::create("One.dbf", {{"A", 'C', 1, 0}}));
    struct Case {
        std::string name;
        Status status;
        bool found;
    } cases[] = {{"emp", Status::Ambiguous, false},
                 {"nothere", Status::NotFound, false},
                 {dir_.path() + "/", Status::NotFound, false},
                 {"ONE", Status::Ok, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // The status starts as IoError so the checks show that resolve sets it on success as well
        // as on failure.
        Status status = Status::IoError;
        // resolve returns an empty path on failure and fills why only then; a folder path with a
        // trailing slash names no table and gives NotFound.
        EXPECT_EQ(!Table::resolve(c.name, &why, &status).empty(), c.found);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(why.empty(), c.found);
    }
}

// ---------------------------------------------------------------- corrupt files

TEST_F(TableTest, CorruptFilesGiveAnErrorAndStayUntouched) {
    ASSERT_TRUE(Table::create("good", {{"NAME", 'C', 10, 0}, {"N", 'N', 5, 0}}));
    {
        Table t;
        ASSERT_TRUE(t.open("good", {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.append());
        // The row reaches the file although no commit is called: the size check below counts it.
        t.fieldPut("NAME", std::string("x"));
    }
    const std::string good = readFile(dir_.file("good.dbf"));
    // 98 header bytes, one 16-byte row (1 + 10 + 5) and the end marker.
    ASSERT_EQ(good.size(), 98u + 16 + 1);
    // with copies the good file and writes bytes over it at an offset, so each case breaks exactly
    // one thing.
    auto with = [&](size_t off, std::string bytes) {
        std::string b = good;
        b.replace(off, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"text file", "hello, this is not a table at all, really not"},
        {"truncated header", good.substr(0, 20)},
        {"header cut inside the descriptors", good.substr(0, 70)},
        {"unknown version byte", with(0, "\x07")},
        {"header length beyond the file", with(8, std::string("\x00\x10", 2))},
        {"header length too short", with(8, std::string("\x20\x00", 2))},
        {"descriptor overruns the header", with(8, std::string("\x50\x00", 2))},
        {"record length disagrees", with(10, std::string("\x11\x00", 2))},
        {"zero record length", with(10, std::string("\x00\x00", 2))},
        {"field of width 0", with(64 + 16, std::string("\x00", 1))},
        {"unknown field type", with(64 + 11, "X")},
        {"field without a name", with(32, std::string(11, '\0'))},
        {"no fields", with(32, "\x0D")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file("BAD.DBF");
        writeFile(path, c.bytes);
        // Each corrupt file is tried in both share modes, since the opening path may differ by
        // mode.
        for (ShareMode mode : {ShareMode::Shared, ShareMode::Exclusive}) {
            Table t;
            EXPECT_FALSE(t.open("bad", {mode, false}));
            EXPECT_EQ(t.status(), Status::Corrupt) << t.errorText();
            EXPECT_FALSE(t.errorText().empty());
            // The failed object answers safely and writes nothing.
            EXPECT_FALSE(t.isOpen());
            EXPECT_TRUE(t.eof());
            EXPECT_TRUE(t.bof());
            // A failed opening reports record 0, unlike an empty open table, which reports 1.
            EXPECT_EQ(t.recNo(), 0);
            EXPECT_EQ(t.fieldPos("NAME"), 0);
            EXPECT_TRUE(std::holds_alternative<std::monostate>(t.fieldGet(1)));
            EXPECT_FALSE(t.append());
            EXPECT_FALSE(t.goTop());
            EXPECT_FALSE(t.skip());
            EXPECT_FALSE(t.rlock());
            EXPECT_FALSE(t.flock());
            EXPECT_FALSE(t.fieldPut(1, std::string("x")));
            EXPECT_FALSE(t.deleteRecord());
            EXPECT_FALSE(t.commit());
            // close on a failed opening still succeeds.
            EXPECT_TRUE(t.close()) << t.errorText();
        }
        // Neither mode may change the file, not even when the operations above are attempted.
        EXPECT_EQ(readFile(path), c.bytes);
    }
}

} // namespace
