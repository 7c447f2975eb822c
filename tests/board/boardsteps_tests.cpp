// The board on a slow file server: it opens its tables, refreshes and changes its view in steps
// from the event loop, never holding it long; the rows on view and the user's selection stay
// until the new rows are whole, which then come with no row selected and the scroll position
// kept; a newer reading replaces one under way, and closing stops it. A reading the file server
// refuses a read part-way is never counted as the whole list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <map>

#include "data/tables.h"
#include "platform/report/job.h"
#include "platform/runtime/clock.h"
#include "platform/table/file.h"
#include "tests/board/boardfixture.h"
#include "tests/support/slowfiles.h"

using namespace tp;
using namespace tp::test;
using tp::board::EMPEXPLORER;

namespace {

constexpr int kMany = 300;

QString zed(int n) {
    return QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0'));
}

QString zedId(int n) {
    return QString::number(3000 + n);
}

class BoardSteps : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        // Appended out of their order; every third in Accounts (department 2), the others in a
        // department of no node; the even ones with the blank status of a new employee (In).
        std::vector<Row> many;
        std::vector<int> numbers;
        for (int i = 0; i < kMany; ++i) {
            const int n = (i * 7) % kMany;
            numbers.push_back(n);
            many.push_back({{"NAME_ID", zedId(n).toStdString()},
                            {"NAME", zed(n).toStdString()},
                            {"DEPT", std::string(n % 3 == 0 ? "2" : "30")},
                            {"_STATUS", std::string(n % 2 == 0 ? "  " : "B ")}});
        }
        const std::vector<long> recnos = folder.addRows("EMPSERVER", many);
        for (size_t i = 0; i < numbers.size(); ++i)
            recordOf[numbers[i]] = recnos[i];
        // The program's slice, not the fixture's long one.
        report::setSliceMilliseconds(-1);
    }

    // The fixture's seven by name, then the others as `take` chooses them.
    static std::vector<QString> expected(std::vector<QString> first, const std::function<bool(int)>& take) {
        for (int n = 0; n < kMany; ++n)
            if (take(n)) first.push_back(zedId(n));
        return first;
    }

    bool whole() {
        return waitUntil([&] { return !board->filling(); }, 120000);
    }

    std::map<int, long> recordOf;
};

} // namespace

TEST_F(BoardSteps, OnASlowFileServerTheBoardOpensRefreshesAndChangesItsViewInSteps) {
    SlowFileServer server(20);
    auto* made = new EMPEXPLORER(&main);
    EXPECT_EQ(server.calls(), 0) << "making the window opened a table";
    EMPEXPLORER& b = show(made);
    EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
    EXPECT_TRUE(b.filling());
    EXPECT_LT(b.list()->rowCount(), 7 + kMany);
    ASSERT_TRUE(whole());
    EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
    const std::vector<QString> everyone = expected(
        {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1006"), QStringLiteral("1003"),
         QStringLiteral("1004"), QStringLiteral("1005"), QStringLiteral("1007")},
        [](int) { return true; });
    EXPECT_EQ(ids(), everyone);
    EXPECT_EQ(main.statusText(), QStringLiteral("Total Employee count:  307"));
    EXPECT_EQ(main.permanentText(), QStringLiteral("Last Refresh was at 13:05:07"));
    // The tree's branches, read in steps too.
    EXPECT_EQ(b.tree()->childNames(QStringLiteral("ALL_ROOT_BY_DEPARTMENT")),
              (std::vector<QString>{QStringLiteral("DeptTree_2"), QStringLiteral("DeptTree_1"),
                                    QStringLiteral("DeptTree_10")}));
    EXPECT_EQ(
        b.tree()->childNames(QStringLiteral("MYFOLDER_ROOT")),
        (std::vector<QString>{QStringLiteral("Myfoldertree_1002"), QStringLiteral("Myfoldertree_1006")}));
    EXPECT_TRUE(b.tree()->isExpanded(QStringLiteral("MYFOLDER_ROOT")));
    b.SETREFRESH1MINUTE();
    QTimer* timer = nullptr;
    for (QTimer* t : b.findChildren<QTimer*>())
        if (t->isActive() && t->interval() == 60000) timer = t;
    ASSERT_NE(timer, nullptr);

    // A refresh after other workstations have renamed Zed 150 to "Aaron Ash" and removed Dee:
    // until the new rows are whole the old ones stay on view with the user's place; then Aaron
    // comes first, Dee is gone, no row is selected (a rebuilt list) and the scroll position is
    // kept.
    b.list()->selectRow(b.list()->findRow(QStringLiteral("NAME_ID"), QStringLiteral("1004")));
    b.list()->selectRow(b.list()->findRow(QStringLiteral("NAME_ID"), zedId(150)), true);
    QScrollBar* scroll = b.list()->reportView()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 100);
    scroll->setValue(scroll->maximum() / 2);
    const int place = scroll->value();
    changeElsewhere<data::EMPSERVER>(recordOf[150],
                                     [](data::EMPSERVER& e) { e.NAME(std::string("Aaron Ash")); });
    changeElsewhere<data::EMPSERVER>(4, [](data::EMPSERVER& e) { EXPECT_TRUE(e.DELETE()); });
    setClockOverride([] { return DateTime{Date::fromYmd(2026, 3, 14), 13, 9, 30}; });
    server.restart();
    b.REFRESH();
    EXPECT_TRUE(b.filling());
    EXPECT_EQ(ids(), everyone);
    EXPECT_EQ(selectedIds(), (std::vector<QString>{QStringLiteral("1004"), zedId(150)}));
    EXPECT_EQ(scroll->value(), place);
    // A tick of the refresh timer meanwhile lets this reading end (one that began anew at each
    // tick would never end on a server where a reading outlasts the interval).
    setClockOverride([] { return DateTime{Date::fromYmd(2026, 3, 14), 13, 10, 30}; });
    QMetaObject::invokeMethod(timer, "timeout");
    ASSERT_TRUE(whole());
    EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
    std::vector<QString> refreshed = everyone;
    refreshed.erase(std::find(refreshed.begin(), refreshed.end(), QStringLiteral("1004")));
    refreshed.erase(std::find(refreshed.begin(), refreshed.end(), zedId(150)));
    refreshed.insert(refreshed.begin(), zedId(150));
    EXPECT_EQ(ids(), refreshed);
    EXPECT_EQ(b.list()->selectedCount(), 0);
    EXPECT_EQ(b.CURRENTEMPITEM(), 0);
    EXPECT_EQ(scroll->value(), place);
    EXPECT_EQ(main.statusText(), QStringLiteral("Total Employee count:  306"));
    EXPECT_EQ(main.permanentText(), QStringLiteral("Last Refresh was at 13:09:30"));

    // A department, read from its range of the index (Aaron first there too).
    server.restart();
    ASSERT_TRUE(b.tree()->select(QStringLiteral("DeptTree_2")));
    EXPECT_TRUE(b.filling());
    ASSERT_TRUE(whole());
    EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
    const std::vector<QString> accounts =
        expected({zedId(150), QStringLiteral("1006")}, [](int n) { return n % 3 == 0 && n != 150; });
    EXPECT_EQ(ids(), accounts);
    EXPECT_EQ(main.statusText(), QStringLiteral("Employees in department Accounts:  101"));

    // Out, then at once In: the In view's reading replaces the Out view's, and only its rows
    // and its count come (In takes in the blank statuses).
    server.restart();
    ASSERT_TRUE(b.tree()->select(QStringLiteral("StatusTree_B")));
    ASSERT_TRUE(b.filling());
    ASSERT_TRUE(b.tree()->select(QStringLiteral("StatusTree_A")));
    ASSERT_TRUE(whole());
    EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
    EXPECT_EQ(ids(), expected({zedId(150), QStringLiteral("1001"), QStringLiteral("1003")},
                              [](int n) { return n % 2 == 0 && n != 150; }));
    EXPECT_EQ(main.statusText(), QStringLiteral("Employees with in/out status of In:  152"));
    EXPECT_EQ(boxes.count(), 0u);
}

