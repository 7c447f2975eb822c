// The report engine's runs: literals, layouts, the shipped reports, errors, dialogs and long jobs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPageLayout>
#include <QPointer>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "platform/report/job.h"
#include "platform/report/layout.h"
#include "platform/report/literal.h"
#include "platform/report/preview.h"
#include "platform/report/printdialogs.h"
#include "platform/report/rpreport.h"
#include "platform/report/run.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/text.h"
#include "platform/table/expr.h"
#include "platform/table/storedvalues.h"
#include "platform/table/table.h"
#include "tests/report/report_fixture.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/slowfiles.h"

using namespace tp::report;
using tp::Date;
using tp::test::DataFolder;
using tp::test::Row;
using namespace tp::test::reports;

namespace {

TEST(ReportLiteral, ReadsBackExactlyWhateverTheValueHolds) {
    const std::string values[] = {"",           "Sales",        "Men's Wear", "say \"hi\"",
                                  "it's \"x\"", "[a]'b'\"c\"",  "]'\"]'\"",   "trailing   ",
                                  "  ",         "line\r\nbreak"};
    struct NoFields : tp::table::ExprContext {
        int fieldIndex(std::string_view) const override { return -1; }
        tp::table::FieldInfo fieldInfo(int) const override { return {}; }
        tp::table::ExprValue fieldValue(int) const override { return {}; }
        bool deleted() const override { return false; }
        uint32_t recno() const override { return 0; }
    } ctx;
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        const std::string lit = textLiteral(v);
        // Pasted between other terms it still reads as one value.
        tp::table::Expr e = tp::table::Expr::parse("'<' + " + lit + " + '>'");
        tp::table::ExprValue got = e.evaluate(ctx);
        EXPECT_EQ(got.type, tp::table::ValueType::Character);
        EXPECT_EQ(got.text, "<" + v + ">");
    }
    tp::table::Expr d = tp::table::Expr::parse(dateLiteral(ymd(2026, 2, 28)));
    EXPECT_EQ(d.evaluate(ctx).date, ymd(2026, 2, 28));
    EXPECT_TRUE(tp::table::Expr::parse(dateLiteral(Date())).evaluate(ctx).date.isEmpty());
}

