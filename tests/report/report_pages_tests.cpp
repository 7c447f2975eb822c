// The report engine's pages: where a page breaks, what each page repeats, and rows without a main row.
#include <gtest/gtest.h>

#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <QString>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/rpreport.h"
#include "tests/report/report_fixture.h"

using namespace tp::report;
using namespace tp::test::reports;
using tp::Date;
using tp::test::Row;

namespace {

// ---- pages -------------------------------------------------------------------------------------

// The body lines of each page of a dump (page header and footer left out).
std::vector<std::vector<std::string>> pageBodies(const QString& dump) {
    std::vector<std::vector<std::string>> pages;
    for (const QString& l : dump.split('\n')) {
        const std::string line = l.toStdString();
        if (line.rfind("--- Page ", 0) == 0)
            pages.emplace_back();
        else if (!line.empty() && line.rfind("pageheader:", 0) != 0 && line.rfind("pagefooter:", 0) != 0)
            pages.back().push_back(line);
    }
    return pages;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// What every page of a grouped report must show: a page that goes on with a group's rows
// opens with the group's header marked "continued"; no page ends with a header and no row
// under it; no page opens with a closing band.
void expectPagesReadOnTheirOwn(const QString& dump) {
    const auto pages = pageBodies(dump);
    ASSERT_GE(pages.size(), 2u);
    for (size_t n = 0; n < pages.size(); ++n) {
        SCOPED_TRACE("page " + std::to_string(n + 1));
        const auto& lines = pages[n];
        ASSERT_FALSE(lines.empty());
        EXPECT_FALSE(startsWith(lines.back(), "groupheader:")) << lines.back();
        EXPECT_FALSE(startsWith(lines.front(), "groupfooter:")) << lines.front();
        EXPECT_FALSE(startsWith(lines.front(), "reportfooter:")) << lines.front();
        if (startsWith(lines.front(), "detail:")) ADD_FAILURE() << "a page opens with a row and no header";
        const bool continuedHeader = lines.front().find("(continued)") != std::string::npos;
        if (n == 0) {
            EXPECT_FALSE(continuedHeader);
        }
        // A header marked continued repeats the group that ended the page before.
        if (continuedHeader) {
            std::string last;
            for (const auto& l : pages[n - 1])
                if (startsWith(l, "groupheader:")) last = l;
            const std::string mark = " | (continued)";
            if (last.size() > mark.size() && last.compare(last.size() - mark.size(), mark.size(), mark) == 0)
                last.resize(last.size() - mark.size());
            ASSERT_FALSE(last.empty());
            EXPECT_EQ(lines.front(), last + " | (continued)");
            EXPECT_TRUE(startsWith(lines[1], "detail:")) << lines[1];
        }
    }
}

TEST_F(ReportTest, AGroupGoingOnOverAPageRepeatsItsHeadingMarkedContinued) {
    // One department of 70 employees: it goes on over a page break.
    std::vector<Row> rows;
    for (int i = 0; i < 70; ++i)
        rows.push_back({{"NAME_ID", std::to_string(3000 + i)},
                        {"NAME", "Sales " + std::to_string(100 + i)},
                        {"DEPT", "4"}});
    folder.addRows("EMPSERVER", rows);
    RpReport r(nullptr, "DEPT_EMP.RPT");
    bindDeptEmp(r);
    chooseDept(r, "Sales                         ", "4   ");
    const QString dump = r.TextDump("t");
    const auto pages = pageBodies(dump);
    ASSERT_EQ(pages.size(), 2u) << dump.toStdString();
    EXPECT_EQ(pages[0].front(), "groupheader: Sales | Name | Id | Phone");
    EXPECT_EQ(pages[1].front(), "groupheader: Sales | Name | Id | Phone | (continued)");
    EXPECT_EQ(pages[1].back(), "groupfooter: Employees: | 71");
    expectPagesReadOnTheirOwn(dump);
}

TEST_F(ReportTest, NoPageEndsWithAHeadingOrOpensWithAClosingLine) {
    // Employees of every size of history, so that page breaks fall before, inside and at
    // the end of groups, for several page heights.
    std::vector<Row> emps, hist;
    for (int e = 0; e < 45; ++e) {
        const std::string id = std::to_string(5000 + e);
        emps.push_back({{"NAME_ID", id}, {"NAME", "Staff " + std::to_string(100 + e)}, {"DEPT", "1"}});
        for (int h = 0; h < (e * 7) % 23 + 1; ++h)
            hist.push_back({{"NAME_ID", id},
                            {"TRX_DATE", ymd(2026, 12, 1 + h % 13)},
                            {"TRX_TIME", "09:00"},
                            {"STATUS", "B "},
                            {"COMMENTS", "row " + std::to_string(h)},
                            {"CHANGED_BY", id}});
    }
    folder.addRows("EMPSERVER", emps);
    folder.addRows("HISTORY", hist);
    for (const auto& margins :
         {QMarginsF(12, 12, 12, 12), QMarginsF(12, 40, 12, 31), QMarginsF(12, 23, 12, 57)}) {
        SCOPED_TRACE(margins.top());
        RpReport r(nullptr, "HISTORY.RPT");
        bindHistory(r);
        r.SetVariableValue("Date2", ymd(2026, 12, 31));
        r.printer().setPageMargins(margins, QPageLayout::Millimeter);
        const QString dump = r.TextDump("History Log");
        EXPECT_EQ(bandLines(dump, "detail").size(), hist.size() + 5);
        expectPagesReadOnTheirOwn(dump);
    }
}

// ---- rows without a main row -------------------------------------------------------------------

TEST_F(ReportTest, HistoryOfIdsNoLongerInTheEmployeeTablePrintsLastUnderTheirIds) {
    auto hist = [](const char* id, Date d, const char* status) {
        return Row{
            {"NAME_ID", id}, {"TRX_DATE", d}, {"TRX_TIME", "10:00"}, {"STATUS", status}, {"CHANGED_BY", id}};
    };
    folder.addRows("HISTORY", {hist("1999", ymd(2026, 12, 2), "B "), hist("0999", ymd(2026, 12, 3), "A "),
                               hist("1999", ymd(2026, 12, 4), "A "), hist("0999", ymd(2026, 10, 1), "B ")});
    auto history = [&](const std::string& extra, const std::string& seek = "") {
        RpReport r(nullptr, "HISTORY.RPT");
        bindHistory(r);
        r.SetFilterExpression(
            "dtos(history.trx_date) >= '20261201' .and. dtos(history.trx_date) <= '20261214'" + extra);
        if (!seek.empty()) r.SetSeekExpression(seek);
        return r.TextDump("History Log");
    };
    const QString all = history("");
    // Named employees in name order first, then the unknown ids in id order.
    EXPECT_EQ(bandLines(all, "groupheader"),
              (std::vector<std::string>{"Adams, Ann | 1001 | Sales", "Carter, Cy | 1003 | Men's Wear",
                                        "UNKNOWN USER | 0999 | ", "UNKNOWN USER | 1999 | "}));
    const auto rows = bandLines(all, "detail");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3], "12/03/26 | 10:00 | In |  |  |  | 0999");
    EXPECT_EQ(rows[4], "12/02/26 | 10:00 | Out |  |  |  | 1999");
    EXPECT_EQ(bandLines(all, "reportfooter"), (std::vector<std::string>{"Status changes: | 6"}));
    // A chosen employee or department leaves them out; so does a report that starts at a seek.
    EXPECT_EQ(bandLines(history(" .and. emp.name_id = '1001'"), "detail").size(), 2u);
    EXPECT_EQ(bandLines(history(" .and. emp.dept = '2   '"), "detail").size(), 1u);
    EXPECT_EQ(bandLines(history("", "'Carter'"), "detail").size(), 1u);
}

