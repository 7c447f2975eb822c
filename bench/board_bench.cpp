// The status board's list rebuild (read every employee in slices from the event loop, compose the
// rows, sort, put them in place of the old ones) for a data folder of 5,000 employees, as the
// refresh timer and "Refresh Now" run it; and the rebuild of one department's range.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <string>

#include "board/empexplorer.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "platform/runtime/clock.h"
#include "platform/window/frame.h"
#include "resources/icons/icons.h"
#include "tests/support/datafolder.h"
#include "tests/support/signedin.h"

using namespace tp;

namespace {

constexpr int kEmployees = 5000;

// Built once in main and shared by every benchmark: the folder is filled, the user is signed in
// and the board is made before any timing starts.
struct Office {
    tp::test::DataFolder folder;
    std::unique_ptr<tp::window::ShellWindow> main;
    tp::board::EMPEXPLORER* board = nullptr;

    Office() {
        folder.use();
        std::vector<tp::test::Row> depts;
        // DEPT below is 1 + i % 20, so each of the 20 departments gets 5000 / 20 = 250 employees.
        for (int d = 1; d <= 20; ++d)
            depts.push_back(
                {{"DEPT_ID", std::to_string(d)}, {"DEPT_NAME", "Department " + std::to_string(d)}});
        folder.addRows("DEPTSERVER", depts);
        folder.addRows("STATCODE", {{{"S_ID", "C "}, {"S_DESC", "Conference"}, {"S_ICON", 3.0}},
                                    {{"S_ID", "L "}, {"S_DESC", "Lunch"}, {"S_ICON", 6.0}},
                                    {{"S_ID", "V "}, {"S_DESC", "Vacation"}, {"S_ICON", 5.0}}});
        // Cycled by i % 6: only "C ", "L " and "V " match the STATCODE rows added above.
        const char* statuses[] = {"A ", "B ", "C ", "L ", "V ", "  "};
        std::vector<tp::test::Row> rows;
        for (int i = 0; i < kEmployees; ++i) {
            const std::string id = std::to_string(1001 + i);
            // 7919 and 5000 share no factor, so (i * 7919) % 5000 gives every number below 5000
            // once, out of id order: i = 1 gives "Employee 2919", i = 2 gives "Employee 838".
            // Names are distinct, and a name sort has real work to do.
            rows.push_back({{"NAME_ID", id},
                            {"NAME", "Employee " + std::to_string((i * 7919) % kEmployees)},
                            {"DEPT", std::to_string(1 + i % 20)},
                            {"_STATUS", std::string(statuses[i % 6])},
                            {"RETURNTIME", "14:30"},
                            {"RETURNDATE", today() + (i % 3)},
                            {"COMMENTS", "Back after the meeting with the client"},
                            {"UPDATED", "03/14/26 09:15"},
                            {"PHONE", "555-" + id}});
        }
        folder.addRows("EMPSERVER", rows);
        // Runs after the STATCODE rows are stored.
        POPULATESTATUSCODES();
        tp::test::logInFromRow("1001", "");
        // Set after the log-in, since the employee rows carry no security level.
        loginSession().SecurityLevel = "1";
        programOptions().TimeFormat = "AMPM";
        main = std::make_unique<tp::window::ShellWindow>();
        board = new tp::board::EMPEXPLORER(main.get());
    }
};

// Set only while RunSpecifiedBenchmarks runs; office() dereferences it without a check.
Office* gOffice = nullptr;

// Runs the event loop until the board's reading is over.
void untilWhole(tp::board::EMPEXPLORER& board) {
    // REFRESH only starts the sliced reading, so the event loop must turn until filling() is
    // false. Without this the timing would cover just the first slice.
    while (board.filling())
        QCoreApplication::processEvents();
}

Office& office() {
    return *gOffice;
}

void BM_BoardRefreshAll(benchmark::State& state) {
    Office& o = office();
    // The first fill after the selection happens here, outside the timed loop.
    o.board->tree()->select(QStringLiteral("ALL_ROOT"));
    untilWhole(*o.board);
    int rows = 0;
    for (auto _ : state) {
        o.board->REFRESH();
        untilWhole(*o.board);
        // The counter reports the row count of the last rebuild.
        rows = o.board->list()->rowCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_BoardRefreshAll)->Unit(benchmark::kMillisecond);

void BM_BoardRefreshDepartment(benchmark::State& state) {
    Office& o = office();
    // Department 7 holds the 250 employees with DEPT "7".
    o.board->tree()->select(QStringLiteral("DeptTree_7"));
    untilWhole(*o.board);
    int rows = 0;
    for (auto _ : state) {
        o.board->REFRESH();
        untilWhole(*o.board);
        rows = o.board->list()->rowCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_BoardRefreshDepartment)->Unit(benchmark::kMillisecond);

// Reading the employees in name order (the table part of a rebuild), and the list's own sort
// of its rows, as a column click runs it (there, descending and back).
void BM_ScanEmployeesByName(benchmark::State& state) {
    office();
    tp::data::EMPSERVER emp;
    // The walk goes from GOTOP until EOF_ or a failed SKIP.
    emp.SETORDER(std::string("NAME"));
    for (auto _ : state) {
        size_t bytes = 0;
        emp.GOTOP();
        while (!emp.EOF_()) {
            bytes += emp.NAME().size() + emp.NAME_ID().size() + emp.STATUS_().size() +
                     emp.RETURNTIME().size() + emp.PHONE().size() + emp.COMMENTS().size() +
                     emp.UPDATED().size();
            // Read only for its cost; DoNotOptimize on bytes keeps the string reads.
            emp.RETURNDATE();
            if (!emp.SKIP(1)) break;
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ScanEmployeesByName)->Unit(benchmark::kMillisecond);

void BM_ColumnClickSort(benchmark::State& state) {
    Office& o = office();
    o.board->tree()->select(QStringLiteral("ALL_ROOT"));
    untilWhole(*o.board);
    for (auto _ : state) {
        // Descending then ascending, so each sort starts from the other order and the list ends
        // ascending.
        o.board->list()->enableSort(&tp::board::EMPLISTVIEW::SORTBYNAMEDESCENDING);
        o.board->list()->sort();
        o.board->list()->enableSort(&tp::board::EMPLISTVIEW::SORTBYNAMEASCENDING);
        o.board->list()->sort();
    }
}
BENCHMARK(BM_ColumnClickSort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication exists, so the bench needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tp::registerImageResources();
    benchmark::Initialize(&argc, argv);
    {
        // The office goes before the application does.
        Office office;
        gOffice = &office;
        benchmark::RunSpecifiedBenchmarks();
        // Cleared before the block ends and the office is destroyed.
        gOffice = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
