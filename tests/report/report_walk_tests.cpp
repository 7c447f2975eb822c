// The shipped reports over an index with one entry older than its row (the row changed in the
// table file alone, as another program killed between a row and its keys leaves it, or as a
// report meets a change another workstation is making): every other row prints in its place,
// and the changed one at most once. And a run the file server refuses a read prints nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/report/literal.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/text.h"
#include "platform/table/file.h"
#include "tests/report/report_fixture.h"
#include "tests/support/casename.h"
#include "tests/support/datafolder.h"

using namespace tp::report;
using tp::test::Row;
using namespace tp::test::reports;

namespace {

// A field of one row written in the table file alone.
struct FileChange {
    const char* table;
    long recno;
    const char* field;
    const char* value;
};

struct WalkCase {
    const char* what;
    std::vector<Row> employeesAdded;
    FileChange change;
    // The report, run on the fixture: the bands it prints.
    std::function<QString(ReportTest&)> run;
    std::vector<std::string> headers;
    std::vector<std::string> details;
    // The detail of the changed row, which may print once, in its old place or its new one.
    std::string moved;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.what;
}

QString everyDepartment(ReportTest& t) {
    RpReport r(nullptr, "DEPT_EMP.RPT");
    t.bindDeptEmp(r);
    return r.TextDump("Employee List by Department Report");
}

QString secondSales(ReportTest& t) {
    RpReport r(nullptr, "DEPT_EMP.RPT");
    t.bindDeptEmp(r);
    ReportTest::chooseDept(r, "Sales                         ", "4   ");
    return r.TextDump("Employee List by Department Report");
}

QString historyLog(ReportTest& t) {
    RpReport r(nullptr, "HISTORY.RPT");
    t.bindHistory(r);
    r.SetFilterExpression("dtos(history.trx_date) >= " + textLiteral("20261201") +
                          " .and. dtos(history.trx_date) <= " + textLiteral("20261214"));
    return r.TextDump("History Log");
}

Row employee(const char* id, const char* name, const char* dept) {
    return {{"NAME_ID", id}, {"NAME", name}, {"DEPT", dept}, {"PHONE", std::string("555-") + id}};
}

class ReportWalk : public ReportTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ReportWalk, EveryRowButTheChangedOnePrintsInItsPlace) {
    const WalkCase& c = GetParam();
    if (!c.employeesAdded.empty()) folder.addRows("EMPSERVER", c.employeesAdded);
    ASSERT_NO_FATAL_FAILURE(tp::test::writeInTableFileAlone(folder.tableFile(c.change.table), c.change.recno,
                                                            c.change.field, c.change.value));
    const QString dump = c.run(*this);
    EXPECT_EQ(bandLines(dump, "groupheader"), c.headers) << dump.toStdString();
    std::vector<std::string> details = bandLines(dump, "detail");
    const auto moved = std::count(details.begin(), details.end(), c.moved);
    EXPECT_LE(moved, 1) << dump.toStdString();
    details.erase(std::remove(details.begin(), details.end(), c.moved), details.end());
    EXPECT_EQ(details, c.details) << dump.toStdString();
    EXPECT_EQ(boxes.count(), 0u);
}

