// The report engine over a large history: 2,000 employees and 50,000 history rows
// (`--history=<rows>` for another count) read through the history-log layout (the rows and
// their texts), then laid out on the pages of a PDF printer. Nothing is painted or printed.
// Each benchmark also reports the memory the step took at its peak (growth of the resident
// set, MiB), the heap its result holds (result_MiB), and the pages or rows it produced. Run it
// in a Release build.
//
// `report_bench --pdf=<folder>` writes the history log and the list by department of the
// same data folder as PDF files there instead, to look at their pages.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/report/layout.h"
#include "platform/report/literal.h"
#include "platform/report/pages.h"
#include "platform/report/rpreport.h"
#include "platform/report/run.h"
#include "platform/runtime/date.h"
#include "tests/support/datafolder.h"

using namespace tp::report;

namespace {

// Employee NAME_IDs run from 1001 to 1000+kEmployees, and the history generator maps each row onto
// one of them with a modulo, so changing this changes which employees own history.
constexpr int kEmployees = 2000;
// Read by History's constructor, so main must parse --history= before any History is built; the
// benchmarks and the --pdf path both see the new count.
int gHistoryRows = 50000;

// VmHWM and VmRSS of this process in kB.
long statusKb(const char* key) {
    // Each line reads like "VmHWM:   123456 kB". The key is matched with its colon at the line's
    // start, so "VmRSS" cannot match a longer name, and stol skips the spaces and stops at " kB".
    // Returns 0 when the file or the key is absent.
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
    return 0;
}

// Bytes the heap holds in use now.
double heapMiB() {
    // glibc's count of bytes in allocated chunks, scaled to MiB; the difference of two readings is
    // what a step left allocated.
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Resets the peak resident set to the current one (Linux 4.0 and later).
void resetPeak() {
    // Writing "5" makes VmHWM equal to the current VmRSS, so VmHWM read after a step, minus VmRSS
    // read right after this reset, is that step's own peak growth.
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// The folder member is declared first, so it exists before the constructor fills layout and input
// with paths inside it.
struct History {
    tp::test::DataFolder folder;
    Layout layout;
    RunInput input;

    History() {
        folder.use();
        std::vector<tp::test::Row> depts;
        // Department ids 1 to 20, the range the employees' DEPT values cycle through.
        for (int d = 1; d <= 20; ++d)
            depts.push_back(
                {{"DEPT_ID", std::to_string(d)}, {"DEPT_NAME", "Department " + std::to_string(d)}});
        folder.addRows("DEPTSERVER", depts);
        // Only C, L and V get codes; the history also uses A and B, which find no row here.
        folder.addRows("STATCODE", {{{"S_ID", "C "}, {"S_DESC", "Conference"}},
                                    {{"S_ID", "L "}, {"S_DESC", "Lunch"}},
                                    {{"S_ID", "V "}, {"S_DESC", "Vacation"}}});
        static const char* surnames[] = {"Smith",  "Johnson", "Williams", "Brown", "Jones",  "Garcia",
                                         "Miller", "Davis",   "Martinez", "Lopez", "Wilson", "Anderson"};
        std::vector<tp::test::Row> emps;
        // Employee i gets NAME_ID 1001+i, a surname cycling through twelve, and DEPT 1+i%20; i=13
        // gives "Johnson, Employee 13" in department 14.
        for (int i = 0; i < kEmployees; ++i)
            emps.push_back({{"NAME_ID", std::to_string(1001 + i)},
                            {"NAME", std::string(surnames[i % 12]) + ", Employee " + std::to_string(i)},
                            {"DEPT", std::to_string(1 + i % 20)},
                            {"PASSWORD", "PW" + std::to_string(i)}});
        // A few without a department, or with one that is gone.
        for (int i = 0; i < 30; ++i)
            emps.push_back({{"NAME_ID", std::to_string(1001 + kEmployees + i)},
                            {"NAME", "Nobody, Employee " + std::to_string(i)},
                            {"DEPT", i % 2 ? std::string("99") : std::string()}});
        // Among the 30 extra employees, odd i carry department 99, which has no department row,
        // and even i an empty DEPT.
        folder.addRows("EMPSERVER", emps);
        static const char* statuses[] = {"A ", "B ", "C ", "L ", "V "};
        static const char* phrases[] = {"In a meeting",
                                        "Out to lunch",
                                        "At the dentist",
                                        "Working from home today",
                                        "Visiting a customer site downtown",
                                        "On vacation, back next week",
                                        "Training session all afternoon",
                                        "Call my cell phone if urgent"};
        const tp::Date first = tp::Date::fromYmd(2026, 1, 1);
        std::vector<tp::test::Row> hist;
        for (int i = 0; i < gHistoryRows; ++i) {
            // 7919 shares no factor with 2000, so each run of 2000 consecutive rows touches every
            // employee exactly once; i=1 gives who=1919, which is NAME_ID 2920.
            const int who = (i * 7919) % kEmployees;
            char time[6];
            // Hours run 7 to 17 and minutes are (i*7)%60, so i=12 gives "08:24"; five characters
            // plus the terminator fill the six-byte buffer.
            std::snprintf(time, sizeof time, "%02d:%02d", 7 + i % 11, (i * 7) % 60);
            // TRX_DATE stays within the first 360 days of 2026, so every row passes the year
            // filter below; RETURNDATE is the next day, and CHANGED_BY is another employee shifted
            // by i.
            hist.push_back({{"NAME_ID", std::to_string(1001 + who)},
                            {"TRX_DATE", first + (i % 360)},
                            {"TRX_TIME", std::string(time)},
                            {"STATUS", std::string(statuses[i % 5])},
                            {"RETURNTIME", std::string("14:30")},
                            {"RETURNDATE", first + (i % 360) + 1},
                            {"COMMENTS", std::string(phrases[i % 8])},
                            {"CHANGED_BY", std::to_string(1001 + (who + i) % kEmployees)}});
        }
        // Rows of employees who are no longer in the employee table.
        for (int i = 0; i < 40; ++i)
            hist.push_back({{"NAME_ID", std::to_string(9000 + i % 4)},
                            {"TRX_DATE", first + i},
                            {"TRX_TIME", std::string("12:00")},
                            {"STATUS", std::string("B ")},
                            {"COMMENTS", std::string("before leaving")},
                            {"CHANGED_BY", std::to_string(9000 + i % 4)}});
        // The last 40 rows use NAME_IDs 9000 to 9003, which lie outside every employee id, so they
        // have no employee to join.
        folder.addRows("HISTORY", hist);

        std::ifstream f(std::string(TP_SOURCE_DIR) + "/resources/reports/HISTORY.RPT");
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        layout = parseLayout(text, "HISTORY.RPT");
        auto bind = [&](const char* alias, const char* table, const char* index, const char* tag) {
            input.bindings.push_back({alias, folder.file(table), folder.file(index), tag});
        };
        bind("EMP", "EMP.DBF", "EMP.CDX", "NAME");
        bind("HISTORY", "history.dbf", "HISTORY.CDX", "NAME_ID");
        bind("STATCODE", "Statcode.dbf", "STATCODE.CDX", "S_ID");
        bind("DEPT", "Dept.dbf", "DEPT.CDX", "DEPT");
        // DATE2 lies 365 days after the first date, which is the first day of the next year.
        input.variables["DATE1"] = tp::table::ExprValue::ofDate(first);
        input.variables["DATE2"] = tp::table::ExprValue::ofDate(first + 365);
        input.variables["CCOMPANY"] = tp::table::ExprValue::ofText("Smith & Co");
        // dtos gives YYYYMMDD text, so the two comparisons against quoted literals keep the rows
        // of 2026, both ends included.
        input.filter = "dtos(history.trx_date) >= " + textLiteral("20260101") +
                       " .and. dtos(history.trx_date) <= " + textLiteral("20261231");
        input.title = "History Log";
    }
};

// Set by main only while RunSpecifiedBenchmarks runs; the benchmarks read it without a check, so
// they must run inside that window.
History* gHistory = nullptr;

// Reports the row count, the largest peak growth across iterations, and the heap growth of the
// last iteration only.
void BM_HistoryRead(benchmark::State& state) {
    long rows = 0, peakKb = 0;
    double held = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS");
        const double heap = heapMiB();
        RunResult result = runReport(gHistory->layout, gHistory->input);
        rows = result.rows;
        // Read while result is still alive, so this is the heap the result holds once runReport's
        // temporaries are gone.
        held = heapMiB() - heap;
        // VmRSS of 200,000 kB before and VmHWM of 350,000 kB after give 150,000 kB, reported as
        // about 146.5 MiB.
        peakKb = std::max(peakKb, statusKb("VmHWM") - before);
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["result_MiB"] = held;
}
BENCHMARK(BM_HistoryRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// Times reading and page layout together, and the peak covers both the result and the paged
// report.
void BM_HistoryReadAndLayout(benchmark::State& state) {
    long pages = 0, peakKb = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS");
        RunResult result = runReport(gHistory->layout, gHistory->input);
        // Needs the QApplication that main creates; the PDF format and landscape orientation set
        // the pages the layout fills.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageOrientation(QPageLayout::Landscape);
        PagedReport paged(gHistory->layout, result, printer);
        pages = paged.pageCount();
        peakKb = std::max(peakKb, statusKb("VmHWM") - before);
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
}
BENCHMARK(BM_HistoryReadAndLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The two grouped reports of the data folder as PDF files in `out`.
int writePdfs(const History& history, const std::string& out) {
    // RpReport finds HISTORY.RPT and DEPT_EMP.RPT by name in this folder. Returns 0 only when both
    // files are written; the && skips the second report if the first fails.
    tp::report::setLayoutFolder(QString(TP_SOURCE_DIR) + "/resources/reports");
    const QString dir = QString::fromStdString(out) + "/";
    RpReport log(nullptr, "HISTORY.RPT");
    // The history log reuses the benchmark's bindings and filter, with DBFCDX as the driver name.
    for (const auto& b : history.input.bindings)
        log.SetTableAttributes(QString::fromStdString(b.alias), "DBFCDX", QString::fromStdString(b.table),
                               QString::fromStdString(b.index), QString::fromStdString(b.tag));
    log.SetVariableValue("Date1", tp::Date::fromYmd(2026, 1, 1));
    log.SetVariableValue("Date2", tp::Date::fromYmd(2026, 12, 31));
    log.SetVariableValue("cCompany", QString("Smith & Co"));
    log.SetVariableValue("cDept", QString("<All Departments>"));
    log.SetVariableValue("cStatus", QString("<All Status Codes>"));
    log.SetVariableValue("cEmployee", QString("<All Employees>"));
    log.SetFilterExpression(history.input.filter);
    RpReport depts(nullptr, "DEPT_EMP.RPT");
    const std::string& f = history.folder.path();
    depts.SetTableAttributes("DEPT", "DBFCDX", QString::fromStdString(f + "/Dept.dbf"),
                             QString::fromStdString(f + "/DEPT.CDX"), "DEPT_NAME");
    depts.SetTableAttributes("EMP", "DBFCDX", QString::fromStdString(f + "/EMP.DBF"),
                             QString::fromStdString(f + "/EMP.CDX"), "DEPT");
    depts.SetVariableValue("cCompany", QString("Smith & Co"));
    const bool ok = log.PrintToPdf(dir + "history.pdf", "History Log") &&
                    depts.PrintToPdf(dir + "dept_emp.pdf", "Employee List by Department Report");
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Only the first --history= counts: "--history=5000" yields 5000 via substr(10). The argument
    // is shifted out of argv before benchmark::Initialize reads the flags, and a non-number makes
    // stoi throw.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--history=", 0) == 0) {
            gHistoryRows = std::stoi(std::string(argv[i]).substr(10));
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    // Checked after --history=, so the PDFs use the chosen row count; this path returns without
    // running any benchmark.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--pdf=", 0) == 0) {
            History history;
            return writePdfs(history, std::string(argv[i]).substr(6));
        }
    benchmark::Initialize(&argc, argv);
    {
        // Built before any benchmark starts, so making the data folder is never timed; it is
        // destroyed only after gHistory is cleared.
        History history;
        gHistory = &history;
        benchmark::RunSpecifiedBenchmarks();
        gHistory = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
