// What an opening asks of the file system, where every call is a round trip to a file server:
// the folder listings behind its name lookups (one listing serves an opening, or a batch of
// them, and a listing kept from earlier never hides what another workstation has done since,
// nor what this process has done itself), and the calls of the opening as a whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/cdx.h"
#include "platform/table/dbserver.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

// `work` done by another workstation: in a process of its own, which this process's listings know
// nothing of.
void elsewhere(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

class ListingTest : public FolderTest {
protected:
    // A table with an index of one tag.
    void makeIndexed(const std::string& name) {
        ASSERT_TRUE(Table::create(dir_.file(name), {{"C", 'C', 4, 0}}));
        Table t;
        ASSERT_TRUE(t.open(dir_.file(name), {ShareMode::Exclusive, false}));
        ASSERT_TRUE(t.createOrder("C", "C"));
    }
    long listingsOf(const std::function<void()>& work) {
        const long before = File::listingsMade();
        work();
        return File::listingsMade() - before;
    }
};

// An opening looks up the table, its leftovers, its index, its marks and its claims: one
// listing of the folder serves them all, and a batch of openings shares one.
TEST_F(ListingTest, OneListingServesAnOpeningAndABatchOfOpenings) {
    makeIndexed("A.DBF");
    makeIndexed("B.DBF");
    makeIndexed("C.DBF");
    EXPECT_EQ(listingsOf([&] {
                  Table t;
                  ASSERT_TRUE(t.open(dir_.file("A.DBF"), {ShareMode::Shared, false}));
                  EXPECT_TRUE(t.hasIndex());
              }),
              1);
    EXPECT_EQ(listingsOf([&] {
                  File::ListingScope batch;
                  Table a, b, c;
                  ASSERT_TRUE(a.open(dir_.file("A.DBF"), {ShareMode::Shared, false}));
                  ASSERT_TRUE(b.open(dir_.file("B.DBF"), {ShareMode::Shared, true}));
                  ASSERT_TRUE(c.open(dir_.file("C.DBF"), {ShareMode::Shared, false}));
                  EXPECT_TRUE(a.hasIndex() && b.hasIndex() && c.hasIndex());
              }),
              1);
    // Out of a batch, each opening sees the folder as it is then.
    EXPECT_EQ(listingsOf([&] {
                  Table a, b;
                  ASSERT_TRUE(a.open(dir_.file("A.DBF"), {ShareMode::Shared, false}));
                  ASSERT_TRUE(b.open(dir_.file("B.DBF"), {ShareMode::Shared, false}));
              }),
              2);
}

// What another workstation did after the batch's listing was made (plain file-system calls
// here, which this process's listings know nothing of), and what this process did itself.
TEST_F(ListingTest, AKeptListingNeverHidesAChangeMadeSince) {
    namespace fs = std::filesystem;
    makeIndexed("A.DBF");
    makeIndexed("SRC.DBF");
    File::ListingScope batch;
    {
        Table a;
        ASSERT_TRUE(a.open(dir_.file("A.DBF"), {ShareMode::Shared, false}));
    }
    // A table and an index that appeared since: found.
    fs::copy_file(dir_.file("SRC.DBF"), dir_.file("NEW.DBF"));
    fs::copy_file(dir_.file("SRC.DBF"), dir_.file("BARE.DBF"));
    {
        Table t;
        ASSERT_TRUE(t.open(dir_.file("new.dbf"), {ShareMode::Shared, false})) << t.errorText();
        Table bare;
        ASSERT_TRUE(bare.open(dir_.file("BARE.DBF"), {ShareMode::Shared, false})) << bare.errorText();
        EXPECT_FALSE(bare.hasIndex());
    }
    fs::copy_file(dir_.file("SRC.cdx"), dir_.file("BARE.cdx"));
    {
        Table bare;
        ASSERT_TRUE(bare.open(dir_.file("BARE.DBF"), {ShareMode::Shared, false}));
        EXPECT_TRUE(bare.hasIndex());
    }
    // A table renamed to another case since the listing: opened under its new name.
    fs::rename(dir_.file("A.DBF"), dir_.file("a.dbf"));
    {
        Table t;
        ASSERT_TRUE(t.open(dir_.file("A.DBF"), {ShareMode::Shared, false})) << t.errorText();
        EXPECT_EQ(baseFileName(t.path()), "a.dbf");
    }
    // This process's own removal, creation and rename are seen at once.
    ASSERT_TRUE(File::removeFile(dir_.file("NEW.DBF")));
    {
        Table t;
        EXPECT_FALSE(t.open(dir_.file("NEW.DBF"), {ShareMode::Shared, false}));
        EXPECT_EQ(t.status(), Status::NotFound);
    }
    ASSERT_TRUE(File::renameFile(dir_.file("a.dbf"), dir_.file("A.DBF")));
    ASSERT_TRUE(File::linkFile(dir_.file("A.DBF"), dir_.file("a.dbf")));
    Table twice;
    EXPECT_FALSE(twice.open(dir_.file("A.DBF"), {ShareMode::Shared, false}));
    EXPECT_EQ(twice.status(), Status::Ambiguous);
    // A re-index mark another workstation wrote since (in a process of its own, which this
    // one's listings know nothing of): the opening finds its index named and writes nothing.
    {
        Table first; // the batch's listing, made now
        ASSERT_TRUE(first.open(dir_.file("SRC.DBF"), {ShareMode::Shared, false}));
    }
    elsewhere([&] { Cdx::nameForReindex(dir_.file("SRC.cdx"), "named by another workstation"); });
    ASSERT_TRUE(fs::exists(Cdx::reindexMarkerPathOf(dir_.file("SRC.cdx"))));
    Table named;
    ASSERT_TRUE(named.open(dir_.file("SRC.DBF"), {ShareMode::Shared, false}));
    EXPECT_FALSE(named.reindexNeeded().empty());
    EXPECT_FALSE(named.append() && named.fieldPut("C", std::string("NEW")) && named.commit());
}

// A re-index mark another workstation writes, moving the index's change counter as every naming
// of ours does, at any moment before an opening's first write: before the opening lists the
// folder, between that listing (at the opening's start) and its read of the index's head, or once
// the opening is done. The opening's first write is refused in each, and nothing of it reaches
// the table or the index.
TEST_F(ListingTest, AMarkWrittenBeforeAnOpeningsFirstWriteIsSeen) {
    namespace fs = std::filesystem;
    enum class When { BeforeTheListing, BetweenTheListingAndTheHead, AfterTheOpening };
    const struct {
        const char* what;
        When when;
    } cases[] = {
        {"before the opening's listing", When::BeforeTheListing},
        {"between the opening's listing and its read of the index head", When::BetweenTheListingAndTheHead},
        {"after the opening", When::AfterTheOpening},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir_.path()))
            fs::remove_all(e.path());
        makeIndexed("A.DBF");
        const std::string index = dir_.file("A.cdx");
        const auto markElsewhere = [&] {
            elsewhere([&] {
                Cdx other;
                other.open(index, true);
                other.markForReindex("named by another workstation");
            });
        };
        if (c.when == When::BeforeTheListing) markElsewhere();
        bool busy = false, marked = false;
        const long listings = File::listingsMade();
        if (c.when == When::BetweenTheListingAndTheHead)
            File::setCallHook([&] {
                // The first call after the opening's listing: the table's own opening.
                if (busy || marked || File::listingsMade() == listings) return;
                busy = true; // the process the mark is written in runs this hook too
                markElsewhere();
                marked = true;
                busy = false;
            });
        Table t;
        const bool opened = t.open(dir_.file("A.DBF"), {ShareMode::Shared, false});
        File::setCallHook({});
        ASSERT_TRUE(opened) << t.errorText();
        EXPECT_EQ(marked, c.when == When::BetweenTheListingAndTheHead);
        if (c.when == When::AfterTheOpening) markElsewhere();
        ASSERT_TRUE(fs::exists(Cdx::reindexMarkerPathOf(index)));
        const std::string indexBefore = readFile(index), tableBefore = readFile(dir_.file("A.DBF"));
        EXPECT_FALSE(t.append() && t.fieldPut("C", std::string("NEW")) && t.commit());
        EXPECT_EQ(t.status(), Status::BadIndex) << t.errorText();
        EXPECT_EQ(readFile(index), indexBefore);
        EXPECT_EQ(readFile(dir_.file("A.DBF")), tableBefore);
    }
}

