// The folder listings behind the name lookups of an opening: one listing serves an opening (or a
// batch of them), and a listing kept from earlier never hides what another workstation has done
// since, nor what this process has done itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/table/file.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp::table;
using namespace tp::table::testing;

namespace {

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
}

} // namespace