// Two main rows with one key of the first child (an id another program gave a second employee, a
// department id two departments hold): the child's rows under it cannot be told to be either's.
// They print once, with the rows no main row has, and count once; in the layouts' order of names
// and where the main rows come in their tag's order alike.
TEST_F(ReportTest, RowsOfAKeyTwoMainRowsHavePrintOnceUnderNeither) {
    folder.addRow("EMPSERVER", {{"NAME_ID", "1001"}, {"NAME", "Young, Yves"}, {"DEPT", "5"}});
    folder.addRow("DEPTSERVER", {{"DEPT_ID", "1"}, {"DEPT_NAME", "Sales East"}});
    // The history log as shipped, less its order of names.
    {
        std::ifstream in(std::string(TP_SOURCE_DIR) + "/resources/reports/HISTORY.RPT");
        std::ofstream unsorted(out.filePath("HISTORY.RPT").toStdString());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("order EMP", 0) != 0) unsorted << line << "\n";
    }
    struct Case {
        const char* what;
        const char* layout;
        QString folder; // of the layout
        std::vector<std::string> headers;
        size_t rows;
    };
    const QString shipped = QString(TP_SOURCE_DIR) + "/resources/reports";
    const std::vector<std::string> history = {"Carter, Cy | 1003 | Men's Wear", "UNKNOWN USER | 1001 | "};
    const Case cases[] = {
        {"history log", "HISTORY.RPT", shipped, history, 3},
        {"history log in the tag's order", "HISTORY.RPT", out.path(), history, 3},
        {"list by department",
         "DEPT_EMP.RPT",
         shipped,
         {"Empty | Name | Id | Phone", "Men's Wear | Name | Id | Phone", "Sales | Name | Id | Phone",
          "Service | Name | Id | Phone", "The \"Best\" [Team]'s | Name | Id | Phone",
          "(no department) | Name | Id | Phone"},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setLayoutFolder(c.folder);
        RpReport r(nullptr, c.layout);
        if (std::string(c.layout) == "HISTORY.RPT") {
            bindHistory(r);
            r.SetVariableValue("Date1", ymd(2026, 12, 1));
            r.SetVariableValue("Date2", ymd(2026, 12, 14));
            r.SetFilterExpression(
                "dtos(history.trx_date) >= '20261201' .and. dtos(history.trx_date) <= '20261214'");
        } else {
            bindDeptEmp(r);
        }
        const QString dump = r.TextDump("t");
        EXPECT_EQ(bandLines(dump, "groupheader"), c.headers);
        const std::vector<std::string> rows = bandLines(dump, "detail");
        EXPECT_EQ(rows.size(), c.rows) << dump.toStdString();
        EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size())
            << "a row printed twice";
    }
}