// A journal's work file that a writer killed while writing it left (it is written under the
// index's write lock and renamed into place before the lock ends) goes at the next opening,
// a read-only one too; what is not a file at that name is none of ours and stays.
TEST_F(ListingTest, AJournalWorkFileAKilledWriterLeftGoesAtTheNextOpening) {
    namespace fs = std::filesystem;
    makeIndexed("A.DBF");
    makeIndexed("B.DBF");
    const std::string leftFile = dir_.file(".tp-journal-new.A.cdx"),
                      leftFolder = dir_.file(".tp-journal-new.B.cdx");
    writeFile(leftFile, std::string(600, 'j'));
    fs::create_directory(leftFolder);
    for (const char* table : {"A.DBF", "B.DBF"}) {
        Table t;
        ASSERT_TRUE(t.open(dir_.file(table), {ShareMode::Shared, true})) << t.errorText();
        EXPECT_TRUE(t.hasIndex());
    }
    EXPECT_FALSE(fs::exists(leftFile));
    EXPECT_TRUE(fs::is_directory(leftFolder));
}

// A table class as the program's windows open theirs: shared, its index listed beside it, in
// its first order, at its first row.
class TableClass : public DBSERVER {
public:
    TableClass(const std::string& index, int order) : index_(index) {
        CNAME = "A.DBF";
        NORDER = order;
        INIT({}, true, false);
    }
    std::vector<IndexListRow> INDEXLIST() const override { return {{index_, "", {}}}; }

private:
    std::string index_;
};

class OpeningTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        // As on a file server: nothing mapped, every read and lock a call.
        File::setTreatAsRemote(true);
        File::setCallHook([this] { ++calls_; });
    }
    void TearDown() override {
        File::setCallHook({});
        File::setTreatAsRemote(false);
        ListingTest::TearDown();
    }
    // A table of `rows` rows whose index has a tag of each key.
    void makeTable(int rows, const std::vector<std::string>& keys) {
        ASSERT_TRUE(Table::create(dir_.file("A.DBF"), {{"ID", 'C', 6, 0}, {"NAME", 'C', 60, 0}}));
        Table t;
        ASSERT_TRUE(t.open(dir_.file("A.DBF"), {ShareMode::Exclusive, false}));
        for (int i = 0; i < rows; ++i) {
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPutBytes(1, std::to_string(900000 - i)));
            ASSERT_TRUE(t.fieldPutBytes(2, "name " + std::to_string(i * 7919 % rows) + std::string(40, 'x')));
        }
        std::vector<Table::OrderRequest> tags;
        for (const std::string& key : keys)
            tags.push_back({key.substr(0, 4) + std::to_string(tags.size()), key, ""});
        ASSERT_TRUE(t.createOrders(tags));
        ASSERT_TRUE(t.close());
    }
    long calls_ = 0;
};

// An opening of a table with its index, as each of the program's windows makes one: the folder
// listed once (the table, the leftovers, the index, its marks and claims are looked up in that
// one listing); the table opened, its share lock, its size, its header in one read; the index
// opened, its byte lock, its journal looked for, its size, then its head, directory, tag headers
// and (in a small index) its pages in one read, its re-index mark looked for by name as well, its
// lock let go; then the first row: in an order, the index's counters looked at (the pages the
// opening read serve the walk), and the row read. A second opening within a batch (ListingScope)
// lists nothing again.
TEST_F(OpeningTest, AnOpeningOfATableWithItsIndexMakesTheCallsItNeedsAndNoMore) {
    makeTable(20, {"ID", "NAME"});
    // The index's seven calls include its re-index mark looked up by name: the listing the opening
    // made at its start (or an earlier opening of a batch) may be older than a mark another
    // workstation wrote before the index's head was read, whose counter the opening then trusts.
    const long listing = 1, table = 4, index = 7, row = 1, counters = 1;
    struct Case {
        const char* what;
        std::function<bool()> open;
        long calls;
    };
    const std::vector<Case> cases = {
        {"Table::open in natural order",
         [] {
             Table t;
             return t.open("A.DBF", {ShareMode::Shared, false}) && t.recNo() == 1;
         },
         listing + table + index + row},
        {"Table::open in the order of its second tag",
         [] {
             Table t;
             return t.open("A.DBF", {ShareMode::Shared, false, 2}) && t.indexOrd() == 2 && t.recNo() == 1;
         },
         listing + table + index + counters + row},
        {"a table class in its first order",
         [] {
             TableClass c("A", 1);
             return c.isOpen() && c.INDEXORD() == 1 && c.RECNO() == 20; // the smallest ID
         },
         listing + table + index + counters + row},
    };
    for (const Case& c : cases) {
        calls_ = 0;
        const long listings = File::listingsMade();
        EXPECT_TRUE(c.open()) << c.what;
        EXPECT_EQ(calls_, c.calls) << c.what;
        EXPECT_EQ(File::listingsMade() - listings, 1) << c.what;
    }
    {
        // An order the index lacks: natural order, at its first row.
        TableClass c("A", 3);
        EXPECT_TRUE(c.isOpen());
        EXPECT_EQ(c.INDEXORD(), 0);
        EXPECT_EQ(c.RECNO(), 1);
    }
    File::ListingScope batch;
    {
        TableClass first("A", 1);
        ASSERT_TRUE(first.isOpen());
    }
    calls_ = 0;
    const long listings = File::listingsMade();
    TableClass second("A", 1);
    EXPECT_TRUE(second.isOpen());
    EXPECT_EQ(File::listingsMade(), listings);
    EXPECT_EQ(calls_, table + index + counters + row);
}

} // namespace
