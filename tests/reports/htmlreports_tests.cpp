#include <gtest/gtest.h>

#include <QCheckBox>

#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/tables.h"
#include "frame/listreader.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/startup.h"
#include "frame/statuscodes.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/datetext.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "platform/window/services.h"
#include "reports/htmlpage.h"
#include "reports/htmlreports.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/servicedoubles.h"
#include "tests/support/signedin.h"
#include "tests/support/slowfiles.h"
#include "tests/support/walk.h"

using namespace tp;
using namespace tp::reports;
using tp::table::Value;
namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The expected page of a report. With TP_UPDATE_GOLDEN set, the page written now becomes the
// expected one (to be read through before it is committed).
std::string golden(const std::string& name, const std::string& written) {
    const std::string path = std::string(TP_SOURCE_DIR) + "/tests/reports/golden/" + name;
    if (std::getenv("TP_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << written;
    const std::string expected = readFile(path);
    EXPECT_FALSE(expected.empty()) << "no expected page " << path;
    return expected;
}

// What an HTML parser finds wrong with a page: end tags that close nothing, elements closed
// out of order, mark-up it cannot read.
std::vector<std::string> htmlProblems(const std::string& page) {
    std::vector<std::string> problems;
    xmlSetStructuredErrorFunc(&problems, [](void* found, xmlErrorPtr e) {
        static_cast<std::vector<std::string>*>(found)->push_back("line " + std::to_string(e->line) + ": " +
                                                                 (e->message ? e->message : "?"));
    });
    htmlDocPtr doc =
        htmlReadMemory(page.data(), static_cast<int>(page.size()), "page.htm", nullptr, HTML_PARSE_NONET);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!doc) problems.push_back("not read at all");
    xmlFreeDoc(doc);
    return problems;
}

// A dialog reads its list from the event loop: true once it is whole.
bool listRead(const HtmlReportDialog& d, int timeoutMs = 5000) {
    return tp::test::waitUntil([&] { return !d.filling(); }, timeoutMs);
}

// Presses "Run Report" and waits until the run has read its rows (and written its page): true
// once it has.
bool ran(HtmlReportDialog& d, int timeoutMs = 5000) {
    d.BUTTON_PRINT();
    return tp::test::waitUntil([&] { return !d.running(); }, timeoutMs);
}

// Each report's page and a maker of its dialog.
struct ReportCase {
    const char* file;
    std::function<std::unique_ptr<HtmlReportDialog>()> open;
};
std::vector<ReportCase> everyReport() {
    return {
        {"statemp.htm", [] { return std::make_unique<RPTSTATUSBYEMPLOYEE>(nullptr); }},
        {"statgrp.htm", [] { return std::make_unique<RPTSTATUSBYGROUP>(nullptr); }},
        {"statcode.htm", [] { return std::make_unique<RPTSTATUSBYSTATUSCODE>(nullptr); }},
        {"futuremp.htm", [] { return std::make_unique<RPTFUTURECALENDARBYEMPLOYEE>(nullptr); }},
    };
}

class HtmlReportsTest : public tp::test::GuiTest {
protected:
    void SetUp() override {
        folder.use();
        programOptions() = ProgramOptions{};
        reportDir = folder.path() + "/reports";
        fs::create_directories(reportDir);
        programOptions().ReportPath = reportDir + "/";
        loginSession() = LoginSession{};
        loginSession().SecurityLevel = "1";
        dateTimeSettings() = DateTimeSettings{};
        setClockOverride([] { return DateTime{Date::fromYmd(2026, 12, 14), 9, 5, 7}; });

        folder.addRows("STATCODE", {{{"S_ID", std::string("C ")}, {"S_DESC", std::string("In conference")}},
                                    {{"S_ID", std::string("D ")}, {"S_DESC", std::string("Dentist")}}});
        POPULATESTATUSCODES();
        folder.addRows("DEPTSERVER",
                       {{{"DEPT_ID", std::string("1")}, {"DEPT_NAME", std::string("Sales & Service")}},
                        {{"DEPT_ID", std::string("10")}, {"DEPT_NAME", std::string("Tenth")}},
                        {{"DEPT_ID", std::string("2")}, {"DEPT_NAME", std::string("Empty")}}});
        folder.addRows("EMPSERVER", {{{"NAME", std::string("Adams, Ann")},
                                      {"NAME_ID", std::string("1001")},
                                      {"DEPT", std::string("1")},
                                      {"_STATUS", std::string("A ")},
                                      {"RETURNTIME", std::string("08:00")},
                                      {"RETURNDATE", Date::fromYmd(2026, 12, 15)},
                                      {"COMMENTS", std::string("<b>bold</b> & more")}},
                                     {{"NAME", std::string("Baker, Bob")},
                                      {"NAME_ID", std::string("1002")},
                                      {"DEPT", std::string("10")},
                                      {"_STATUS", std::string("C ")},
                                      {"RETURNTIME", std::string("17:00")},
                                      {"RETURNDATE", Date::fromYmd(2026, 12, 25)},
                                      {"COMMENTS", std::string("Back 'soon', \"ok\"")}},
                                     {{"NAME", std::string("Cole, Cy")},
                                      {"NAME_ID", std::string("1003")},
                                      {"DEPT", std::string("1")},
                                      {"_STATUS", std::string("ZZ")},
                                      {"COMMENTS", std::string("   ")}}});
        EXPECT_TRUE(tp::test::logInFromRow("1001", ""));
    }
    void TearDown() override { setClockOverride({}); }

    std::string page(const std::string& name) const { return readFile(reportDir + "/" + name); }
    // `count` more employees "Zed 000" and on, added in an order other than their names' (ids
    // from 2000); all in department "2" but "Zed 000", whose department "9" does not exist.
    // Their names in the order of names.
    std::vector<QString> addManyEmployees(int count) {
        std::vector<tp::test::Row> many;
        for (int i = 0; i < count; ++i) {
            const int n = (i * 7) % count;
            many.push_back({{"NAME_ID", std::to_string(2000 + n)},
                            {"NAME", QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0')).toStdString()},
                            {"DEPT", std::string(n == 0 ? "9" : "2")}});
        }
        folder.addRows("EMPSERVER", many);
        std::vector<QString> names;
        for (int n = 0; n < count; ++n)
            names.push_back(QStringLiteral("Zed %1").arg(n, 3, 10, QLatin1Char('0')));
        return names;
    }
    static void tick(HtmlReportDialog& d, const QString& name, bool on) {
        window::ListView& list = d.list();
        for (int r = 0; r < list.rowCount(); ++r)
            if (list.text(r, list.columnName(0)) == name) list.setChecked(r, on);
    }

    tp::test::DataFolder folder;
    std::string reportDir;
    tp::test::RecordingDesktop desktop;
    tp::test::ScriptedMessageBoxes boxes;
};

TEST(HtmlPageText, ExpectedReturnStatusAndEscaping) {
    EXPECT_EQ(expectedReturnText(" 09:30 ", Date::fromYmd(2026, 1, 5)), "09:30 MON Jan  5");
    EXPECT_EQ(expectedReturnText("17:00", Date::fromYmd(2026, 12, 25)), "17:00 FRI Dec 25");
    EXPECT_EQ(expectedReturnText("", Date()), "          0");
    EXPECT_EQ(escapeHtml("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&#39;");
    // A letter of the table's code page arrives as its UTF-8 bytes.
    EXPECT_EQ(escapeTableText("M\x81ller ", CodePage::CP437, Trim::Right), "M\xC3\xBCller");
    EXPECT_EQ(escapeTableText(" \xFC&", CodePage::CP1252, Trim::None), " \xC3\xBC&amp;");
}

TEST_F(HtmlReportsTest, StatusCodesAreComparedWhole) {
    EXPECT_EQ(statusCell("").text, "In  ");
    EXPECT_TRUE(statusCell("  ").in);
    // Descriptions as stored, trailing blanks included.
    EXPECT_EQ(statusCell("B ").text, "Out  ");
    EXPECT_EQ(statusCell("C ").text, "In conference" + std::string(47, ' '));
    EXPECT_FALSE(statusCell("C ").in);
    // A code that only begins like a stored one is unknown: " C" is not "C ".
    EXPECT_EQ(statusCell(" C").text, "UNKNOWN");
    EXPECT_EQ(statusCell("ZZ").text, "UNKNOWN");
}

TEST_F(HtmlReportsTest, StatusByEmployeeWithTwoTicked) {
    RPTSTATUSBYEMPLOYEE dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    EXPECT_EQ(dialog.list().rowCount(), 3);
    tick(dialog, QStringLiteral("Baker, Bob"), false);
    ASSERT_TRUE(ran(dialog));
    EXPECT_EQ(page("statemp.htm"), golden("statemp.htm", page("statemp.htm")));
    ASSERT_EQ(desktop.opened().size(), 1u);
    EXPECT_EQ(desktop.opened()[0].toStdString(), reportDir + "/statemp.htm");
    EXPECT_EQ(boxes.count(), 0u);
}

// No browser opens the page (the desktop refuses it): the user is told where the page is.
TEST_F(HtmlReportsTest, APageNoBrowserOpensIsNamedInABox) {
    desktop.setAnswer(false);
    RPTSTATUSBYEMPLOYEE dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    ASSERT_TRUE(ran(dialog));
    ASSERT_EQ(desktop.opened().size(), 1u);
    EXPECT_FALSE(page("statemp.htm").empty()) << "the page is written all the same";
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, window::noBrowserText(QString::fromStdString(reportDir + "/statemp.htm")));
}

TEST_F(HtmlReportsTest, StatusByDepartmentKeepsOneApartFromTen) {
    programOptions().CompanyName = "A&B";
    RPTSTATUSBYGROUP dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    EXPECT_EQ(dialog.list().rowCount(), 3);
    dialog.CBLINE(false);
    ASSERT_TRUE(ran(dialog));
    EXPECT_EQ(page("statgrp.htm"), golden("statgrp.htm", page("statgrp.htm")));
}

TEST_F(HtmlReportsTest, StatusByDepartmentListsEmployeesWithoutADepartmentLast) {
    {
        // Everyone has a department: no such item.
        RPTSTATUSBYGROUP dialog(nullptr);
        ASSERT_TRUE(listRead(dialog));
        EXPECT_EQ(dialog.list().rowCount(), 3);
    }
    // One with no department, one whose department is gone.
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Gone, Gus")},
                                  {"NAME_ID", std::string("1004")},
                                  {"DEPT", std::string("8")},
                                  {"_STATUS", std::string("B ")}},
                                 {{"NAME", std::string("Dale, Dot")},
                                  {"NAME_ID", std::string("1005")},
                                  {"DEPT", std::string("")},
                                  {"_STATUS", std::string("A ")}}});
    RPTSTATUSBYGROUP dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    ASSERT_EQ(dialog.list().rowCount(), 4);
    EXPECT_EQ(dialog.list().text(3, QStringLiteral("DEPT_NAME")), QStringLiteral("(no department)"));
    EXPECT_TRUE(dialog.list().isChecked(3));
    ASSERT_TRUE(ran(dialog));
    std::string html = page("statgrp.htm");
    const auto at = [&](const std::string& text) { return html.find(text); };
    const size_t block = at("<center><DIV class='reportheader2'>(no department)</div></center>");
    ASSERT_NE(block, std::string::npos) << html;
    EXPECT_LT(at("Tenth"), block);
    // In the employee table's department order: blank before "8".
    EXPECT_LT(block, at("<td>Dale, Dot&nbsp;&nbsp;</td>"));
    EXPECT_LT(at("<td>Dale, Dot&nbsp;&nbsp;</td>"), at("<td>Gone, Gus&nbsp;&nbsp;</td>"));
    EXPECT_NE(at("<td>Gone, Gus&nbsp;&nbsp;</td>\r\n<td>Out  </td>"), std::string::npos);
    EXPECT_EQ(htmlProblems(html), std::vector<std::string>{});
    // Unticked, the block goes.
    tick(dialog, QStringLiteral("(no department)"), false);
    ASSERT_TRUE(ran(dialog));
    html = page("statgrp.htm");
    EXPECT_EQ(at("(no department)"), std::string::npos);
    EXPECT_EQ(at("Gone, Gus"), std::string::npos);
}

