// The history purge: rows before the cut-off go (the empty date too), rows on it stay, rows
// another workstation holds stay and are counted, and a cut-off after today takes today's rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "admin/purgehistory.h"
#include "data/tables.h"
#include "frame/session.h"
#include "platform/report/job.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/dump.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/slowfiles.h"
#include "tests/support/walk.h"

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
        for (h.GOTOP(); !h.EOF_(); tp::test::step(h))
            out.push_back(trim(h.COMMENTS()));
        return out;
    }

    // The Purge button, then the event loop until the run has ended.
    static void purgeToTheEnd(PURGE_HISTORY& w) {
        w.BUTTON_PURGE();
        ASSERT_TRUE(tp::test::waitUntil([&] { return !w.purging(); }, 60000));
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
    for (other.GOTOP(); !other.EOF_() && trim(other.COMMENTS()) != "held"; tp::test::step(other)) {
    }
    ASSERT_TRUE(other.RLOCK());

    PURGE_HISTORY w(nullptr);
    w.setCutoff(cut);
    purgeToTheEnd(w);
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
    purgeToTheEnd(w);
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
    purgeToTheEnd(w);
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

// On a slow file server every row's lock, read and write take their round trips: the purge
// works in slices of time, never a count of rows, so that the event loop (the clock, the
// windows' painting, the progress box's Cancel) never stands still for long; and it purges
// every old row all the same.
TEST_F(PurgeHistoryTest, OnASlowFileServerThePurgeNeverHoldsTheEventLoop) {
    const Date cut = Today - 100;
    std::vector<Row> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back(row("old", cut - 1 - i % 7));
    rows.push_back(row("young", cut));
    folder.addRows("HISTORY", rows);
    PURGE_HISTORY w(nullptr);
    w.setCutoff(cut);
    w.show();
    long long longest = 0;
    long calls = 0;
    {
        tp::test::SlowFileServer server(20);
        purgeToTheEnd(w);
        longest = server.longestStopMs();
        calls = server.calls();
    }
    EXPECT_LE(longest, 500) << "over " << calls << " calls";
    EXPECT_EQ(w.purged(), 300);
    EXPECT_EQ(liveRows(), std::vector<std::string>{"young"});
}

// A long purge runs from the event loop behind a progress box. Its Cancel, or closing the
// window, stops it: stopped while the old rows are sought, nothing has changed; while they are
// marked, the rows marked so far stay marked and every other row stays live, the table and its
// index agree, and a notice says how many went. Cancelled, the window stays open for another
// run, which takes the rest.
TEST_F(PurgeHistoryTest, ALongPurgeShowsItsProgressAndStopsWhereItStands) {
    const Date cut = Today - 100;
    std::vector<Row> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back(row("old", cut - 1 - i % 50));
    for (int i = 0; i < 10; ++i)
        rows.push_back(row("young", cut + i));
    folder.addRows("HISTORY", rows);
    // One step of rows a slice: many slices, whatever the machine.
    report::setSliceMilliseconds(0);
    struct SlicesBack {
        ~SlicesBack() { report::setSliceMilliseconds(-1); }
    } slicesBack;
    struct Case {
        const char* name;
        const char* stopAt; // the progress count at which it is stopped
        bool closeWindow;   // by closing the window rather than by the box's Cancel
    };
    size_t live = liveRows().size();
    for (const Case& c : {Case{"Cancel while sought", "old records found", false},
                          Case{"Cancel while marked", "old records done", false},
                          Case{"closed while marked", "old records done", true}}) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        PURGE_HISTORY w(nullptr);
        w.setCutoff(cut);
        w.show();
        QStringList seen;
        bool stopped = false;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QProgressDialog*>(top);
                if (!box || !box->isVisible()) continue;
                seen << box->labelText();
                if (stopped || !box->labelText().contains(QLatin1String(c.stopAt)) ||
                    box->labelText().contains(QLatin1String("\n0 of")))
                    continue;
                stopped = true;
                if (c.closeWindow)
                    w.close();
                else
                    for (QPushButton* b : box->findChildren<QPushButton*>())
                        if (b->text() == QLatin1String("Cancel")) b->click();
            }
        });
        look.start();
        w.BUTTON_PURGE();
        ASSERT_TRUE(tp::test::waitUntil([&] { return !w.purging(); }, 60000));
        look.stop();
        ASSERT_TRUE(stopped) << seen.join(QLatin1String(" / ")).toStdString();
        EXPECT_EQ(w.isClosed(), c.closeWindow);
        EXPECT_EQ(w.control(QStringLiteral("BUTTON_PURGE"))->isEnabled(), !c.closeWindow);

        const std::vector<std::string> now = liveRows();
        EXPECT_EQ(now.size(), live - static_cast<size_t>(w.purged()));
        EXPECT_EQ(std::count(now.begin(), now.end(), std::string("young")), 10);
        if (std::string(c.stopAt) == "old records found") {
            EXPECT_EQ(w.purged(), 0);
            EXPECT_EQ(boxes.count(), 1u); // the question only
        } else {
            EXPECT_GT(w.purged(), 0);
            EXPECT_LT(now.size(), live);
            EXPECT_GT(std::count(now.begin(), now.end(), std::string("old")), 0);
            ASSERT_EQ(boxes.count(), 2u);
            EXPECT_EQ(boxes.last().text, purgeStoppedText(w.purged()));
        }
        live = now.size();
        table::Table history;
        ASSERT_TRUE(history.open(folder.tableFile("HISTORY"), {table::ShareMode::Shared, true}));
        std::vector<std::string> problems;
        table::checkOpenTable(history, problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
    boxes.clear();
    PURGE_HISTORY w(nullptr);
    w.setCutoff(cut);
    purgeToTheEnd(w);
    EXPECT_EQ(liveRows(), std::vector<std::string>(10, "young"));
    EXPECT_EQ(boxes.last().text, PURGE_HISTORY::completeText(0));
    EXPECT_TRUE(w.isClosed());
}

} // namespace
