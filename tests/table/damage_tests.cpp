// Damaged files and writers beside readers: each case under tests/fixtures/repro
// is the smallest set of files that once crashed the driver or broke an index.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/cdx.h"
#include "platform/table/dump.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;
namespace fs = std::filesystem;

namespace {

std::string reproDir(const std::string& name) {
    return std::string(TP_SOURCE_DIR) + "/tests/fixtures/repro/" + name;
}

class DamageTest : public FolderTest {
protected:
    // Copies one case's files into the scratch folder.
    void useCase(const std::string& name) {
        for (const auto& e : fs::directory_iterator(reproDir(name))) {
            const auto dest = fs::path(dir_.path()) / e.path().filename();
            fs::copy_file(e.path(), dest, fs::copy_options::overwrite_existing);
            fs::permissions(dest, fs::perms::owner_write, fs::perm_options::add);
        }
    }
    // Runs dbftool; the exit status and what it printed on both streams.
    std::string tool(const std::string& args, int* status) {
        return runCommand(dbftoolPath() + " " + args + " 2>&1", status);
    }
    std::vector<std::string> check(const std::string& table) {
        Table t;
        EXPECT_TRUE(t.open(dir_.file(table), {ShareMode::Shared, true})) << t.errorText();
        std::vector<std::string> problems;
        checkOpenTable(t, problems);
        return problems;
    }
};

// Index damage found lazily, while the tags are dumped, ends the command with
// the reason and exit status 1, as check does (no abort, status 134).
TEST_F(DamageTest, EveryCommandOnADamagedIndexEndsWithAnError) {
    struct Case {
        const char* folder;
        const char* table;
        const char* pointer;
    } cases[] = {{"01-dump-uncaught-cdxerror", "EMPTY.DBF", "0x200"},
                 {"02-nullderef-root-FFFFFFFF", "EMPTY.DBF", "0xFFFFFFFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        useCase(c.folder);
        for (const char* cmd : {"dump", "check"}) {
            int status = -1;
            const std::string out = tool(std::string(cmd) + " " + dir_.file(c.table), &status);
            EXPECT_EQ(status, 1) << cmd << ": " << out;
            EXPECT_NE(out.find(std::string("bad page pointer ") + c.pointer), std::string::npos) << out;
        }
        std::ostringstream sink;
        std::string error;
        EXPECT_FALSE(dumpTable(dir_.file(c.table), sink, &error));
        EXPECT_NE(error.find("bad page pointer"), std::string::npos) << error;
    }
}

// A pointer of 0xFFFFFFFF (the page cache's empty-slot key) is refused on the
// read, navigation and write paths alike.
TEST_F(DamageTest, AllOnesPagePointerIsAnErrorOnEveryPath) {
    useCase("02-nullderef-root-FFFFFFFF");
    Table t;
    ASSERT_TRUE(t.open(dir_.file("EMPTY.DBF"), {ShareMode::Shared, false})) << t.errorText();
    const int order = t.orderPos("NAME_ID");
    ASSERT_GT(order, 0);
    ASSERT_TRUE(t.setOrder(order));
    EXPECT_FALSE(t.goTop());
    EXPECT_TRUE(t.eof());
    EXPECT_NE(t.errorText().find("0xFFFFFFFF"), std::string::npos) << t.errorText();
    t.seek(std::string("1001"));
    EXPECT_FALSE(t.found());
    // An append puts the new row's key in every tag: refused, and nothing written.
    ASSERT_TRUE(t.append());
    t.fieldPut("NAME_ID", std::string("1001"));
    EXPECT_FALSE(t.commit());
    EXPECT_NE(t.errorText().find("0xFFFFFFFF"), std::string::npos) << t.errorText();
}

// A reader keeps the tag facts it was given while another opening changes the
// index and the tag list is read again under it.
TEST_F(DamageTest, TagFactsOutliveTheTagListBeingReadAgain) {
    useCase("03-uaf-taginfo-during-concurrent-writes");
    Cdx reader, writer;
    reader.open(dir_.file("EMP.CDX"), true, true);
    writer.open(dir_.file("EMP.CDX"), true);
    const TagInfo& held = reader.tag(0);
    const std::string name = held.name;
    const std::string key(writer.tag(0).keyLength, 'Q');
    ASSERT_TRUE(writer.insertKey(0, key, 9999));
    EXPECT_GT(reader.keyCount(0), 0u); // reads the directory again
    EXPECT_EQ(held.name, name);
    EXPECT_EQ(reader.tag(0).name, name);
}

// Four writers change the table while dump and check read it: each reader
// ends with a result or a clear error.
TEST_F(DamageTest, ReadersBesideFourWriters) {
    useCase("03-uaf-taginfo-during-concurrent-writes");
    std::vector<pid_t> writers;
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string id = "W" + std::to_string(i), seed = std::to_string(i);
            ::execl(dbftoolPath().c_str(), "dbftool", "stress", dir_.file("EMP.DBF").c_str(), "--updates",
                    "150", "--appends", "30", "--id", id.c_str(), "--keep", "SALARY", "--seed", seed.c_str(),
                    "--nosync", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        writers.push_back(pid);
    }
    int rounds = 0;
    for (bool running = true; running && rounds < 200; ++rounds) {
        std::ostringstream sink;
        std::string error;
        if (!dumpTable(dir_.file("EMP.DBF"), sink, &error)) {
            EXPECT_FALSE(error.empty());
        }
        Table t;
        if (t.open(dir_.file("EMP.DBF"), {ShareMode::Shared, true})) {
            std::vector<std::string> problems;
            checkOpenTable(t, problems); // may see a row between its write and its keys: no assertion
        }
        running = false;
        for (pid_t& p : writers) {
            if (p <= 0) continue;
            int st = 0;
            if (::waitpid(p, &st, WNOHANG) == 0) {
                running = true;
                continue;
            }
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
            p = 0;
        }
    }
    for (pid_t p : writers) {
        if (p <= 0) continue;
        int st = 0;
        ASSERT_EQ(::waitpid(p, &st, 0), p);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    EXPECT_GT(rounds, 0);
    EXPECT_TRUE(check("EMP.DBF").empty());
}

// A root leaf that lost its root bit: updates take the page as the root from
// where the walk found it, and write it back with the bit.
TEST_F(DamageTest, RootWithoutItsRootBitIsTakenFromTheWalk) {
    useCase("04-oob-path-root-without-root-bit");
    auto codeDProblems = [&]() {
        Cdx cdx;
        cdx.open(dir_.file("DESCTAB.CDX"), true, true);
        const int tag = cdx.findTag("CODE_D");
        EXPECT_GE(tag, 0);
        return cdx.verifyTag(static_cast<size_t>(tag));
    };
    ASSERT_EQ(codeDProblems().size(), 1u);
    int status = -1;
    const std::string out = tool(
        "stress " + dir_.file("DESCTAB.DBF") + " --updates 20 --appends 0 --seed 1 --keep FLAG", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(codeDProblems().empty());
    for (const std::string& p : check("DESCTAB.DBF"))
        EXPECT_EQ(p.find("CODE_D"), std::string::npos) << p;
}

// Removing the all-blank key makes the next key store its whole prefix: the
// leaf grows on a removal and is split.
TEST_F(DamageTest, RemovalThatGrowsACompactLeafSplitsIt) {
    useCase("05-update-overflows-compact-leaf");
    {
        Table t;
        ASSERT_TRUE(t.open(dir_.file("T.DBF"), {ShareMode::Shared, false}));
        ASSERT_TRUE(t.goTo(1));
        ASSERT_TRUE(t.rlock());
        ASSERT_TRUE(t.fieldPut("C", std::string("ZZZZ")));
        EXPECT_TRUE(t.commit()) << t.errorText();
        EXPECT_TRUE(t.close());
    }
    EXPECT_TRUE(check("T.DBF").empty());
}

// The same update made to fail at its first writes (the index's new page, then
// the row): the row and the tag stay as they were.
TEST_F(DamageTest, FailedUpdateLeavesRowAndTagsAsTheyWere) {
    for (long failAt : {1L, 2L}) {
        SCOPED_TRACE(failAt);
        useCase("05-update-overflows-compact-leaf");
        {
            Table t;
            ASSERT_TRUE(t.open(dir_.file("T.DBF"), {ShareMode::Shared, false}));
            ASSERT_TRUE(t.goTo(1));
            ASSERT_TRUE(t.rlock());
            ASSERT_TRUE(t.fieldPut("C", std::string("ZZZZ")));
            File::failWritesAfter(failAt);
            EXPECT_FALSE(t.commit());
            File::failWritesAfter(0);
            EXPECT_TRUE(t.close()) << t.errorText();
        }
        EXPECT_TRUE(check("T.DBF").empty());
        Table t;
        ASSERT_TRUE(t.open(dir_.file("T.DBF"), {ShareMode::Shared, true}));
        ASSERT_TRUE(t.goTo(1));
        EXPECT_EQ(t.fieldBytes("C"), "    ");
    }
}

} // namespace

namespace {

void patch(const std::string& path, size_t at, const std::string& bytes) {
    std::string b = readFile(path);
    ASSERT_LE(at + bytes.size(), b.size());
    b.replace(at, bytes.size(), bytes);
    writeFile(path, b);
}
std::string le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
uint32_t readLe32(const std::string& path, size_t at) {
    const std::string b = readFile(path);
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

class CheckReportTest : public DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        copyFixtures(dir_.path());
    }
    uint32_t tagHeader(const std::string& cdxFile, const std::string& tag) {
        Cdx c;
        c.open(dir_.file(cdxFile), false, true);
        return c.tag(static_cast<size_t>(c.findTag(tag))).headerOffset;
    }
    void expectReported(const std::string& table, const std::string& text) {
        const auto problems = check(table);
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
            return p.find(text) != std::string::npos;
        });
        EXPECT_TRUE(found) << "no \"" << text << "\" among " << problems.size() << " problems"
                           << (problems.empty() ? "" : ", first: " + problems.front());
    }
};

// Damage that the trees do not show: the check finds it all the same.
TEST_F(CheckReportTest, HeaderAndFieldFacts) {
    EXPECT_TRUE(check("EMP.DBF").empty());
    patch(dir_.file("EMP.DBF"), 4, le32(501));
    // Field 9 is SALARY N(10,2); field 6 is RETURNDATE D.
    patch(dir_.file("EMP.DBF"), 32 + 32 * 8 + 17, std::string(1, '\x09'));
    patch(dir_.file("EMP.DBF"), 32 + 32 * 5 + 17, std::string(1, '\x03'));
    expectReported("EMP.DBF", "header: record count 501, the file holds 500 rows");
    expectReported("EMP.DBF", "field SALARY: type N with 9 decimals in width 10");
    expectReported("EMP.DBF", "field RETURNDATE: type D with width 8,3");
}

// A header count that lags the rows is an append killed before its count: harmless, as every
// reader counts the rows from the file's size. dbftool check says so and passes; a count ahead
// of the rows (rows the header claims and the file lacks) stays an error.
TEST_F(CheckReportTest, AHeaderCountLaggingTheRowsIsANoteNotAnError) {
    const struct {
        uint32_t count;
        int exit;
        const char* line;
    } cases[] = {
        {499, 0, "NOTE the header counts 499 rows, the file holds 500"},
        {501, 1, "ERROR header: record count 501, the file holds 500 rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        patch(dir_.file("EMP.DBF"), 4, le32(c.count));
        int status = -1;
        const std::string out = runCommand(dbftoolPath() + " check " + dir_.file("EMP.DBF"), &status);
        EXPECT_EQ(status, c.exit) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(out.find(c.exit == 0 ? "ERROR" : "NOTE"), std::string::npos) << out;
    }
}

TEST_F(CheckReportTest, TagKeyLengthThatItsExpressionDoesNotGive) {
    patch(dir_.file("EMPTY.CDX"), tagHeader("EMPTY.CDX", "NAME_ID") + 12, std::string("\x06\x00", 2));
    expectReported("EMPTY.DBF", "tag NAME_ID: key length 6, its expression gives 4");
}

TEST_F(CheckReportTest, TagMissingFromTheDirectory) {
    const uint32_t header = tagHeader("EMPTY.CDX", "NAME_ID");
    {
        Cdx c;
        c.open(dir_.file("EMPTY.CDX"), true); // shared: the dropped tag's pages stay where they are
        c.dropTag(static_cast<size_t>(c.findTag("NAME_ID")));
    }
    std::ostringstream hex;
    hex << "0x" << std::hex << std::uppercase << header;
    expectReported("EMPTY.DBF",
                   "the tag with header at " + hex.str() + " (key NAME_ID) is not in the tag directory");
}

TEST_F(CheckReportTest, DamagedFreeList) {
    {
        Cdx c;
        c.open(dir_.file("EMPTY.CDX"), false); // exclusive: the dropped tag's pages go to the free list
        c.dropTag(static_cast<size_t>(c.findTag("NAME_ID")));
    }
    EXPECT_TRUE(check("EMPTY.DBF").empty());
    const uint32_t head = readLe32(dir_.file("EMPTY.CDX"), 4);
    ASSERT_NE(head, 0u);
    patch(dir_.file("EMPTY.CDX"), head, le32(head));
    expectReported("EMPTY.DBF", "free list: loop at page");
    const uint32_t inUse = tagHeader("EMPTY.CDX", "NAME");
    patch(dir_.file("EMPTY.CDX"), 4, le32(inUse));
    expectReported("EMPTY.DBF", "is also in use");
    patch(dir_.file("EMPTY.CDX"), 4, le32(0x401));
    expectReported("EMPTY.DBF", "free list: bad page pointer 0x401");
}

// A UNIQUE tag after ordinary updates: a row whose key another row's entry
// held, once that row moved to another key, has no entry (every DBFCDX writer
// leaves it so). That is no damage; two entries with one key are.
TEST_F(DamageTest, UniqueTagsAreCheckedForWhatIsWrongForThem) {
    const std::string table = dir_.file("uq.dbf");
    int status = 0;
    tool("create " + table + " C:C:1 N:N:8", &status);
    ASSERT_EQ(status, 0);
    tool("stress " + table + " --updates 0 --appends 200 --keep N --id 1 --seed 1", &status);
    ASSERT_EQ(status, 0);
    tool("index " + table + " CU=C --unique CN=C", &status);
    ASSERT_EQ(status, 0);
    tool("stress " + table + " --updates 300 --appends 0 --seed 2 --keep N", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(check("uq.dbf"), std::vector<std::string>{});
    // Tag CN made UNIQUE in its header: it holds keys more than once.
    uint32_t header = 0;
    {
        Cdx c;
        c.open(dir_.file("uq.cdx"), false, true);
        header = c.tag(static_cast<size_t>(c.findTag("CN"))).headerOffset;
    }
    std::string bytes = readFile(dir_.file("uq.cdx"));
    bytes[header + 14] = static_cast<char>(bytes[header + 14] | 0x01);
    writeFile(dir_.file("uq.cdx"), bytes);
    const auto problems = check("uq.dbf");
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find("tag CN: key ["), std::string::npos) << problems.front();
    EXPECT_NE(problems.front().find("] has more than one entry (rows "), std::string::npos)
        << problems.front();
}

// What other DBFCDX programs refuse, or read otherwise, though this driver
// reads it: each change of one byte or word of a sound index is reported.
TEST_F(CheckReportTest, WhatOtherProgramsReadOtherwiseIsReported) {
    struct Case {
        const char* index;
        const char* tag; // whose header is changed; null: the file head; "root" prefix: its root leaf
        size_t at;
        std::string bytes;
        const char* reported;
    } cases[] = {
        {"EMP", nullptr, 15, "\x21", "index head: version byte 0x21 with \"RCHB\""},
        {"EMP", nullptr, 14, "\x60", "tag directory: option byte 0x60 lacks the directory's bit 0x80"},
        {"EMP", "SALARY", 14, "\xE0", "tag SALARY: option byte 0xE0 marks it as a tag directory"},
        {"EMP", "NAME", 14, "\x64", "tag NAME: option byte 0x64 marks it as a custom tag"},
        {"EMP", "NAME", 499, "\x01", "tag NAME: byte 499 marks it case-insensitive"},
        {"EMP", "NAME", 510, std::string("\x04\x00", 2),
         "tag NAME: other DBFCDX programs read its key expression as [Uppe]"},
        {"EMP", "NAME", 504, std::string("\x58\x02", 2),
         "tag NAME: the words of its expression pool (bytes 504-511) do not fit"},
        {"EMPTY", "root NAME", 18, "\x0F", "leaf masks disagree with their bit counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const std::string cdx = dir_.file(std::string(c.index) + ".CDX");
        std::filesystem::copy_file(fixturesDir() + "/" + c.index + ".CDX", cdx,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(cdx, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        EXPECT_TRUE(check(std::string(c.index) + ".DBF").empty());
        uint32_t at = static_cast<uint32_t>(c.at);
        if (c.tag) {
            const std::string tag =
                std::string(c.tag).rfind("root ", 0) == 0 ? std::string(c.tag).substr(5) : c.tag;
            const uint32_t header = tagHeader(std::string(c.index) + ".CDX", tag);
            at += tag == c.tag ? header : readLe32(cdx, header);
        }
        patch(cdx, at, c.bytes);
        expectReported(std::string(c.index) + ".DBF", c.reported);
    }
}

// Closing tells when its last write failed.
TEST_F(DamageTest, CloseReportsAFailedFinalWrite) {
    ASSERT_TRUE(Table::create(dir_.file("T.DBF"), {{"C", 'C', 4, 0}}));
    Table t;
    ASSERT_TRUE(t.open(dir_.file("T.DBF"), {ShareMode::Exclusive, false}));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("C", std::string("ABCD")));
    File::failWritesAfter(1);
    EXPECT_FALSE(t.close());
    EXPECT_EQ(t.status(), Status::IoError);
    EXPECT_FALSE(t.errorText().empty());
    EXPECT_FALSE(t.isOpen());
    File::failWritesAfter(0);
}

} // namespace