// A row with neither an id nor a name (another program still writing a new employee) is nobody:
// it neither brings the "(no department)" choice nor prints in that block.
TEST_F(HtmlReportsTest, ARowThatIsNobodyYetIsNoEmployeeWithoutADepartment) {
    folder.addRow("EMPSERVER", {{"_STATUS", std::string("B ")}, {"COMMENTS", std::string("still typing")}});
    {
        RPTSTATUSBYGROUP dialog(nullptr);
        ASSERT_TRUE(listRead(dialog));
        EXPECT_EQ(dialog.list().rowCount(), 3);
    }
    folder.addRow("EMPSERVER", {{"NAME", std::string("Dale, Dot")},
                                {"NAME_ID", std::string("1005")},
                                {"_STATUS", std::string("A ")}});
    RPTSTATUSBYGROUP dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    ASSERT_EQ(dialog.list().rowCount(), 4);
    ASSERT_TRUE(ran(dialog));
    const std::string html = page("statgrp.htm");
    EXPECT_NE(html.find("<td>Dale, Dot&nbsp;&nbsp;</td>"), std::string::npos) << html;
    EXPECT_EQ(html.find("still typing"), std::string::npos) << html;
}

TEST_F(HtmlReportsTest, EveryPageParsesAsWellFormedHtml) {
    folder.addRows("CALENDAR", {{{"NAME_ID", std::string("1001")}, {"START_DATE", today()}}});
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Dale, Dot")}, {"NAME_ID", std::string("1004")}}});
    for (bool lines : {true, false}) {
        RPTSTATUSBYEMPLOYEE byEmployee(nullptr);
        ASSERT_TRUE(listRead(byEmployee));
        RPTSTATUSBYGROUP byGroup(nullptr);
        ASSERT_TRUE(listRead(byGroup));
        RPTSTATUSBYSTATUSCODE byCode(nullptr);
        ASSERT_TRUE(listRead(byCode));
        RPTFUTURECALENDARBYEMPLOYEE future(nullptr);
        ASSERT_TRUE(listRead(future));
        const std::pair<HtmlReportDialog*, const char*> reports[] = {{&byEmployee, "statemp.htm"},
                                                                     {&byGroup, "statgrp.htm"},
                                                                     {&byCode, "statcode.htm"},
                                                                     {&future, "futuremp.htm"}};
        for (const auto& [dialog, file] : reports) {
            SCOPED_TRACE(std::string(file) + (lines ? " with lines" : ""));
            dialog->CBLINE(lines);
            ASSERT_TRUE(ran(*dialog));
            const std::string html = page(file);
            ASSERT_NE(html.find("</html>"), std::string::npos);
            EXPECT_EQ(htmlProblems(html), std::vector<std::string>{});
            // Nothing ticked: the title block and the page end only.
            dialog->BUTTON_DESELECTALL();
            ASSERT_TRUE(ran(*dialog));
            EXPECT_EQ(htmlProblems(page(file)), std::vector<std::string>{});
        }
    }
}

