// The purge routine under both purges' rules: the history's (the date tag, where the walk ends at
// the first row that is not old) and the bookings' (every row in the table's first order).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/tables.h"
#include "frame/purge.h"
#include "platform/runtime/text.h"
#include "tests/support/datafolder.h"
#include "tests/support/walk.h"

using namespace tp;
using tp::test::Row;

namespace {

struct Rule {
    const char* table;
    const char* textField; // names a row in the test
    Purge purge;
};

std::vector<Rule> rules() {
    Purge history;
    history.open = [] { return std::make_unique<data::HISTORY>(); };
    history.order = "TRX_DATE";
    history.dateField = "TRX_DATE";
    history.sortedByDate = true;
    Purge bookings;
    bookings.open = [] { return std::make_unique<data::BOOKINGSSERVER>(); };
    bookings.dateField = "STARTDATE";
    return {{"HISTORY", "COMMENTS", history}, {"BOOKINGSSERVER", "B_TITLE", bookings}};
}

// Positions `rows` on the row named `name`; false when there is none.
bool goToRow(table::DBSERVER& rows, const Rule& rule, const std::string& name) {
    rows.SETORDER(0);
    for (rows.GOTOP(); !rows.EOF_(); test::step(rows))
        if (trim(rows.getText(rule.textField)) == name) return true;
    return false;
}

// The names of the rows not marked deleted, in record order.
std::vector<std::string> liveRows(const Rule& rule) {
    const auto rows = rule.purge.open();
    std::vector<std::string> out;
    rows->SETORDER(0);
    for (rows->GOTOP(); !rows->EOF_(); test::step(*rows))
        out.push_back(trim(rows->getText(rule.textField)));
    return out;
}

// Between the walk that notes the old rows and their marking, another workstation dates one
// after the cut-off, removes one and holds one: only the row still old and free goes, and only
// it is counted purged.
TEST(Purge, ARowChangedByAnotherWriterAfterTheWalkIsJudgedAsItNowStands) {
    const Date cut = Date::fromYmd(2026, 1, 1);
    for (const Rule& rule : rules()) {
        SCOPED_TRACE(rule.table);
        tp::test::DataFolder folder;
        folder.use();
        std::vector<Row> rows;
        int day = 5;
        for (const char* name : {"moved", "gone", "old", "held"})
            rows.push_back({{rule.purge.dateField, cut - day--}, {rule.textField, std::string(name)}});
        rows.push_back({{rule.purge.dateField, cut}, {rule.textField, std::string("on the day")}});
        folder.addRows(rule.table, rows);

        const auto mine = rule.purge.open();
        const std::vector<long> found = findRowsBefore(*mine, rule.purge, cut);
        EXPECT_EQ(found.size(), 4u);

        const auto other = rule.purge.open();
        ASSERT_TRUE(goToRow(*other, rule, "moved"));
        ASSERT_TRUE(other->RLOCK());
        other->FIELDPUT(rule.purge.dateField, table::Value(cut + 10));
        EXPECT_TRUE(other->UNLOCK());
        ASSERT_TRUE(goToRow(*other, rule, "gone"));
        ASSERT_TRUE(other->RLOCK());
        EXPECT_TRUE(other->DELETE());
        EXPECT_TRUE(other->UNLOCK());
        ASSERT_TRUE(goToRow(*other, rule, "held"));
        ASSERT_TRUE(other->RLOCK());

        const PurgeCounts counts = markRowsBefore(*mine, rule.purge, cut, found);
        EXPECT_EQ(counts.purged, 1);
        EXPECT_EQ(counts.kept, 1);
        EXPECT_TRUE(other->UNLOCK());
        EXPECT_TRUE(mine->CLOSE());
        EXPECT_TRUE(other->CLOSE());
        EXPECT_EQ(liveRows(rule), (std::vector<std::string>{"moved", "held", "on the day"}));
    }
}

TEST(Purge, TheClosingNoticeCountsTheKeptRows) {
    const struct {
        long kept;
        const char* text;
    } cases[] = {
        {0, "Purge complete."},
        {1, "Purge complete.  1 record was in use by another user and was kept."},
        {3, "Purge complete.  3 records were in use by another user and were kept."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(purgeCompleteText(QStringLiteral("Purge complete."), c.kept), QString::fromUtf8(c.text))
            << c.kept;
}

} // namespace
