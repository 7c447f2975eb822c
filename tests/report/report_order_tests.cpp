// Rows printed in a sort order of the layout rather than in their tag's: the shipped reports list
// names in the program's collation (whatever the process locale), the groups stay as they are,
// and a row changed by another program between its gathering and its printing is read again.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <iterator>

#include "platform/report/layout.h"
#include "platform/report/run.h"
#include "platform/runtime/codepage.h"
#include "platform/table/table.h"
#include "tests/report/report_fixture.h"

using namespace tp::report;
using tp::test::Row;
using namespace tp::test::reports;

namespace {

// Table text from UTF-8, as the office tables store it.
std::string stored(const char* utf8) {
    return tp::fromUtf8(utf8, tp::CodePage::CP437);
}

// The first column of each line: the name of a detail or group header.
std::vector<std::string> firsts(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        out.push_back(l.substr(0, l.find(" | ")));
    return out;
}

// Names whose index order (the bytes: capitals, then small letters, then accented letters) is
// not the order people read.
class ReportOrder : public ReportTest {
public:
    void SetUp() override {
        ReportTest::SetUp();
        folder.addRow("DEPTSERVER", {{"DEPT_ID", "7"}, {"DEPT_NAME", stored("Éclairs")}});
        auto emp = [](const char* id, const char* name, const char* dept) {
            return Row{{"NAME_ID", id}, {"NAME", stored(name)}, {"DEPT", dept}};
        };
        folder.addRows("EMPSERVER",
                       {emp("1011", "Zoë Adams", "1"), emp("1012", "bob baker", "1"),
                        emp("1013", "Émile Dupont", "1"), emp("1014", "Bob Baker", "1"),
                        emp("1015", "Étienne Roy", ""), emp("1016", "eve", ""), emp("1017", "Adam Zee", ""),
                        emp("1018", "Ann Éclair", "7"), emp("1019", "Abe Ames", "9")});
        auto hist = [](const char* id, int day, const char* time) {
            return Row{{"NAME_ID", id},
                       {"TRX_DATE", ymd(2026, 12, day)},
                       {"TRX_TIME", time},
                       {"STATUS", "B "},
                       {"CHANGED_BY", id}};
        };
        folder.addRows("HISTORY",
                       {hist("1011", 2, "09:00"), hist("1012", 9, "08:00"), hist("1012", 3, "17:00"),
                        hist("1013", 4, "10:00"), hist("1012", 3, "09:30")});
    }
};

TEST_F(ReportOrder, TheShippedReportsListNamesInTheProgramsCollation) {
    RpReport list(nullptr, "EMPLIST.RPT");
    bindEmpList(list);
    EXPECT_EQ(firsts(bandLines(list.TextDump("t"), "detail")),
              (std::vector<std::string>{"Abe Ames", "Adam Zee", "Adams, Ann", "Ann Éclair", "Baker, Bob",
                                        "bob baker", "Bob Baker", "Carter, Cy", "Dunn, Di", "Émile Dupont",
                                        "Étienne Roy", "Evans, Ed", "eve", "Fox, Fay", "Zoë Adams"}));

    // Departments in the collation of their names (the two "Sales" in their tag's order), the
    // names in each, and those of no department (blank, or one that is gone) together last.
    RpReport byDept(nullptr, "DEPT_EMP.RPT");
    bindDeptEmp(byDept);
    const QString dump = byDept.TextDump("t");
    EXPECT_EQ(firsts(bandLines(dump, "groupheader")),
              (std::vector<std::string>{"Éclairs", "Men's Wear", "Sales", "Sales", "Service",
                                        "The \"Best\" [Team]'s", "(no department)"}));
    EXPECT_EQ(bandLines(dump, "detail"),
              (std::vector<std::string>{
                  "Ann Éclair | 1018 | ", "Carter, Cy | 1003 | 555-1003", "Adams, Ann | 1001 | 555-1001",
                  "bob baker | 1012 | ", "Bob Baker | 1014 | ", "Émile Dupont | 1013 | ",
                  "Fox, Fay | 1006 | 555-1006", "Zoë Adams | 1011 | ", "Evans, Ed | 1005 | 555-1005",
                  "Baker, Bob | 1002 | 555-1002", "Dunn, Di | 1004 | 555-1004", "Abe Ames | 1019 | ",
                  "Adam Zee | 1017 | ", "Étienne Roy | 1015 | ", "eve | 1016 | "}));
    EXPECT_EQ(
        bandLines(dump, "groupfooter"),
        (std::vector<std::string>{"Employees: | 1", "Employees: | 1", "Employees: | 6", "Employees: | 1",
                                  "Employees: | 1", "Employees: | 1", "Employees: | 4"}));
    // One department chosen by its name.
    RpReport sales(nullptr, "DEPT_EMP.RPT");
    bindDeptEmp(sales);
    chooseDept(sales, "Sales                         ", "1   ");
    EXPECT_EQ(firsts(bandLines(sales.TextDump("t"), "detail")),
              (std::vector<std::string>{"Adams, Ann", "bob baker", "Bob Baker", "Émile Dupont", "Fox, Fay",
                                        "Zoë Adams"}));

    // The history log: employees in the collation of their names, each one's changes in the
    // order of its tag (date, then time), the ids no longer in the employee table last.
    folder.addRow(
        "HISTORY",
        {{"NAME_ID", "0999"}, {"TRX_DATE", ymd(2026, 12, 5)}, {"TRX_TIME", "10:00"}, {"STATUS", "A "}});
    RpReport history(nullptr, "HISTORY.RPT");
    bindHistory(history);
    history.SetFilterExpression(
        "dtos(history.trx_date) >= '20261201' .and. dtos(history.trx_date) <= '20261214'");
    const QString log = history.TextDump("History Log");
    EXPECT_EQ(firsts(bandLines(log, "groupheader")),
              (std::vector<std::string>{"Adams, Ann", "bob baker", "Carter, Cy", "Émile Dupont", "Zoë Adams",
                                        "UNKNOWN USER"}));
    const auto rows = bandLines(log, "detail");
    ASSERT_EQ(rows.size(), 9u) << log.toStdString();
    EXPECT_EQ(firsts({rows[2], rows[3], rows[4]}),
              (std::vector<std::string>{"12/03/26", "12/03/26", "12/09/26"}));
    EXPECT_EQ(rows[3].substr(0, 16), "12/03/26 | 17:00");
    EXPECT_EQ(bandLines(log, "reportfooter"), (std::vector<std::string>{"Status changes: | 9"}));
    EXPECT_EQ(boxes.count(), 0u);
}

// The order is the program's own, not the process locale's: the test above, run again in a
// process of its own under each locale.
TEST(ReportOrderLocale, DoesNotFollowTheProcessLocale) {
    tp::test::expectPassesUnderEachLocale(
        QStringLiteral("ReportOrder.TheShippedReportsListNamesInTheProgramsCollation"));
}

// Values of every type sort by their value; rows of equal value keep the tag's order (NAME);
// with a seek and a while, the rows they select in the tag's order are the ones sorted.
TEST_F(ReportOrder, AnOrderSortsByTheValueOfItsExpression) {
    folder.addRows("EMPSERVER",
                   {{{"NAME_ID", "0003"}, {"NAME", "Ray, Ron"}},
                    {{"NAME_ID", "0020"}, {"NAME", "Ray, Rae"}, {"RETURNDATE", ymd(2025, 1, 2)}},
                    {{"NAME_ID", "0100"}, {"NAME", "Rae, Rex"}, {"RETURNDATE", ymd(2026, 2, 1)}}});
    struct Case {
        const char* order;
        std::string seek, whileExpr;
        std::vector<std::string> ids;
    } cases[] = {
        // Numbers, negative ones among them (the tag has 0100, 0020, 0003).
        {"val(emp.name_id) - 50", "'R'", "emp.name = 'R'", {"0003", "0020", "0100"}},
        // Dates by day; the empty date first.
        {"emp.returndate", "'R'", "emp.name = 'R'", {"0003", "0020", "0100"}},
        // No before Yes, each in the tag's order ("10" begins with "1").
        {"emp.dept = '1'", "'A'", "emp.name < 'C'", {"1019", "1017", "1018", "1001", "1002", "1014"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const Layout layout =
            parseLayout(std::string(kLayoutSignature) + "\ntable EMP\nmain EMP\norder EMP: " + c.order +
                            "\nband detail 5\nfield 0 0 20 5: emp.name_id\nend\n",
                        "X.RPT");
        RunInput in;
        in.bindings.push_back({"EMP", folder.tableFile("EMPSERVER"), folder.indexFile("EMPSERVER"), "NAME"});
        in.seek = c.seek;
        in.whileExpr = c.whileExpr;
        const RunResult out = runReport(layout, in);
        std::vector<std::string> ids;
        for (const PrintedBand& b : out.body)
            ids.emplace_back(out.text(b, 0));
        EXPECT_EQ(ids, c.ids);
    }
}

// Another workstation deletes a row, or moves it to another department, after it was gathered
// and before it prints: it is not printed where it no longer is; a moved row prints where it now
// belongs, and the employees of a department deleted meanwhile under "(no department)". The rows
// are read in steps of one row, as a job reads them between two slices.
TEST_F(ReportTest, ARowChangedAfterItWasGatheredIsReadAgainWhenItPrints) {
    folder.addRow("EMPSERVER", {{"NAME_ID", "1020"}, {"NAME", "Cole, Cal"}, {"DEPT", "2"}});
    const Layout layout = shippedLayout("DEPT_EMP.RPT");
    RunInput in;
    in.bindings = {{"DEPT", folder.tableFile("DEPTSERVER"), folder.indexFile("DEPTSERVER"), "DEPT_NAME"},
                   {"EMP", folder.tableFile("EMPSERVER"), folder.indexFile("EMPSERVER"), "DEPT"}};
    ReportRun run(layout, in);
    // Every department, then the two of "Men's Wear" (the first with employees) gathered.
    const long departments = 6;
    while (run.rowsRead() < departments + 2)
        ASSERT_FALSE(run.step(1));
    EXPECT_EQ(run.rowsPrinted(), 0);

    tp::table::Table emp;
    ASSERT_TRUE(emp.open(folder.tableFile("EMPSERVER"), {tp::table::ShareMode::Shared, false}));
    ASSERT_TRUE(emp.setOrder("NAME_ID"));
    auto change = [&](const char* id, const std::function<bool()>& edit) {
        ASSERT_TRUE(emp.seek(std::string(id)));
        ASSERT_TRUE(emp.rlock());
        EXPECT_TRUE(edit());
        EXPECT_TRUE(emp.unlock());
    };
    change("1003", [&] { return emp.deleteRecord(); }); // Carter, Cy
    change("1020",
           [&] { return emp.fieldPut("DEPT", std::string("4   ")); }); // Cole, Cal to the second "Sales"
    EXPECT_TRUE(emp.close());
    tp::table::Table dept;
    ASSERT_TRUE(dept.open(folder.tableFile("DEPTSERVER"), {tp::table::ShareMode::Shared, false}));
    ASSERT_TRUE(dept.setOrder("DEPT"));
    ASSERT_TRUE(dept.seek(std::string("10  ")));
    ASSERT_TRUE(dept.rlock());
    EXPECT_TRUE(dept.deleteRecord()); // "Service", Baker, Bob's
    EXPECT_TRUE(dept.close());

    while (!run.step(1)) {
    }
    const RunResult out = run.take();
    std::vector<std::string> details, headers;
    for (const PrintedBand& b : out.body) {
        const BandKind kind = layout.bands[static_cast<size_t>(b.band)].kind;
        if (kind == BandKind::Detail) details.emplace_back(out.text(b, 0));
        if (kind == BandKind::GroupHeader) headers.emplace_back(out.text(b, 0));
    }
    EXPECT_EQ(headers,
              (std::vector<std::string>{"Sales", "Sales", "The \"Best\" [Team]'s", "(no department)"}));
    EXPECT_EQ(details.back(), "Baker, Bob");
    EXPECT_EQ(std::count(details.begin(), details.end(), "Carter, Cy"), 0);
    EXPECT_EQ(std::count(details.begin(), details.end(), "Cole, Cal"), 1);
    const auto cole = std::find(details.begin(), details.end(), "Cole, Cal");
    ASSERT_NE(cole, details.end());
    EXPECT_EQ(*std::next(cole), "Evans, Ed") << "with the second \"Sales\"";
    EXPECT_EQ(out.rows, static_cast<long>(details.size()));
}

} // namespace