TEST_F(HtmlReportsTest, StatusByStatusCode) {
    // New employees, whose status is still blank, are In: listed with Ann in name order.
    folder.addRows("EMPSERVER", {{{"NAME", std::string("Zeller, Zoe")},
                                  {"NAME_ID", std::string("1004")},
                                  {"_STATUS", std::string("  ")},
                                  {"COMMENTS", std::string("New")}},
                                 {{"NAME", std::string("Able, Abe")}, {"NAME_ID", std::string("1005")}}});
    RPTSTATUSBYSTATUSCODE dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    ASSERT_EQ(dialog.list().rowCount(), 4);
    EXPECT_EQ(dialog.list().text(0, QStringLiteral("S_ID")), QStringLiteral("A "));
    ASSERT_TRUE(ran(dialog));
    EXPECT_EQ(page("statcode.htm"), golden("statcode.htm", page("statcode.htm")));
}

// The indexes order names by their stored bytes ("Zoë" before "bob", "É" after "z"); the lists
// and the pages give them in the program's collation.
TEST_F(HtmlReportsTest, ListsAndPagesGiveNamesInTheProgramsCollation) {
    folder.addRow("STATCODE", {{"S_ID", std::string("E ")}, {"S_DESC", std::string("away")}});
    auto employee = [](const char* id, const std::string& name) {
        return tp::test::Row{{"NAME", name},
                             {"NAME_ID", std::string(id)},
                             {"DEPT", std::string("2")},
                             {"_STATUS", std::string("D ")}};
    };
    folder.addRows("EMPSERVER", {employee("1004", fromUtf8("Zoë Adams", tp::CodePage::CP437)),
                                 employee("1005", "bob baker"),
                                 employee("1006", fromUtf8("Émile Dupont", tp::CodePage::CP437))});
    const std::vector<std::string> inOrder = {"bob baker", "Émile Dupont", "Zoë Adams"};
    auto listed = [](HtmlReportDialog& d) {
        std::vector<std::string> names;
        for (int r = 0; r < d.list().rowCount(); ++r)
            names.push_back(d.list().text(r, d.list().columnName(0)).toStdString());
        return names;
    };
    auto inPageOrder = [&](const std::string& name) {
        const std::string written = page(name);
        size_t at = 0;
        for (const std::string& n : inOrder) {
            const size_t found = written.find(n, at);
            if (found == std::string::npos) return false;
            at = found;
        }
        return true;
    };

    RPTSTATUSBYEMPLOYEE byEmployee(nullptr);

    ASSERT_TRUE(listRead(byEmployee));
    EXPECT_EQ(listed(byEmployee), (std::vector<std::string>{"Adams, Ann", "Baker, Bob", "bob baker",
                                                            "Cole, Cy", "Émile Dupont", "Zoë Adams"}));
    RPTSTATUSBYSTATUSCODE byCode(nullptr);
    ASSERT_TRUE(listRead(byCode));
    EXPECT_EQ(listed(byCode), (std::vector<std::string>{"In", "Out", "away", "Dentist", "In conference"}));
    ASSERT_TRUE(ran(byCode));
    EXPECT_TRUE(inPageOrder("statcode.htm")) << page("statcode.htm");
    RPTSTATUSBYGROUP byDepartment(nullptr);
    ASSERT_TRUE(listRead(byDepartment));
    ASSERT_TRUE(ran(byDepartment));
    EXPECT_TRUE(inPageOrder("statgrp.htm")) << page("statgrp.htm");
}