// Departments (record: id, name): 1 "1" Sales, 2 "10" Service, 3 "2" Men's Wear, 4 "3" The
// "Best" [Team]'s, 5 "4" Sales, 6 "5" Empty. Employees: 1 Adams (1001, "1"), 2 Baker (1002,
// "10"), 3 Carter (1003, "2"), 4 Dunn (1004, "3"), 5 Evans (1005, "4"), 6 Fox (1006, "1").
// History: 1 1001 11/30, 2 1001 12/01, 3 1001 12/10, 4 1001 12/15, 5 1003 12/05.
const std::string kBest = "The \"Best\" [Team]'s | Name | Id | Phone";
INSTANTIATE_TEST_SUITE_P(
    StaleEntries, ReportWalk,
    ::testing::Values(
        // Adams's entry, first of department 1, left there while the row says 4: Fox still
        // prints under the first Sales.
        WalkCase{"employee moved to another department",
                 {},
                 {"EMPSERVER", 1, "DEPT", "4"},
                 everyDepartment,
                 {"Men's Wear | Name | Id | Phone", "Sales | Name | Id | Phone", "Sales | Name | Id | Phone",
                  "Service | Name | Id | Phone", kBest},
                 {"Carter, Cy | 1003 | 555-1003", "Fox, Fay | 1006 | 555-1006", "Evans, Ed | 1005 | 555-1005",
                  "Baker, Bob | 1002 | 555-1002", "Dunn, Di | 1004 | 555-1004"},
                 "Adams, Ann | 1001 | 555-1001"},
        // Hale's entry, first of the employees without a department, left there while the row
        // says 4: the others without one, and those of a department that is gone, still print
        // under "(no department)".
        WalkCase{"employee without a department moved to one",
                 {employee("1007", "Hale, Hal", ""), employee("1008", "Ives, Ida", ""),
                  employee("1009", "Gray, Gus", "25")},
                 {"EMPSERVER", 7, "DEPT", "4"},
                 everyDepartment,
                 {"Men's Wear | Name | Id | Phone", "Sales | Name | Id | Phone", "Sales | Name | Id | Phone",
                  "Service | Name | Id | Phone", kBest, "(no department) | Name | Id | Phone"},
                 {"Carter, Cy | 1003 | 555-1003", "Adams, Ann | 1001 | 555-1001",
                  "Fox, Fay | 1006 | 555-1006", "Evans, Ed | 1005 | 555-1005", "Baker, Bob | 1002 | 555-1002",
                  "Dunn, Di | 1004 | 555-1004", "Gray, Gus | 1009 | 555-1009", "Ives, Ida | 1008 | 555-1008"},
                 "Hale, Hal | 1007 | 555-1007"},
        // The first Sales renamed: its entry, first under "Sales", ends nothing; the second
        // Sales, chosen, prints.
        WalkCase{"department chosen by name, another of that name renamed",
                 {},
                 {"DEPTSERVER", 1, "DEPT_NAME", "Zales"},
                 secondSales,
                 {"Sales | Name | Id | Phone"},
                 {"Evans, Ed | 1005 | 555-1005"},
                 ""},
        // Adams's first change (11/30) given to Carter: his changes in the dates still print.
        WalkCase{"history row given to another employee",
                 {},
                 {"HISTORY", 1, "NAME_ID", "1003"},
                 historyLog,
                 {"Adams, Ann | 1001 | Sales", "Carter, Cy | 1003 | Men's Wear"},
                 {"12/01/26 | 08:30 | In |  |  | first day | Adams, Ann",
                  "12/10/26 | 11:15 | Client visit |  |  | at a client | Adams, Ann",
                  "12/05/26 | 12:00 | Out |  |  | lunch | Carter, Cy"},
                 ""},
        // Department 1 renumbered 7: its entry under "1" names no department of Adams's.
        WalkCase{"department looked up renumbered",
                 {},
                 {"DEPTSERVER", 1, "DEPT_ID", "7"},
                 historyLog,
                 {"Adams, Ann | 1001 | ", "Carter, Cy | 1003 | Men's Wear"},
                 {"12/01/26 | 08:30 | In |  |  | first day | Adams, Ann",
                  "12/10/26 | 11:15 | Client visit |  |  | at a client | Adams, Ann",
                  "12/05/26 | 12:00 | Out |  |  | lunch | Carter, Cy"},
                 ""}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return tp::test::caseName(info.param.what); });

} // namespace

namespace {

QString employeeList(ReportTest& t) {
    RpReport r(nullptr, "EMPLIST.RPT");
    t.bindEmpList(r);
    return r.TextDump("Employee List Report");
}

struct RefusedRun {
    const char* what;
    std::function<QString(ReportTest&)> run;
};

void PrintTo(const RefusedRun& c, std::ostream* os) {
    *os << c.what;
}

class RefusedReportReads : public ReportTest, public ::testing::WithParamInterface<RefusedRun> {
protected:
    void TearDown() override {
        tp::table::File::failReadsAfter(0);
        ReportTest::TearDown();
    }
};

// The file server refuses each read of a run in turn, and every one after it (the main table's,
// a child's, a lookup's, an opening's): the run prints the whole report, or none and an error box
// that names the table and why. Never a report of part of the rows (the department list printed
// none of 305 employees and ended as if it were done).
TEST_P(RefusedReportReads, AReadRefusedAnywhereStopsTheRunWithABoxAndPrintsNothing) {
    const RefusedRun& c = GetParam();
    const QString whole = c.run(*this);
    ASSERT_FALSE(bandLines(whole, "detail").empty());
    ASSERT_EQ(boxes.count(), 0u);
    int stopped = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 2000);
        SCOPED_TRACE("read " + std::to_string(n) + " refused");
        boxes.clear();
        tp::table::File::failReadsAfter(n);
        const QString dump = c.run(*this);
        tp::table::File::failReadsAfter(0);
        if (boxes.count() == 0) {
            // The run made fewer reads than n: whole, and so is every run after it.
            EXPECT_EQ(dump, whole);
            break;
        }
        ++stopped;
        EXPECT_TRUE(dump.isEmpty()) << dump.toStdString();
        ASSERT_EQ(boxes.errors(), 1u);
        const std::string text = boxes.last().text.toStdString();
        EXPECT_NE(text.find("Input/output error"), std::string::npos) << text;
        EXPECT_NE(tp::upper(text).find(".DBF"), std::string::npos) << text; // the table's file
    }
    EXPECT_GT(stopped, 0);
}

INSTANTIATE_TEST_SUITE_P(Reports, RefusedReportReads,
                         ::testing::Values(RefusedRun{"employee list", employeeList},
                                           RefusedRun{"employee list by department", everyDepartment},
                                           RefusedRun{"history log", historyLog}),
                         [](const ::testing::TestParamInfo<RefusedRun>& info) {
                             return tp::test::caseName(info.param.what);
                         });

} // namespace