// Closing the board while it opens its tables, or while a refresh reads, stops the reading
// before the tables close: no step runs after that, and no file is touched.
TEST_F(BoardSteps, ClosingWhileTheBoardReadsStopsTheReading) {
    for (const bool refreshing : {false, true}) {
        SCOPED_TRACE(refreshing ? "refresh" : "opening");
        SlowFileServer server(20);
        EMPEXPLORER& b = show(new EMPEXPLORER(&main));
        if (refreshing) {
            ASSERT_TRUE(whole());
            b.REFRESH();
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(b.filling());
        b.close();
        EXPECT_FALSE(b.filling());
        const long calls = server.calls();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(server.calls(), calls);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(board.isNull());
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// The file server refuses a read part-way through a refresh of each view: the status bar gives no
// count of the rows read as the total and says the list is not whole, the time of the last whole
// refresh stays, and the error box says why, once. The next refresh that reads whole counts again.
TEST_F(BoardSteps, ARefreshThatCannotReadEveryRowGivesNoCountAndSaysTheListIsNotWhole) {
    EMPEXPLORER& b = open();
    int minute = 10;
    for (const char* node : {"ALL_ROOT", "DeptTree_2", "StatusTree_A"}) {
        SCOPED_TRACE(node);
        b.tree()->select(QString::fromLatin1(node));
        ASSERT_TRUE(whole());
        const QString count = main.statusText();
        const QString refreshed = main.permanentText();
        const size_t rows = ids().size();
        ASSERT_GT(rows, 60u);
        const int m = minute++;
        setClockOverride([m] { return DateTime{Date::fromYmd(2026, 3, 14), 13, m, 0}; });
        boxes.clear();
        table::File::failReadsAfter(40);
        b.REFRESH();
        const bool read = whole();
        table::File::failReadsAfter(0);
        ASSERT_TRUE(read);
        EXPECT_EQ(main.statusText(), EMPEXPLORER::listCutText());
        EXPECT_EQ(main.permanentText(), refreshed);
        EXPECT_LT(ids().size(), rows);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("could not be read whole")))
            << boxes.last().text.toStdString();
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Input/output error")))
            << boxes.last().text.toStdString();
        b.REFRESH();
        ASSERT_TRUE(whole());
        EXPECT_EQ(main.statusText(), count);
        EXPECT_EQ(ids().size(), rows);
    }
}