TEST_F(HtmlReportsTest, FutureCalendarRangeOrderAndNames) {
    programOptions().TimeFormat = "AMPM";
    auto entry = [](const char* id, Date start, const char* time, const char* status, const char* comment) {
        return tp::test::Row{{"NAME_ID", std::string(id)},         {"START_DATE", start},
                             {"START_TIME", std::string(time)},    {"STATUS_", std::string(status)},
                             {"RETURNTIME", std::string("18:00")}, {"RETURNDATE", start},
                             {"COMMENTS", std::string(comment)}};
    };
    const Date first = Date::fromYmd(2026, 12, 20), last = Date::fromYmd(2026, 12, 22);
    folder.addRows("CALENDAR",
                   {entry("1001", first, "14:30", "B ", "timed"), entry("1001", first, " ", "A ", "untimed"),
                    entry("1001", last, "09:00", "C ", "last day"),
                    entry("1001", first - 1, "10:00", "B ", "day before"),
                    entry("1001", last + 1, "10:00", "B ", "day after"),
                    entry("1003", first, "08:00", "B ", "cole")});
    RPTFUTURECALENDARBYEMPLOYEE dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    dialog.control<window::DatePicker>(QStringLiteral("MSTARTDATE"))->setValue(first);
    dialog.control<window::DatePicker>(QStringLiteral("MENDDATE"))->setValue(last);
    tick(dialog, QStringLiteral("Baker, Bob"), false);
    ASSERT_TRUE(ran(dialog));
    const std::string html = page("futuremp.htm");
    const auto at = [&](const char* text) { return html.find(text); };
    ASSERT_NE(at("untimed"), std::string::npos);
    EXPECT_LT(at("untimed"), at(">timed"));
    EXPECT_LT(at(">timed"), at("last day"));
    EXPECT_EQ(at("day before"), std::string::npos);
    EXPECT_EQ(at("day after"), std::string::npos);
    EXPECT_NE(at("<td>12/20/26 02:30 PM</td>"), std::string::npos);
    EXPECT_NE(at("<td>cole</td>"), std::string::npos);
    // The In entry shows no return; the others their stored 24-hour return.
    EXPECT_NE(at("<td>12/20/26 </td><td>In  </td><td>&nbsp;</td><td>untimed</td>"), std::string::npos);
    EXPECT_NE(at("<td>18:00 TUE Dec 22</td>"), std::string::npos);
}