TEST_F(ReportTest, EmployeesWithoutADepartmentPrintLastUnderNoDepartment) {
    folder.addRows("EMPSERVER", {{{"NAME_ID", "1007"}, {"NAME", "Gray, Gil"}, {"DEPT", ""}},
                                 {{"NAME_ID", "1008"}, {"NAME", "Hill, Hal"}, {"DEPT", "9"}},
                                 {{"NAME_ID", "1009"}, {"NAME", "Ames, Al"}, {"DEPT", ""}}});
    RpReport r(nullptr, "DEPT_EMP.RPT");
    bindDeptEmp(r);
    const QString dump = r.TextDump("t");
    const auto headers = bandLines(dump, "groupheader");
    ASSERT_EQ(headers.size(), 6u);
    EXPECT_EQ(headers.back(), "(no department) | Name | Id | Phone");
    const auto rows = bandLines(dump, "detail");
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
              (std::vector<std::string>{"Ames, Al | 1009 | ", "Gray, Gil | 1007 | ", "Hill, Hal | 1008 | "}));
    EXPECT_EQ(bandLines(dump, "groupfooter").back(), "Employees: | 3");
    // One department chosen: only its employees.
    RpReport one(nullptr, "DEPT_EMP.RPT");
    bindDeptEmp(one);
    chooseDept(one, "Men's Wear                    ", "2   ");
    EXPECT_EQ(bandLines(one.TextDump("t"), "detail"),
              (std::vector<std::string>{"Carter, Cy | 1003 | 555-1003"}));
    // An office with no department at all (a new one): every employee, under "(no department)".
    {
        tp::table::Table dept;
        ASSERT_TRUE(dept.open(folder.tableFile("DEPTSERVER"), {tp::table::ShareMode::Exclusive, false}));
        for (dept.goTop(); !dept.eof(); dept.goTop())
            ASSERT_TRUE(dept.deleteRecord() && dept.commit()) << dept.errorText();
    }
    RpReport none(nullptr, "DEPT_EMP.RPT");
    bindDeptEmp(none);
    const QString noneDump = none.TextDump("t");
    EXPECT_EQ(bandLines(noneDump, "groupheader"),
              (std::vector<std::string>{"(no department) | Name | Id | Phone"}));
    EXPECT_EQ(bandLines(noneDump, "detail").size(), 9u);
}

TEST(ReportLayout, UnmatchedContinuedAndOrdersBelongWhereTheyWork) {
    const std::string head = std::string(kLayoutSignature) + "\ntable A\ntable B\ntable C\nmain A\n";
    const std::string tail = "band detail 5\nend\n";
    struct Case {
        std::string text;
        const char* message; // nullptr: parses
    } cases[] = {
        {head + "child B: a.id\nunmatched B\n" + tail, nullptr},
        {head + "unmatched B\n" + tail, "only the first child"},
        {head + "lookup B: a.id\nunmatched B\n" + tail, "only the first child"},
        {head + "child B: a.id\nchild C: b.id\nunmatched C\n" + tail, "only the first child"},
        {head + tail + "band groupheader 5: a.id\ncontinued 0 0 20 5\nend\n", nullptr},
        {head + "band detail 5\ncontinued 0 0 20 5\nend\n", "belongs in a group header"},
        // Orders sort the rows a level walks: the main table's and a child's, once each.
        {head + "order A: a.name\nchild B: a.id\norder B: b.name\n" + tail, nullptr},
        {head + "lookup B: a.id\norder B: b.name\n" + tail, "B is neither"},
        {head + "order C: c.name\n" + tail, "C is neither"},
        {head + "order A: a.name\norder A: a.id\n" + tail, "a second order"},
        {head + "order X: a.name\n" + tail, "table X is not declared"},
        {head + "order A\n" + tail, "expression after ':' is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Layout l = parseLayout(c.text, "X.RPT");
            EXPECT_TRUE(c.message == nullptr);
            if (l.bands.back().kind == BandKind::GroupHeader) {
                EXPECT_EQ(l.bands.back().items[0].text, "(continued)");
            }
        } catch (const LayoutError& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
