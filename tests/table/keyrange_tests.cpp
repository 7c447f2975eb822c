// A key range walked a row at a time, its entries read from the index a part at a time: every
// row whose entry lies in the range once, in the range's own order, whatever the table stands in
// between two parts and whatever another opening changes meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/keyrange.h"
#include "platform/table/table.h"
#include "table_test_util.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;

namespace {

// The name of the row that is the `i`th of its group: N0000, N0001, ...
std::string nameOf(int i) {
    std::string digits = std::to_string(i);
    return "N" + std::string(4 - digits.size(), '0') + digits;
}

class RangeWalk : public FolderTest {
protected:
    // Rows 1..`count` in group "A" (names N0000, N0001, ...), then `count` more in group "B";
    // tag GRP on GRP+NAME, tag NAME on NAME.
    void make(int count) {
        ASSERT_TRUE(Table::create("walk", {{"GRP", 'C', 2, 0}, {"NAME", 'C', 10, 0}}));
        Table t;
        ASSERT_TRUE(t.open("walk", {ShareMode::Exclusive, false}));
        for (const char* group : {"A", "B"})
            for (int i = 0; i < count; ++i) {
                ASSERT_TRUE(t.append());
                ASSERT_TRUE(t.fieldPut("GRP", std::string(group)));
                ASSERT_TRUE(t.fieldPut("NAME", nameOf(i)));
            }
        ASSERT_TRUE(
            t.createOrders({{"GRP", "GRP+NAME", "", false, false}, {"NAME", "NAME", "", false, false}}));
        ASSERT_TRUE(t.close());
    }
};

// The names of the rows of group "A", in the walk's order; between two rows the table is moved
// to another order and row, as a caller's work on the row may move it.
std::vector<std::string> walkGroupA(Table& t) {
    std::vector<std::string> names;
    t.setOrder("GRP");
    for (RangeRows rows(t, Value(std::string("A"))); rows.standOnRow(t); rows.next()) {
        names.push_back(trimRight(t.getString("NAME")));
        t.setOrder("NAME");
        t.goBottom();
    }
    return names;
}

TEST_F(RangeWalk, EveryRowOfALongRangeOnceInItsOwnOrder) {
    const int count = static_cast<int>(RangeRows::kPart) * 3 + 5;
    ASSERT_NO_FATAL_FAILURE(make(count));
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back(nameOf(i));

    Table t;
    ASSERT_TRUE(t.open("walk", {ShareMode::Shared, false}));
    EXPECT_EQ(walkGroupA(t), expected);

    // A second entry of the first row, where a later part reads it (the other program left an
    // old key beside the new one): the row comes once, at its first entry.
    {
        Cdx cdx;
        cdx.open(dir_.file("walk.cdx"), true);
        const std::string late = padRight("A", 2) + padRight("N" + std::to_string(count - 2) + "Z", 10);
        ASSERT_TRUE(cdx.insertKey(static_cast<size_t>(cdx.findTag("GRP")), late, 1));
        cdx.close();
    }
    Table again;
    ASSERT_TRUE(again.open("walk", {ShareMode::Shared, false}));
    EXPECT_EQ(walkGroupA(again), expected);
}

// Another opening removes the entry the walk read last, and one of the next part's, between two
// parts: the walk goes on at the entry after it, and reads no row twice.
TEST_F(RangeWalk, AnEntryRemovedBetweenTwoPartsLosesNoOtherRow) {
    const int count = static_cast<int>(RangeRows::kPart) * 2;
    ASSERT_NO_FATAL_FAILURE(make(count));
    Table t, other;
    ASSERT_TRUE(t.open("walk", {ShareMode::Shared, false}));
    ASSERT_TRUE(other.open("walk", {ShareMode::Shared, false}));
    t.setOrder("GRP");
    std::vector<std::string> names;
    const long lastOfPart = static_cast<long>(RangeRows::kPart);
    for (RangeRows rows(t, Value(std::string("A"))); rows.standOnRow(t); rows.next()) {
        names.push_back(trimRight(t.getString("NAME")));
        if (t.recNo() != lastOfPart) continue;
        for (const long moved : {lastOfPart, lastOfPart + 3}) {
            ASSERT_TRUE(other.goTo(moved));
            ASSERT_TRUE(other.rlock());
            ASSERT_TRUE(other.fieldPut("GRP", std::string("C")));
            ASSERT_TRUE(other.commit());
            ASSERT_TRUE(other.unlock());
        }
    }
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i)
        if (i != lastOfPart + 2) expected.push_back(nameOf(i));
    EXPECT_EQ(names, expected);
}

} // namespace