// A second employee row given an id (by another program) lists that id twice: every ticked, each
// report reads it once, and no row under it goes on the page twice.
TEST_F(HtmlReportsTest, AnIdTwoEmployeeRowsHoldPutsNoRowOnThePageTwice) {
    folder.addRow("EMPSERVER", {{"NAME", std::string("Young, Yves")}, {"NAME_ID", std::string("1001")}});
    folder.addRows(
        "CALENDAR",
        {{{"NAME_ID", std::string("1001")}, {"START_DATE", today()}, {"COMMENTS", std::string("planned")}}});
    const auto times = [](const std::string& html, const std::string& text) {
        size_t n = 0;
        for (size_t at = html.find(text); at != std::string::npos; at = html.find(text, at + 1))
            ++n;
        return n;
    };
    {
        RPTFUTURECALENDARBYEMPLOYEE dialog(nullptr);
        ASSERT_TRUE(listRead(dialog));
        ASSERT_EQ(dialog.list().rowCount(), 4);
        ASSERT_TRUE(ran(dialog));
        EXPECT_EQ(times(page("futuremp.htm"), "<td>planned</td>"), 1u);
    }
    RPTSTATUSBYEMPLOYEE dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    ASSERT_TRUE(ran(dialog));
    EXPECT_EQ(times(page("statemp.htm"), "<td>Adams, Ann "), 1u) << page("statemp.htm");
}

