// The history purge: rows before the cut-off go (the empty date too), rows on it stay, rows
// another workstation holds stay and are counted, and a cut-off after today takes today's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/purgehistory.h"
#include "data/tables.h"
#include "frame/session.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

using namespace tp;
using namespace tp::admin;
using tp::test::Row;

namespace {

const Date Today = Date::fromYmd(2026, 3, 10);

class PurgeHistoryTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        folder.use();
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
        setClockOverride([] { return DateTime{Today, 10, 0, 0}; });
    }
    void TearDown() override { setClockOverride({}); }

    static Row row(const char* comment, const Date& date) {
        return {{"NAME_ID", std::string("1001")}, {"TRX_DATE", date}, {"COMMENTS", std::string(comment)}};
    }
    // Comments of the rows not marked deleted, in record order.
    static std::vector<std::string> liveRows() {
        data::HISTORY h;
        std::vector<std::string> out;
        h.SETORDER(0);
        for (h.GOTOP(); !h.EOF_(); h.SKIP(1))
            out.push_back(trim(h.COMMENTS()));
        return out;
    }

    tp::test::DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST_F(PurgeHistoryTest, OpensWithTodayMinus180Days) {
    PURGE_HISTORY w(nullptr);
    EXPECT_EQ(w.cutoff(), Today - 180);
}

TEST_F(PurgeHistoryTest, RowsBeforeTheCutOffGoAndHeldRowsStayCounted) {
    const Date cut = Date::fromYmd(2026, 1, 1);
    folder.addRows("HISTORY",
                   {row("dec31", cut - 1), row("jan1", cut), row("empty", Date()), row("dec30a", cut - 2),
                    row("dec30b", cut - 2), row("held", cut - 5), row("today", Today)});
    // Another workstation holds one of the old rows.
    data::HISTORY other;
    other.SETORDER(0);
    for (other.GOTOP(); !other.EOF_() && trim(other.COMMENTS()) != "held"; other.SKIP(1)) {
    }
    ASSERT_TRUE(other.RLOCK());

    PURGE_HISTORY w(nullptr);
    w.setCutoff(cut);
    w.BUTTON_PURGE();
    EXPECT_EQ(liveRows(), (std::vector<std::string>{"jan1", "held", "today"}));
    EXPECT_EQ(w.purged(), 4);
    EXPECT_EQ(w.kept(), 1);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Ok to remove History record dated prior to: ") +
                                         QString::fromStdString(DTOC(cut)));
    EXPECT_EQ(boxes.last().text, PURGE_HISTORY::completeText(1));
    EXPECT_TRUE(boxes.last().text.startsWith(
        QStringLiteral("Purge complete.  It is recommended that you index the History file sometime soon.")));
    EXPECT_TRUE(w.isClosed());
}

// A cut-off after today is allowed, behind the same question: an office clears its trial
// history before it goes live.
TEST_F(PurgeHistoryTest, ACutOffAfterTodayTakesTodaysRowsAndNoneIsRefused) {
    folder.addRows("HISTORY", {row("yesterday", Today - 1), row("today", Today), row("tomorrow", Today + 1)});
    PURGE_HISTORY w(nullptr);
    w.setCutoff(Date());
    w.BUTTON_PURGE();
    EXPECT_EQ(boxes.last().text, PURGE_HISTORY::noDateText());
    EXPECT_EQ(liveRows().size(), 3u);
    EXPECT_FALSE(w.isClosed());

    boxes.clear();
    w.setCutoff(Today + 1);
    w.BUTTON_PURGE();
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Purge History"));
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Ok to remove History record dated prior to: ") +
                                         QString::fromStdString(DTOC(Today + 1)));
    EXPECT_EQ(liveRows(), std::vector<std::string>{"tomorrow"});
    EXPECT_TRUE(w.isClosed());
}

// Without the date tag (an index file lost or damaged) the rows come in file order: the purge
// then looks at every row instead of stopping at the first that is not old.
TEST_F(PurgeHistoryTest, WithoutTheDateTagEveryRowIsLookedAt) {
    folder.addRows("HISTORY", {row("today", Today), row("old", Today - 400), row("older", Today - 500)});
    folder.eraseIndex("HISTORY");
    PURGE_HISTORY w(nullptr);
    w.setCutoff(Today - 1);
    w.BUTTON_PURGE();
    EXPECT_EQ(liveRows(), std::vector<std::string>{"today"});
    EXPECT_EQ(w.purged(), 2);
}

TEST_F(PurgeHistoryTest, NoKeepsEverythingAndTheWindowOpen) {
    folder.addRow("HISTORY", row("old", Today - 400));
    boxes.script({false});
    PURGE_HISTORY w(nullptr);
    w.BUTTON_PURGE();
    EXPECT_EQ(liveRows().size(), 1u);
    EXPECT_FALSE(w.isClosed());
}

} // namespace
