/*
 * Tests how POPULATESTATUSCODES rebuilds StatusCodeTable from the STATCODE rows of a temporary
 * data folder. Each test calls folder.use() before adding rows and rebuilding, then reads the list
 * back in order. Two built-in rows, In and Out, always come first, and the stored rows follow
 * them.
 */
#include <gtest/gtest.h>

#include "frame/statuscodes.h"
#include "platform/runtime/text.h"
#include "tests/support/datafolder.h"

using namespace tp;
using tp::test::DataFolder;
using tp::test::Row;

namespace {

// Builds one STATCODE row with a fixed hour, minute, AM/PM and date. Only the type, S_TIME and
// icon vary, and they default to "2", 30 and 5.
Row code(const std::string& id, const std::string& desc, const std::string& type = "2", double minutes = 30,
         double icon = 5) {
    return {{"S_ID", id},     {"S_DESC", desc},    {"S_TYPE", type}, {"S_HOUR", "04"}, {"S_MIN", "30"},
            {"S_AMPM", "PM"}, {"S_TIME", minutes}, {"S_DATE", 1.0},  {"S_ICON", icon}};
}

// Returns S_ID in list order, so a single comparison checks both membership and order.
std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const StatusCodeRow& r : StatusCodeTable())
        out.push_back(r.S_ID);
    return out;
}

// Expects the first two rows to be the built-ins, with their exact padded texts and icons 1 and 2.
void expectBuiltIns() {
    const auto& t = StatusCodeTable();
    ASSERT_GE(t.size(), 2u);
    const StatusCodeRow& in = t[0];
    EXPECT_EQ(in.S_DESC, "In  ");
    EXPECT_EQ(in.S_ID, "A ");
    EXPECT_EQ(in.S_TYPE, "1");
    EXPECT_EQ(in.S_HOUR, " ");
    EXPECT_EQ(in.S_MIN, "");
    EXPECT_EQ(in.S_AMPM, " ");
    EXPECT_EQ(in.S_TIME, 0);
    EXPECT_EQ(in.S_DATE, 0);
    EXPECT_EQ(in.S_ICON, 1);
    const StatusCodeRow& out = t[1];
    EXPECT_EQ(out.S_DESC, "Out  ");
    EXPECT_EQ(out.S_ID, "B ");
    EXPECT_EQ(out.S_TYPE, "1");
    EXPECT_EQ(out.S_ICON, 2);
}

} // namespace

TEST(StatusCodeListTest, EmptyTableGivesInAndOutOnly) {
    DataFolder folder;
    folder.use();
    StatusCodeRow stale;
    stale.S_ID = "ZZ";
    // This leftover row must vanish, which shows that the rebuild discards what the list held
    // before.
    StatusCodeTable() = {stale};
    POPULATESTATUSCODES();
    EXPECT_EQ(ids(), (std::vector<std::string>{"A ", "B "}));
    expectBuiltIns();
}

TEST(StatusCodeListTest, StoredCodesFollowInDescriptionOrder) {
    DataFolder folder;
    folder.use();
    folder.addRows("STATCODE",
                   {code("1A", "Zoo visit"), code("10", "Lunch", "1", 0, 6), code("11", "Meeting"),
                    code("13", "   "), code("  ", "No id"), code("A ", "Alpha")});
    folder.addRow("STATCODE", code("12", "Appointment"), /*deleted=*/true);

    POPULATESTATUSCODES();

    // Sorted by description: Alpha, Lunch, Meeting, Zoo visit. The blank-id row, the
    // blank-description row and the deleted row 12 are all left out.
    EXPECT_EQ(ids(), (std::vector<std::string>{"A ", "B ", "A ", "10", "11", "1A"}));
    expectBuiltIns();
    const StatusCodeRow& lunch = StatusCodeTable()[3];
    EXPECT_EQ(trimRight(lunch.S_DESC), "Lunch");
    EXPECT_EQ(lunch.S_DESC.size(), 60u); // as stored, padded to the field width
    EXPECT_EQ(lunch.S_TYPE, "1");
    EXPECT_EQ(lunch.S_HOUR, "04");
    EXPECT_EQ(lunch.S_MIN, "30");
    EXPECT_EQ(lunch.S_AMPM, "PM");
    EXPECT_EQ(lunch.S_TIME, 0);
    EXPECT_EQ(lunch.S_DATE, 1);
    EXPECT_EQ(lunch.S_ICON, 6);
    // Index 4 is Meeting, which keeps the default of 30 minutes.
    EXPECT_EQ(StatusCodeTable()[4].S_TIME, 30);

    // A stored "A " is listed but never found by id: the built-in row answers.
    ASSERT_NE(findStatusCode("A "), nullptr);
    EXPECT_EQ(findStatusCode("A ")->S_DESC, "In  ");
    EXPECT_EQ(trimRight(findStatusCode("11")->S_DESC), "Meeting");
    EXPECT_EQ(findStatusCode("12"), nullptr);
}

TEST(StatusCodeListTest, RebuildReplacesTheWholeList) {
    DataFolder folder;
    folder.use();
    folder.addRow("STATCODE", code("10", "Lunch"));
    POPULATESTATUSCODES();
    ASSERT_EQ(StatusCodeTable().size(), 3u);

    folder.addRow("STATCODE", code("11", "Doctor"));
    POPULATESTATUSCODES();
    // Doctor sorts before Lunch, so the new row comes first.
    EXPECT_EQ(ids(), (std::vector<std::string>{"A ", "B ", "11", "10"}));
}