TEST_F(HtmlReportsTest, FutureCalendarNamesUnknownEmployeesAndLimitsOrdinaryUsers) {
    folder.addRows("CALENDAR", {{{"NAME_ID", std::string("1002")}, {"START_DATE", today()}}});
    {
        RPTFUTURECALENDARBYEMPLOYEE dialog(nullptr);
        ASSERT_TRUE(listRead(dialog));
        // The employee goes while the dialog is open: the entry stays, without a name.
        data::EMPSERVER emp;
        emp.SETORDER(std::string("NAME_ID"));
        ASSERT_TRUE(emp.SEEK(Value(std::string("1002"))) && emp.RLOCK());
        EXPECT_TRUE(emp.DELETE());
        EXPECT_TRUE(emp.UNLOCK());
        EXPECT_TRUE(emp.CLOSE());
        ASSERT_TRUE(ran(dialog));
        EXPECT_NE(page("futuremp.htm").find("<td>UNKNOWN USER&nbsp;&nbsp;</td>"), std::string::npos);
    }
    EXPECT_TRUE(tp::test::logInFromRow("1003", ""));
    loginSession().SecurityLevel = "3";
    RPTFUTURECALENDARBYEMPLOYEE mine(nullptr);
    ASSERT_TRUE(listRead(mine));
    ASSERT_EQ(mine.list().rowCount(), 1);
    EXPECT_EQ(mine.list().text(0, QStringLiteral("NAME")), QStringLiteral("Cole, Cy"));
}

TEST_F(HtmlReportsTest, AnOrdinaryUserWhoCannotBeToldApartIsToldSoAndGetsNoPage) {
    folder.addRows("CALENDAR", {{{"NAME_ID", std::string("1003")}, {"START_DATE", today()}}});
    EXPECT_TRUE(tp::test::logInFromRow("1003", ""));
    loginSession().SecurityLevel = "3";
    RPTFUTURECALENDARBYEMPLOYEE mine(nullptr);
    ASSERT_TRUE(listRead(mine));
    ASSERT_EQ(mine.list().rowCount(), 1);
    // Another program renames the user's row: whoever now holds it may be someone else.
    tp::test::changeFieldElsewhere<data::EMPSERVER>(3, "NAME", "Cole, Someone");
    ASSERT_TRUE(ran(mine));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, ownRowLostText());
    EXPECT_TRUE(desktop.opened().empty());
    EXPECT_FALSE(fs::exists(reportDir + "/futuremp.htm"));
}

TEST_F(HtmlReportsTest, AnUnwritableFolderGivesAnErrorAndNoBrowser) {
    RPTSTATUSBYEMPLOYEE dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    // A report folder that is a file cannot take the page (whoever runs the test).
    const std::string blocker = folder.path() + "/blocker";
    std::ofstream(blocker) << "x";
    programOptions().ReportPath = blocker + "/";
    ASSERT_TRUE(ran(dialog));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("statemp.htm")));
    EXPECT_TRUE(desktop.opened().empty());
    boxes.clear();
    // A report folder that could not be made at start is empty: the same error, naming the
    // folder start-up tried to make.
    programOptions().ReportPath.clear();
    ASSERT_TRUE(ran(dialog));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, tp::window::MessageKind::Error);
    const std::string tried = userReportFolderPath();
    ASSERT_FALSE(tried.empty());
    EXPECT_TRUE(boxes.last().text.contains(QString::fromStdString(tried))) << boxes.last().text.toStdString();
    EXPECT_TRUE(desktop.opened().empty());
}

TEST_F(HtmlReportsTest, SelectAllAndDeselectAllTickEveryItem) {
    RPTSTATUSBYEMPLOYEE dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    dialog.BUTTON_DESELECTALL();
    for (int r = 0; r < dialog.list().rowCount(); ++r)
        EXPECT_FALSE(dialog.list().isChecked(r));
    ASSERT_TRUE(ran(dialog));
    const std::string html = page("statemp.htm");
    EXPECT_EQ(html.find("reporttext"), std::string::npos);
    dialog.BUTTON_SELECTALL();
    for (int r = 0; r < dialog.list().rowCount(); ++r)
        EXPECT_TRUE(dialog.list().isChecked(r));
    EXPECT_TRUE(dialog.CBLINE());
}