// A field's stored bytes as the report's expressions read them, by the field's type letter:
// the same reading as the table's own (a logical is true only for T, t, Y or y).
TEST(ReportFieldValue, StoredBytesReadByTypeLetter) {
    using tp::table::ValueType;
    const struct {
        char type;
        const char* bytes;
        ValueType kind;
        double number;
        Date date;
        bool logical;
    } cases[] = {
        {'N', "  12.50", ValueType::Numeric, 12.5, Date(), false},
        {'F', "   -3", ValueType::Numeric, -3, Date(), false},
        {'N', "       ", ValueType::Numeric, 0, Date(), false},
        {'D', "20260310", ValueType::Date, 0, Date::fromYmd(2026, 3, 10), false},
        {'D', "        ", ValueType::Date, 0, Date(), false},
        {'L', "y", ValueType::Logical, 0, Date(), true},
        {'L', "T", ValueType::Logical, 0, Date(), true},
        {'L', "N", ValueType::Logical, 0, Date(), false},
        {'L', "?", ValueType::Logical, 0, Date(), false},
        {'C', " ab ", ValueType::Character, 0, Date(), false},
        {'M', "        12", ValueType::Character, 0, Date(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + c.bytes);
        const tp::table::ExprValue v = tp::table::storedValue(c.type, c.bytes, 7, 2);
        ASSERT_EQ(v.type, c.kind);
        EXPECT_EQ(v.number, c.number);
        EXPECT_EQ(v.date, c.date);
        EXPECT_EQ(v.logical, c.logical);
        if (c.kind == ValueType::Character) {
            EXPECT_EQ(v.text, c.bytes);
        }
        if (c.kind == ValueType::Numeric) {
            EXPECT_EQ(v.decimals, 2);
        }
    }
}

TEST(ReportLayout, MalformedLayoutsNameTheirFault) {
    const std::string head = std::string(kLayoutSignature) + "\n";
    const std::string ok = "table EMP\nmain EMP\n";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"RP\x01\x02binary layout", "first line must read"},
        {head + ok, "no detail band"},
        {head + "main EMP\nband detail 5\nend\n", "table EMP is not declared"},
        {head + ok + "band detail 5\nfield 0 0 10 5 nosuchfont: emp.name\nend\n", "line 5"},
        {head + ok + "band detail 5\nfield 0 0 10 5: emp.name +\nend\n", "line 5"},
        {head + ok + "band detail 5\nfield 0 0 10 5: emp.name\n", "no \"end\""},
        {head + ok + "lookup DEPT: emp.dept\nband detail 5\nend\n", "table DEPT is not declared"},
        {head + ok + "bands detail 5\nend\n", "unknown statement"},
        {head + ok + "band groupheader 5\nend\nband detail 5\nend\n", "expression after ':' is missing"},
        {head + ok + "band detail 5\nend\nband detail 5\nend\n", "a second detail band"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseLayout(c.text, "X.RPT");
            ADD_FAILURE() << "parsed";
        } catch (const LayoutError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// ---- the shipped layouts, golden ---------------------------------------------------------------

TEST_F(ReportTest, EmployeeListGolden) {
    RpReport r(nullptr, "EMPLIST.RPT");
    ASSERT_TRUE(r.IsValid());
    bindEmpList(r);
    r.SetVariableValue("cCompany", QString("Smith & Co"));
    const QString dump = r.TextDump("Employee List Report");
    EXPECT_EQ(dump.toStdString(), "--- Page 1 of 1 ---\n"
                                  "pageheader: Smith & Co | Employee List Report | 12/14/26 | Page 1 of 1 | "
                                  "Name | Id | Department | Phone\n"
                                  "detail: Adams, Ann | 1001 | Sales | 555-1001\n"
                                  "detail: Baker, Bob | 1002 | Service | 555-1002\n"
                                  "detail: Carter, Cy | 1003 | Men's Wear | 555-1003\n"
                                  "detail: Dunn, Di | 1004 | The \"Best\" [Team]'s | 555-1004\n"
                                  "detail: Evans, Ed | 1005 | Sales | 555-1005\n"
                                  "detail: Fox, Fay | 1006 | Sales | 555-1006\n"
                                  "reportfooter: Employees: | 6\n");
    EXPECT_EQ(boxes.count(), 0u);
    const QString pdf = out.filePath("emplist.pdf");
    ASSERT_TRUE(r.PrintToPdf(pdf, "Employee List Report"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
}

// A page shows the main table's text in that table's own code page, and a text variable (given
// as screen text) is compared with the stored text in it.
TEST_F(ReportTest, TextFollowsTheMainTablesCodePage) {
    folder.addRow("EMPSERVER", {{"NAME_ID", "1007"}, {"NAME", "Zo\xEB"}, {"DEPT", "1"}});
    folder.setCodePage("EMPSERVER", 0x03);
    const Layout layout = parseLayout(std::string(kLayoutSignature) +
                                          "\ntable EMP\nmain EMP\nvariable WHO text\n"
                                          "band detail 5\nfield 0 0 40 5: emp.name + '/' + who\nend\n",
                                      "X.RPT");
    RunInput in;
    in.bindings.push_back({"EMP", folder.tableFile("EMPSERVER"), folder.indexFile("EMPSERVER"), "NAME"});
    in.variables["WHO"] = tp::table::ExprValue::ofText("Zoë");
    in.filter = "emp.name = who";
    const RunResult out = runReport(layout, in);
    ASSERT_EQ(out.body.size(), 1u);
    EXPECT_EQ(out.text(out.body[0], 0), "Zoë" + std::string(22, ' ') + "/Zoë");
}

TEST_F(ReportTest, LongReportsRunOverPagesWithHeadersOnEach) {
    std::vector<Row> rows;
    for (int i = 0; i < 120; ++i)
        rows.push_back({{"NAME_ID", std::to_string(2000 + i)},
                        {"NAME", "Zz " + std::to_string(1000 + i)},
                        {"DEPT", "1"}});
    folder.addRows("EMPSERVER", rows);
    RpReport r(nullptr, "EMPLIST.RPT");
    bindEmpList(r);
    const QString dump = r.TextDump("Employee List Report");
    const auto headers = bandLines(dump, "pageheader");
    ASSERT_GE(headers.size(), 2u);
    const std::string pages = std::to_string(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        const std::string page = "Page " + std::to_string(i + 1) + " of " + pages;
        EXPECT_NE(headers[i].find(page), std::string::npos) << headers[i];
        EXPECT_NE(dump.indexOf(QString::fromStdString("--- " + page + " ---")), -1);
    }
    const auto details = bandLines(dump, "detail");
    ASSERT_EQ(details.size(), 126u);
    EXPECT_EQ(details[6].rfind("Zz 1000 | 2000", 0), 0u);
    EXPECT_EQ(details[125].rfind("Zz 1119 | 2119", 0), 0u);
    EXPECT_EQ(bandLines(dump, "reportfooter"), (std::vector<std::string>{"Employees: | 126"}));
}

TEST_F(ReportTest, DeptEmpAllDepartmentsAndOneDepartment) {
    {
        RpReport r(nullptr, "DEPT_EMP.RPT");
        bindDeptEmp(r);
        const QString dump = r.TextDump("Employee List by Department Report");
        // Departments in name order, each with its own employees; one without any is left out.
        EXPECT_EQ(bandLines(dump, "groupheader"),
                  (std::vector<std::string>{"Men's Wear | Name | Id | Phone", "Sales | Name | Id | Phone",
                                            "Sales | Name | Id | Phone", "Service | Name | Id | Phone",
                                            "The \"Best\" [Team]'s | Name | Id | Phone"}));
        EXPECT_EQ(bandLines(dump, "detail"),
                  (std::vector<std::string>{"Carter, Cy | 1003 | 555-1003", "Adams, Ann | 1001 | 555-1001",
                                            "Fox, Fay | 1006 | 555-1006", "Evans, Ed | 1005 | 555-1005",
                                            "Baker, Bob | 1002 | 555-1002", "Dunn, Di | 1004 | 555-1004"}));
        EXPECT_EQ(bandLines(dump, "groupfooter"),
                  (std::vector<std::string>{"Employees: | 1", "Employees: | 2", "Employees: | 1",
                                            "Employees: | 1", "Employees: | 1"}));
    }
    struct Case {
        std::string name, id;
        std::vector<std::string> rows;
    } cases[] = {
        {"Sales                         ",
         "1   ",
         {"Adams, Ann | 1001 | 555-1001", "Fox, Fay | 1006 | 555-1006"}},
        // the second department of the same name
        {"Sales                         ", "4   ", {"Evans, Ed | 1005 | 555-1005"}},
        {"Men's Wear                    ", "2   ", {"Carter, Cy | 1003 | 555-1003"}},
        {"The \"Best\" [Team]'s           ", "3   ", {"Dunn, Di | 1004 | 555-1004"}},
        // "10" begins with "1": the id with its blanks tells them apart
        {"Service                       ", "10  ", {"Baker, Bob | 1002 | 555-1002"}},
        {"Empty                         ", "5   ", {}},
        {"Gone                          ", "9   ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + c.id);
        RpReport r(nullptr, "DEPT_EMP.RPT");
        bindDeptEmp(r);
        chooseDept(r, c.name, c.id);
        EXPECT_EQ(bandLines(r.TextDump("x"), "detail"), c.rows);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ReportTest, HistoryWithinTheDatesWithStatusTexts) {
    auto history = [&](const std::string& extra) {
        RpReport r(nullptr, "HISTORY.RPT");
        bindHistory(r);
        r.SetVariableValue("Date1", ymd(2026, 12, 1));
        r.SetVariableValue("Date2", ymd(2026, 12, 14));
        r.SetFilterExpression("dtos(history.trx_date) >= " + textLiteral("20261201") +
                              " .and. dtos(history.trx_date) <= " + textLiteral("20261214") + extra);
        return r.TextDump("History Log");
    };
    const QString all = history("");
    EXPECT_EQ(bandLines(all, "groupheader"),
              (std::vector<std::string>{"Adams, Ann | 1001 | Sales", "Carter, Cy | 1003 | Men's Wear"}));
    // "By" names the employee who made the change.
    EXPECT_EQ(bandLines(all, "detail"),
              (std::vector<std::string>{"12/01/26 | 08:30 | In |  |  | first day | Adams, Ann",
                                        "12/10/26 | 11:15 | Client visit |  |  | at a client | Adams, Ann",
                                        "12/05/26 | 12:00 | Out |  |  | lunch | Carter, Cy"}));
    EXPECT_NE(all.indexOf("From 12/01/26 to 12/14/26"), -1);
    EXPECT_EQ(bandLines(all, "reportfooter"), (std::vector<std::string>{"Status changes: | 3"}));

    EXPECT_EQ(bandLines(history(" .and. history.status = " + textLiteral("B ")), "detail"),
              (std::vector<std::string>{"12/05/26 | 12:00 | Out |  |  | lunch | Carter, Cy"}));
    EXPECT_EQ(bandLines(history(" .and. emp.name_id = " + textLiteral("1001") +
                                " .and. emp.dept = " + textLiteral("1   ")),
                        "detail")
                  .size(),
              2u);
    EXPECT_TRUE(bandLines(history(" .and. history.status = " + textLiteral("'x")), "detail").empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ReportTest, MessageLayoutSelectsOneRecipientThroughItsOwnBinding) {
    // The program binds nothing: the layout's own binding is found in the data folder.
    RpReport r(nullptr, "message.rpt");
    ASSERT_TRUE(r.IsValid());
    r.SetSeekExpression(textLiteral("1001"));
    r.SetWhileExpression("messages.id_to = " + textLiteral("1001"));
    r.SetVariableValue("cEmployee", QString("Adams, Ann"));
    const QString dump = r.TextDump("Phone Message");
    const auto rows = bandLines(dump, "detail");
    ASSERT_EQ(rows.size(), 2u) << dump.toStdString();
    // Oldest call first, as the order ID_TO+DTOS(CALL_DATE) has them.
    EXPECT_EQ(rows[0].rfind("12/01/26 | 10:00 | URGENT", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("| Pat |"), std::string::npos);
    EXPECT_NE(rows[1].find("| Quinn O'Hara |"), std::string::npos);
    EXPECT_NE(rows[1].find("| call back"), std::string::npos);
    EXPECT_NE(dump.indexOf("Messages for Adams, Ann"), -1);
    EXPECT_EQ(dump.indexOf("for Bob"), -1);
}

TEST_F(ReportTest, WrappedTextMakesItsBandTaller) {
    // Message texts of the full 762 characters, stored across MSG1 to MSG3: words with a line
    // break (CR LF) in them, and a single word with no blank at all, which must wrap as well
    // rather than run off the page; against a text of a few words.
    std::string words;
    while (words.size() < 762)
        words += "call me back about the quarterly figures ";
    words.resize(762);
    words.replace(100, 2, "\r\n");
    const std::pair<const char*, std::string> longTexts[] = {{"1003", words},
                                                             {"1005", std::string(762, 'x')}};
    std::vector<Row> rows;
    for (int i = 0; i < 12; ++i) {
        for (const auto& [id, text] : longTexts)
            rows.push_back({{"ID_TO", id},
                            {"CALL_DATE", ymd(2026, 12, 1)},
                            {"MSG1", text.substr(0, 254)},
                            {"MSG2", text.substr(254, 254)},
                            {"MSG3", text.substr(508)}});
        rows.push_back({{"ID_TO", "1004"}, {"CALL_DATE", ymd(2026, 12, 1)}, {"MSG1", std::string("short")}});
    }
    folder.addRows("MESSAGESERVER", rows);
    auto dump = [&](const char* id) {
        RpReport r(nullptr, "message.rpt");
        r.SetSeekExpression(textLiteral(id));
        r.SetWhileExpression("messages.id_to = " + textLiteral(id));
        return r.TextDump("Phone Message");
    };
    const QString shortDump = dump("1004");
    EXPECT_EQ(bandLines(shortDump, "detail").size(), 12u);
    for (const auto& [id, text] : longTexts) {
        SCOPED_TRACE(id);
        const QString longDump = dump(id);
        EXPECT_EQ(bandLines(longDump, "detail").size(), 12u);
        EXPECT_GT(bandLines(longDump, "pageheader").size(), bandLines(shortDump, "pageheader").size());
        // The whole text prints, a line break as a plain LF (shown as \n in the dump).
        std::string expected = text;
        if (const size_t lineBreak = expected.find("\r\n"); lineBreak != std::string::npos)
            expected.replace(lineBreak, 2, "\\n");
        while (!expected.empty() && expected.back() == ' ')
            expected.pop_back();
        EXPECT_NE(longDump.toStdString().find(expected), std::string::npos);
    }
}

TEST_F(ReportTest, NoLayoutPrintsAPassword) {
    const std::pair<const char*, void (ReportTest::*)(RpReport&) const> layouts[] = {
        {"EMPLIST.RPT", &ReportTest::bindEmpList},
        {"DEPT_EMP.RPT", &ReportTest::bindDeptEmp},
        {"HISTORY.RPT", &ReportTest::bindHistory}};
    for (const auto& [layout, bind] : layouts) {
        SCOPED_TRACE(layout);
        RpReport r(nullptr, layout);
        (this->*bind)(r);
        r.SetVariableValue("Date2", ymd(2026, 12, 31));
        const QString dump = r.TextDump("t");
        EXPECT_NE(dump.indexOf("Adams, Ann"), -1);
        EXPECT_EQ(dump.indexOf("SECRETANN"), -1);
    }
}

// ---- errors ------------------------------------------------------------------------------------

TEST_F(ReportTest, MissingOrMalformedLayoutShowsTheEngineErrorAndIsInvalid) {
    QFile bad(out.filePath("BAD.RPT"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("RPT\x00\x01 an old binary layout", 25);
    bad.close();
    setLayoutFolder(out.path());
    for (const char* name : {"NOSUCH.RPT", "BAD.RPT"}) {
        SCOPED_TRACE(name);
        boxes.clear();
        RpReport r(nullptr, name);
        EXPECT_FALSE(r.IsValid());
        EXPECT_EQ(boxes.errors(), 1u);
        EXPECT_NE(boxes.last().text.indexOf(name), -1) << boxes.last().text.toStdString();
        // An invalid report does nothing more and says nothing more.
        EXPECT_FALSE(r.Print("t", "TEMP.PRN", "c", "p"));
        EXPECT_TRUE(r.TextDump("t").isEmpty());
        EXPECT_EQ(boxes.count(), 1u);
    }
}

TEST_F(ReportTest, LayoutsAreReadFromTheLayoutFolderOnly) {
    // A layout planted in the current folder, or a name with a folder, is not used.
    QTemporaryDir cwd;
    QFile planted(cwd.filePath("PLANTED.RPT"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    QFile real(QString(TP_SOURCE_DIR) + "/resources/reports/EMPLIST.RPT");
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    planted.write(real.readAll());
    planted.close();
    const QString before = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    RpReport a(nullptr, "PLANTED.RPT");
    RpReport b(nullptr, cwd.filePath("PLANTED.RPT"));
    RpReport c(nullptr, "emplist.rpt"); // case-blind in the layout folder
    QDir::setCurrent(before);
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_TRUE(c.IsValid());
    EXPECT_EQ(boxes.errors(), 2u);
}

TEST_F(ReportTest, ExpressionThatCannotBeEvaluatedShowsTheEngineErrorAndReturns) {
    const std::string bad[] = {"emp.nosuch = 'x'", "emp.name +", "emp.name", "nosuch.name = 'x'"};
    for (const std::string& filter : bad) {
        SCOPED_TRACE(filter);
        boxes.clear();
        RpReport r(nullptr, "EMPLIST.RPT");
        bindEmpList(r);
        r.SetFilterExpression(filter);
        EXPECT_FALSE(r.PrintToPdf(out.filePath("x.pdf"), "t"));
        EXPECT_EQ(boxes.errors(), 1u);
        EXPECT_NE(boxes.last().text.indexOf(QString::fromStdString(filter)), -1);
    }
    // A table that cannot be opened, and an alias the layout does not have.
    struct Binding {
        const char* alias;
        QString file;
    } bindings[] = {{"EMP", table("NOSUCH.DBF")}, {"CALENDAR", table("CALENDAR.DBF")}};
    for (const auto& b : bindings) {
        boxes.clear();
        RpReport r(nullptr, "EMPLIST.RPT");
        bindEmpList(r);
        r.SetTableAttributes(b.alias, "DBFCDX", b.file, "", "");
        EXPECT_FALSE(r.Print("t", "TEMP.PRN", "c", "p"));
        EXPECT_EQ(boxes.errors(), 1u);
    }
}

// ---- dialogs -----------------------------------------------------------------------------------

// Records the progress boxes shown while printing.
class ProgressWatch : public QObject {
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    std::vector<std::pair<QString, QString>> shown; // caption, text
    int previews = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            if (auto* p = qobject_cast<QProgressDialog*>(o))
                shown.emplace_back(p->windowTitle(), p->labelText());
            if (qobject_cast<ReportPreview*>(o)) ++previews;
        }
        return false;
    }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The PDF's title as Qt writes it: UTF-16 big-endian text.
bool pdfHasTitle(const QByteArray& pdf, const QString& title) {
    QByteArray utf16;
    for (QChar ch : title) {
        utf16.append(char(ch.unicode() >> 8));
        utf16.append(char(ch.unicode() & 0xff));
    }
    return pdf.contains("/Title") && (pdf.contains(utf16) || pdf.contains(title.toUtf8()));
}

TEST_F(ReportTest, PrintThroughTheDialogNamesTheJobAndShowsProgress) {
    const QString pdf = out.filePath("printed.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    dialogs.script({false, true});
    ProgressWatch watch;
    {
        RpReport r(nullptr, "EMPLIST.RPT");
        bindEmpList(r);
        EXPECT_FALSE(r.ShowPrintDlg());
        r.Close();
    }
    EXPECT_FALSE(QFile::exists(pdf)); // cancelled: nothing printed
    RpReport r(nullptr, "EMPLIST.RPT");
    bindEmpList(r);
    ASSERT_TRUE(r.ShowPrintDlg());
    EXPECT_TRUE(r.Print("Employee List Report", "TEMP.PRN", "Employee List Report Window",
                        "Printing in Progress..."));
    EXPECT_EQ(dialogs.count(), 2);
    // One box while the rows are read, one while the pages print; each shows the count.
    ASSERT_EQ(watch.shown.size(), 2u);
    for (const auto& [caption, text] : watch.shown) {
        EXPECT_EQ(caption, "Employee List Report Window");
        EXPECT_TRUE(text.startsWith("Printing in Progress...")) << text.toStdString();
    }
    const QByteArray bytes = readAll(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(pdfHasTitle(bytes, "Employee List Report"));
    EXPECT_FALSE(QFile::exists("TEMP.PRN"));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ReportTest, AMissingPrinterIsReportedOnlyWhenPrinting) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has a printer";
    RpReport r(nullptr, "EMPLIST.RPT");
    EXPECT_TRUE(r.IsValid());
    bindEmpList(r);
    EXPECT_FALSE(r.TextDump("t").isEmpty());
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(r.Print("t", "TEMP.PRN", "c", "p"));
    EXPECT_EQ(boxes.errors(), 1u);
    EXPECT_NE(boxes.last().text.indexOf("No printer"), -1);
    EXPECT_FALSE(QFile::exists("TEMP.PRN"));
}

// The preview window of a job started now, once it shows.
QWidget* previewOf(RpReport& r, int timeoutMs = 5000) {
    tp::test::waitUntil([&] { return r.PreviewWindow() && r.PreviewWindow()->isVisible(); }, timeoutMs);
    return r.PreviewWindow();
}

TEST_F(ReportTest, ThePreviewStartsAtOnceIsNotModalAndCanPrint) {
    const QString pdf = out.filePath("from-preview.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    ProgressWatch watch;
    QWidget owner;
    RpReport r(&owner, "HISTORY.RPT");
    bindHistory(r);
    r.SetVariableValue("Date1", ymd(2026, 12, 1));
    r.SetVariableValue("Date2", ymd(2026, 12, 14));
    int ended = 0;
    QObject::connect(&r, &RpReport::JobEnded, [&] { ++ended; });
    r.StartPreview("History Log", "TEMP.PRN", "History Log Window", "Printing in progress...");
    EXPECT_TRUE(r.IsRunning()); // the call has returned; the job goes on from the event loop
    QWidget* preview = previewOf(r);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->objectName(), "ReportPreview");
    EXPECT_EQ(preview->windowTitle(), "History Log Window");
    // Not modal: every other window takes input meanwhile.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The preview shows the pages before anything is printed.
    EXPECT_EQ(dialogs.count(), 0);
    QAction* print = preview->findChild<QAction*>("PREVIEW_PRINT");
    ASSERT_NE(print, nullptr);
    print->trigger();
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_FALSE(print->isEnabled()); // no second print while this one runs
    ASSERT_TRUE(tp::test::waitUntil([&] { return print->isEnabled(); }));
    // After printing, the preview is still there.
    EXPECT_TRUE(r.IsRunning());
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(pdfHasTitle(readAll(pdf), "History Log"));
    preview->findChild<QAction*>("PREVIEW_CLOSE")->trigger();
    EXPECT_FALSE(r.IsRunning());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(r.WasCancelled());
    // The reading before the preview, and the printing from it.
    ASSERT_EQ(watch.shown.size(), 2u);
    for (const auto& [caption, text] : watch.shown) {
        EXPECT_EQ(caption, "History Log Window");
        EXPECT_TRUE(text.startsWith("Printing in progress...")) << text.toStdString();
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// The preview opens over the window it was asked from, wherever that stands, and wholly on the
// screen, however small the screen is.
TEST_F(ReportTest, ThePreviewOpensOverItsOwnerWhollyOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPoint& corner :
         {area.center(), area.topLeft() + QPoint(10, 10), area.bottomRight() - QPoint(10, 10)}) {
        SCOPED_TRACE(std::to_string(corner.x()) + "," + std::to_string(corner.y()));
        QWidget owner;
        tp::test::showCentredOn(owner, corner);
        const QPoint middle = owner.frameGeometry().center();
        RpReport r(&owner, "EMPLIST.RPT");
        bindEmpList(r);
        r.StartPreview("t", "TEMP.PRN", "Employee List", "p");
        QWidget* preview = previewOf(r);
        ASSERT_NE(preview, nullptr);
        const QRect placed = preview->frameGeometry();
        EXPECT_TRUE(area.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " on "
            << area.width() << "x" << area.height();
        EXPECT_TRUE(placed.contains(middle));
        // Centred on it as far as the screen allows.
        if (corner == area.center()) {
            EXPECT_LE((placed.center() - middle).manhattanLength(), 2);
        }
        r.Cancel();
    }
}

TEST_F(ReportTest, APrintedFileHasTheModeOfANewFileOrOfTheFileItReplaces) {
    struct Case {
        mode_t umask;
        int existing; // the mode of the file printed over; -1: none
        mode_t expected;
    } cases[] = {{022, -1, 0644}, {027, -1, 0640}, {077, 0664, 0664}, {022, 0600, 0600}};
    int n = 0;
    for (const Case& c : cases) {
        const QString pdf = out.filePath(QString("mode-%1.pdf").arg(++n));
        SCOPED_TRACE(pdf.toStdString());
        if (c.existing >= 0) {
            QFile old(pdf);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the last report");
            old.close();
            ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), static_cast<mode_t>(c.existing)), 0);
        }
        tp::report::ScriptedPrintDialogs dialogs(pdf);
        RpReport r(nullptr, "EMPLIST.RPT");
        bindEmpList(r);
        ASSERT_TRUE(r.ShowPrintDlg());
        const mode_t saved = ::umask(c.umask);
        const bool printed = r.Print("Employee List Report", "TEMP.PRN", "c", "p");
        ::umask(saved);
        ASSERT_TRUE(printed);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
        EXPECT_TRUE(readAll(pdf).startsWith("%PDF"));
    }
}

// ---- long jobs: slices, progress, cancel -------------------------------------------------------

// A large history: 20,000 rows over the six employees. Appended with their keys, they take
// seconds of the sanitized build; every test starts from the same folder on the same clock, so
// the first one appends them and the others get a copy of the table and index it left.
void appendLargeHistory(DataFolder& folder) {
    std::vector<Row> rows;
    const char* ids[] = {"1001", "1002", "1003", "1004", "1005", "1006"};
    for (int i = 0; i < 20000; ++i)
        rows.push_back({{"NAME_ID", std::string(ids[i % 6])},
                        {"TRX_DATE", ymd(2026, 12, 1 + i % 14)},
                        {"TRX_TIME", "10:00"},
                        {"STATUS", "B "},
                        {"COMMENTS", "row " + std::to_string(i)},
                        {"CHANGED_BY", std::string(ids[(i + 1) % 6])}});
    folder.addRows("HISTORY", rows);
}

void addLargeHistory(DataFolder& folder) {
    namespace fs = std::filesystem;
    static QTemporaryDir made; // the table and index files the first test left, by their names
    const fs::path cache = made.path().toStdString();
    if (fs::is_empty(cache)) {
        appendLargeHistory(folder);
        for (const std::string& file : {folder.tableFile("HISTORY"), folder.indexFile("HISTORY")})
            fs::copy_file(file, cache / fs::path(file).filename());
        return;
    }
    fs::remove(folder.indexFile("HISTORY"));
    for (const fs::directory_entry& file : fs::directory_iterator(cache))
        fs::copy_file(file.path(), fs::path(folder.path()) / file.path().filename(),
                      fs::copy_options::overwrite_existing);
}

// While a job runs, a timer of the test's own fires: it reads the engine's progress box and,
// once `when` holds for its text, presses Cancel there.
class CancelWhen : public QObject {
public:
    explicit CancelWhen(std::function<bool(const QString&)> when) : when_(std::move(when)) {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] {
            ++fired;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QProgressDialog*>(w);
                if (!box || !box->isVisible()) continue;
                seen.push_back(box->labelText());
                if (!pressed && when_(box->labelText())) {
                    pressed = true;
                    for (QPushButton* b : box->findChildren<QPushButton*>())
                        if (b->text() == "Cancel") b->click();
                }
            }
        });
        timer_.start();
    }
    int fired = 0;
    bool pressed = false;
    QStringList seen;

private:
    std::function<bool(const QString&)> when_;
    QTimer timer_;
};

class ReportJobTest : public ReportTest {
public:
    void SetUp() override {
        ReportTest::SetUp();
        // Slices of a millisecond: the job's 20,000 rows and their bands take many slices whatever
        // the machine, and not one slice a row, which would cost the tests more than the work.
        setSliceMilliseconds(1);
        addLargeHistory(folder);
    }
    void TearDown() override {
        setSliceMilliseconds(-1);
        ReportTest::TearDown();
    }
    void bindAll(RpReport& r) const {
        bindHistory(r);
        r.SetVariableValue("Date1", ymd(2026, 12, 1));
        r.SetVariableValue("Date2", ymd(2026, 12, 31));
        r.SetFilterExpression("dtos(history.trx_date) >= '20261201'");
    }
    // Bound, and the print dialog answered (by the test's scripted dialogs).
    bool readyToPrint(RpReport& r) const {
        bindAll(r);
        return r.ShowPrintDlg();
    }
};

TEST_F(ReportJobTest, TheReadRunsInSlicesWithTheEventLoopRunningAndCancelStopsIt) {
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    RpReport r(nullptr, "HISTORY.RPT");
    ASSERT_TRUE(readyToPrint(r));
    // The timer fires while the rows are read: the box counts them; the third look cancels.
    int looks = 0;
    CancelWhen cancel([&](const QString& text) { return text.contains("rows read") && ++looks == 3; });
    EXPECT_FALSE(r.Print("History Log", "TEMP.PRN", "History Log", "Printing in Progress..."));
    EXPECT_TRUE(cancel.pressed);
    EXPECT_TRUE(r.WasCancelled());
    EXPECT_FALSE(r.IsRunning());
    ASSERT_GE(cancel.seen.size(), 3u);
    EXPECT_TRUE(cancel.seen.first().startsWith("Printing in Progress..."))
        << cancel.seen.first().toStdString();
    // Nothing printed, nothing said.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(boxes.count(), 0u);
}

// The progress boxes keep one size, and their Cancel one place on the screen, from the first
// count of the rows read through the pages laid out and printed: a box that grew under the
// pointer would move Cancel away from it.
TEST_F(ReportJobTest, TheProgressBoxKeepsItsSizeAndCancelItsPlace) {
    tp::report::ScriptedPrintDialogs dialogs(out.filePath("steady.pdf"));
    RpReport r(nullptr, "HISTORY.RPT");
    ASSERT_TRUE(readyToPrint(r));
    QStringList stages;
    std::set<std::pair<int, int>> sizes;
    std::set<std::pair<int, int>> cancelPlaces;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QProgressDialog*>(w);
            if (!box || !box->isVisible()) continue;
            const QString text = box->labelText();
            for (const char* stage : {"rows read", "laying out page", "Page "})
                if (text.contains(stage) && !stages.contains(stage)) stages << stage;
            sizes.insert({box->width(), box->height()});
            for (QPushButton* b : box->findChildren<QPushButton*>()) {
                const QPoint at = b->mapToGlobal(QPoint(0, 0));
                cancelPlaces.insert({at.x(), at.y()});
                // Seen printing: that is the last stage.
                if (text.contains("Page 3 of")) b->click();
            }
        }
    });
    look.start();
    EXPECT_FALSE(r.Print("History Log", "TEMP.PRN", "History Log", "Printing in Progress..."));
    EXPECT_TRUE(r.WasCancelled());
    EXPECT_EQ(stages, (QStringList{"rows read", "laying out page", "Page "}));
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_EQ(cancelPlaces.size(), 1u);
}

TEST_F(ReportJobTest, CancellingThePrintLeavesTheFileAsItWas) {
    const QString pdf = out.filePath("kept.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the last report");
    }
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    RpReport r(nullptr, "HISTORY.RPT");
    ASSERT_TRUE(readyToPrint(r));
    CancelWhen cancel([](const QString& text) { return text.contains("Page 2 of"); });
    EXPECT_FALSE(r.Print("History Log", "TEMP.PRN", "History Log", "Printing in Progress..."));
    EXPECT_TRUE(cancel.pressed);
    EXPECT_EQ(readAll(pdf), QByteArray("the last report"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.pdf"});
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ReportJobTest, ATableClosedWhileTheRowsAreReadStopsTheReportWithAnError) {
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    RpReport r(nullptr, "HISTORY.RPT");
    ASSERT_TRUE(readyToPrint(r));
    // What the re-index does to every table of the workstation, once the rows are being read.
    CancelWhen closeAll([](const QString& text) {
        if (text.contains("rows read")) tp::table::Table::closeAll();
        return false;
    });
    EXPECT_FALSE(r.Print("History Log", "TEMP.PRN", "History Log", "Printing in Progress..."));
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_EQ(boxes.errors(), 1u);
    EXPECT_NE(boxes.last().text.indexOf("was closed"), -1) << boxes.last().text.toStdString();
}

TEST_F(ReportJobTest, ThePreviewOpensAtThePagesWidthAndShowsOnePageAtATime) {
    RpReport r(nullptr, "HISTORY.RPT");
    bindAll(r);
    // A timer of the test's own keeps firing while the rows are read and laid out.
    int fired = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start();
    r.StartPreview("History Log", "TEMP.PRN", "History Log", "p");
    QWidget* preview = previewOf(r, 120000);
    ASSERT_NE(preview, nullptr);
    timer.stop();
    EXPECT_GT(fired, 10);
    auto* view = preview->findChild<PageView*>("PREVIEW_PAGES");
    ASSERT_NE(view, nullptr);
    // The page's width fills the window, and still does after the window is made wider.
    QWidget* viewport = view->parentWidget();
    EXPECT_NEAR(view->width(), viewport->width(), 1);
    preview->resize(preview->width() + 200, preview->height());
    QApplication::processEvents();
    EXPECT_NEAR(view->width(), viewport->width(), 1);

    auto* label = preview->findChild<QLabel*>("PREVIEW_PAGE");
    ASSERT_NE(label, nullptr);
    const QString first = label->text();
    preview->findChild<QAction*>("PREVIEW_NEXT")->trigger();
    const QString second = label->text();
    EXPECT_TRUE(first.startsWith("Page 1 of ")) << first.toStdString();
    EXPECT_GT(first.mid(10).toInt(), 100);
    EXPECT_TRUE(second.startsWith("Page 2 of ")) << second.toStdString();
    view->setScale(0.1); // about 120 dots an inch
    const QImage page = view->image();
    // Ink on white paper.
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);
    preview->findChild<QAction*>("PREVIEW_CLOSE")->trigger();
    EXPECT_FALSE(r.IsRunning());
}

TEST_F(ReportJobTest, TheLayoutOfALargeReportRunsInSlicesAndCanBeCancelled) {
    ProgressWatch watch;
    RpReport r(nullptr, "HISTORY.RPT");
    bindAll(r);
    // Cancelled while the pages are laid out: no preview.
    CancelWhen cancel([](const QString& text) { return text.contains("laying out page"); });
    r.PrintPreview("History Log", "TEMP.PRN", "History Log", "p");
    EXPECT_TRUE(cancel.pressed);
    EXPECT_TRUE(r.WasCancelled());
    EXPECT_FALSE(r.IsRunning());
    EXPECT_EQ(watch.previews, 0);

    // Laid out to the end while the event loop runs: the count goes on page by page.
    QStringList counts;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QProgressDialog*>(w); box && box->isVisible())
                if (box->labelText().contains("laying out page") && !counts.contains(box->labelText()))
                    counts << box->labelText();
    });
    look.start();
    r.StartPreview("History Log", "TEMP.PRN", "History Log", "p");
    QWidget* preview = previewOf(r, 120000);
    look.stop();
    ASSERT_NE(preview, nullptr);
    EXPECT_GE(counts.size(), 3) << counts.join(" / ").toStdString();
    EXPECT_FALSE(r.WasCancelled());
    preview->close();
    EXPECT_FALSE(r.IsRunning());
}

// A job's step is the part of a run the event loop waits for. On a file server 20 ms away no
// step stands still for long, however many rows one key holds (about 3,300 changes of each
// employee here): the rows under a key are read from the index a part at a time, as the walk
// comes to them.
TEST_F(ReportJobTest, OnASlowFileServerNoStepReadsAKeysWholeRange) {
    const Layout layout = shippedLayout("HISTORY.RPT");
    RunInput in;
    in.bindings = {{"EMP", folder.tableFile("EMPSERVER"), folder.indexFile("EMPSERVER"), "NAME"},
                   {"HISTORY", folder.tableFile("HISTORY"), folder.indexFile("HISTORY"), "NAME_ID"},
                   {"STATCODE", folder.tableFile("STATCODE"), folder.indexFile("STATCODE"), "S_ID"},
                   {"DEPT", folder.tableFile("DEPTSERVER"), folder.indexFile("DEPTSERVER"), "DEPT"}};
    tp::test::SlowFileServer server(20);
    ReportRun run(layout, in);
    long most = 0;
    for (bool done = false; !done;) {
        const long before = server.calls();
        done = run.step(1);
        most = std::max(most, server.calls() - before);
    }
    EXPECT_GE(run.take().rows, 20000);
    EXPECT_LE(most * 20, 500) << most << " calls in one step";
}

TEST_F(ReportJobTest, QuittingWhileACallWaitsForItsJobEndsTheApplicationsLoop) {
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    RpReport r(nullptr, "HISTORY.RPT");
    ASSERT_TRUE(readyToPrint(r));
    bool returned = false, printed = true;
    QTimer::singleShot(0, [&] {
        printed = r.Print("History Log", "TEMP.PRN", "History Log", "Printing in Progress...");
        returned = true;
    });
    bool quitAsked = false;
    CancelWhen quit([&](const QString& text) {
        if (!quitAsked && text.contains("rows read")) {
            quitAsked = true;
            QCoreApplication::quit();
        }
        return false;
    });
    EXPECT_EQ(tp::test::execBounded(), 0);
    EXPECT_TRUE(quitAsked);
    EXPECT_TRUE(returned);
    EXPECT_FALSE(printed);
    EXPECT_FALSE(r.IsRunning());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