// On a slow file server each dialog opens at once and reads its list in steps, never holding the
// event loop for long; "Run Report" waits for the whole list (a run asked for before writes no
// page), which comes in the program's collation, every entry ticked. By department, the
// employees are read up to the first without a department, here the last in that order.
TEST_F(HtmlReportsTest, OnASlowFileServerEachDialogReadsItsListInStepsAndRunsOnlyOnceWhole) {
    constexpr int kMany = 300;
    std::vector<QString> employees{"Adams, Ann", "Baker, Bob", "Cole, Cy"};
    for (const QString& name : addManyEmployees(kMany))
        employees.push_back(name);
    struct Case {
        const char* file;
        std::function<std::unique_ptr<HtmlReportDialog>()> open;
        std::vector<QString> entries;
    };
    const Case cases[] = {
        {"statemp.htm", [] { return std::make_unique<RPTSTATUSBYEMPLOYEE>(nullptr); }, employees},
        {"futuremp.htm", [] { return std::make_unique<RPTFUTURECALENDARBYEMPLOYEE>(nullptr); }, employees},
        {"statgrp.htm",
         [] { return std::make_unique<RPTSTATUSBYGROUP>(nullptr); },
         {"Empty", "Sales & Service", "Tenth", "(no department)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        tp::test::SlowFileServer server(20);
        std::unique_ptr<HtmlReportDialog> d = c.open();
        window::ListView& list = d->list();
        ASSERT_TRUE(d->filling());
        EXPECT_EQ(list.cursor().shape(), Qt::BusyCursor);
        EXPECT_FALSE(d->control(QStringLiteral("BUTTON_PRINT"))->isEnabled());
        d->BUTTON_PRINT();
        EXPECT_FALSE(fs::exists(reportDir + "/" + c.file));

        d->show();
        ASSERT_TRUE(listRead(*d, 60000));
        std::vector<QString> listed;
        for (int r = 0; r < list.rowCount(); ++r) {
            listed.push_back(list.text(r, list.columnName(0)));
            EXPECT_TRUE(list.isChecked(r)) << r;
        }
        EXPECT_EQ(listed, c.entries);
        EXPECT_NE(list.cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(d->control(QStringLiteral("BUTTON_PRINT"))->isEnabled());
        EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
        ASSERT_TRUE(ran(*d, 60000));
        EXPECT_TRUE(fs::exists(reportDir + "/" + c.file));
        d->close();
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// On a slow file server a run reads its rows in steps too, never holding the event loop for
// long: meanwhile "Run Report" is disabled under the busy pointer and a second press does
// nothing; the page comes once every row is read, byte for byte the one a run at full speed
// writes. Closing the dialog during a run stops it, and no page is written.
TEST_F(HtmlReportsTest, OnASlowFileServerEachRunReadsItsRowsInStepsAndWritesThePageOnceWhole) {
    constexpr int kMany = 300;
    addManyEmployees(kMany);
    std::vector<tp::test::Row> calendar;
    for (int n = 49; n < kMany; n += 50)
        calendar.push_back({{"NAME_ID", std::to_string(2000 + n)}, {"START_DATE", today()}});
    folder.addRows("CALENDAR", calendar);
    const std::vector<ReportCase> cases = everyReport();
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = reportDir + "/" + c.file;
        std::unique_ptr<HtmlReportDialog> d = c.open();
        d->show();
        ASSERT_TRUE(listRead(*d));
        ASSERT_TRUE(ran(*d));
        const std::string atFullSpeed = page(c.file);
        // The many are on the page: Zed 299 is last in name order, in department "2", In, and
        // has a day in the calendar.
        EXPECT_NE(atFullSpeed.find("Zed 299"), std::string::npos);
        fs::remove(path);

        const size_t opened = desktop.opened().size();
        tp::test::SlowFileServer server(20);
        QWidget* button = d->control(QStringLiteral("BUTTON_PRINT"));
        d->BUTTON_PRINT();
        ASSERT_TRUE(d->running());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(d->cursor().shape(), Qt::WaitCursor);
        d->BUTTON_PRINT();
        ASSERT_TRUE(tp::test::waitUntil([&] { return !d->running(); }, 60000));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_NE(d->cursor().shape(), Qt::WaitCursor);
        EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
        EXPECT_EQ(page(c.file), atFullSpeed);
        EXPECT_EQ(desktop.opened().size(), opened + 1);

        fs::remove(path);
        d->BUTTON_PRINT();
        ASSERT_TRUE(d->running());
        d->close();
        EXPECT_FALSE(d->running());
        tp::test::waitUntil([] { return false; }, 200);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(desktop.opened().size(), opened + 1);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// The file server refuses each read in turn (and every one after it), once while the dialog reads
// its list and once while a run reads its rows: a list that could not be read whole is not
// offered (empty, "Run Report" disabled, all ticked it would run as everyone's), a run that could
// not read every row writes no page (the one before stays, nothing opens); the error box says
// why, once. A department that could not be looked up is not one that is gone.
TEST_F(HtmlReportsTest, AReadRefusedAnywhereOffersNoCutListAndWritesNoPage) {
    // Without a department that exists: the department report's last block.
    folder.addRow("EMPSERVER", {{"NAME", std::string("Gone, Gus")},
                                {"NAME_ID", std::string("1004")},
                                {"DEPT", std::string("8")},
                                {"_STATUS", std::string("B ")}});
    folder.addRow("CALENDAR", {{"NAME_ID", std::string("1002")}, {"START_DATE", today()}});
    const std::vector<ReportCase> cases = everyReport();
    // Told once: one box that says why, or an opening that failed (the program's open-error
    // handler says it; the test has none).
    tp::test::FailedOpenings openings;
    const auto saysWhy = [&] {
        ASSERT_LE(boxes.count(), 1u);
        EXPECT_GE(boxes.count() + openings.count(), 1) << "not told";
        if (boxes.count() == 0) return;
        EXPECT_EQ(boxes.last().kind, window::MessageKind::Error);
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Input/output error")))
            << boxes.last().text.toStdString();
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = reportDir + "/" + c.file;
        int cut = 0;
        std::unique_ptr<HtmlReportDialog> d;
        int rows = 0;
        for (long n = 0;; ++n) {
            ASSERT_LT(n, 1000);
            SCOPED_TRACE("list, read " + std::to_string(n) + " refused");
            boxes.clear();
            openings.clear();
            table::File::failReadsAfter(n);
            d = c.open();
            const bool read = listRead(*d);
            table::File::failReadsAfter(0);
            ASSERT_TRUE(read);
            const bool offered = d->control(QStringLiteral("BUTTON_PRINT"))->isEnabled();
            if (n == 0) rows = d->list().rowCount();
            if (offered) {
                EXPECT_EQ(boxes.count() + openings.count(), 0);
                EXPECT_EQ(d->list().rowCount(), rows);
                if (n > 0) break;
                continue;
            }
            ++cut;
            saysWhy();
            // Nothing read goes in (the status report's In and Out are there before it reads).
            EXPECT_LT(d->list().rowCount(), rows);
        }
        EXPECT_GT(cut, 0);
        // The list whole: every run either writes the whole page or leaves the one before.
        ASSERT_TRUE(ran(*d));
        const std::string whole = page(c.file);
        const size_t opened = desktop.opened().size();
        cut = 0;
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 1000);
            SCOPED_TRACE("run, read " + std::to_string(n) + " refused");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "the page before";
            boxes.clear();
            openings.clear();
            table::File::failReadsAfter(n);
            const bool done = ran(*d);
            table::File::failReadsAfter(0);
            ASSERT_TRUE(done);
            if (page(c.file) == whole) {
                EXPECT_EQ(boxes.count() + openings.count(), 0);
                break;
            }
            ++cut;
            saysWhy();
            EXPECT_EQ(page(c.file), "the page before");
            EXPECT_EQ(desktop.opened().size(), opened);
        }
        EXPECT_GT(cut, 0);
    }
}

} // namespace

// The employee table held alone by another program past the wait (the administrator's re-index):
// the run writes no page without its employees, and says so; once the table is free, the next
// run writes the page whole.
TEST_F(HtmlReportsTest, ARunWhoseTableIsHeldAloneWritesNoPageAndSaysSo) {
    RPTSTATUSBYEMPLOYEE dialog(nullptr);
    ASSERT_TRUE(listRead(dialog));
    const std::string emp = folder.tableFile("EMPSERVER");
    {
        tp::table::Table other;
        ASSERT_TRUE(other.open(emp, {tp::table::ShareMode::Exclusive, false}));
        tp::table::File::setLockWaitMs(50);
        ASSERT_TRUE(ran(dialog));
        tp::table::File::setLockWaitMs(0);
        EXPECT_TRUE(tp::test::waitUntil([&] { return boxes.count() > 0; }));
    }
    EXPECT_FALSE(fs::exists(reportDir + "/statemp.htm"));
    EXPECT_TRUE(desktop.opened().empty());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, tp::listNotReadText({tp::data::WriteCause::HeldAlone, emp, {}}));
    ASSERT_TRUE(ran(dialog));
    for (const char* name : {"Adams, Ann", "Baker, Bob", "Cole, Cy"})
        EXPECT_NE(page("statemp.htm").find(name), std::string::npos) << name;
    EXPECT_EQ(boxes.count(), 1u);
}
