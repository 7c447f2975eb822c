// The printed-report windows: jobs through the report engine (print dialog, preview,
// progress box, closing after a print), and what each report hands the engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "frame/menus.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "frame/windowmakers.h"
#include "platform/report/job.h"
#include "platform/report/printdialogs.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/clock.h"
#include "platform/window/controls.h"
#include "reports/employeelists.h"
#include "reports/historylog.h"
#include "reports/windows.h"
#include "resources/menus/ids.h"
#include "tests/support/datafolder.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/signedin.h"
#include "tests/support/slowfiles.h"

using namespace tp::reports;
using tp::Date;
using tp::report::RpReport;
using tp::test::Row;

namespace {

// Every date in the fixture rows and expectations goes through here. The clock is fixed in SetUp,
// so "today" is always 2026-12-14 unless a test overrides it.
Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

// Keeps only the row lines of a text dump and drops page and group headers, so tests compare row
// content and row order alone. For example, "detail: Adams, Ann | 1001 | Sales | " becomes "Adams,
// Ann | 1001 | Sales | ".
std::vector<std::string> detailLines(const QString& dump) {
    std::vector<std::string> out;
    for (const QString& l : dump.split('\n'))
        if (l.startsWith("detail: ")) out.push_back(l.mid(8).toStdString());
    return out;
}

// The progress boxes shown while printing: caption and text.
class ProgressWatch : public QObject {
public:
    // The filter is installed on the application, so it sees a Show event for every progress box,
    // whichever window owns it. The destructor removes it, so the watch lasts only as long as its
    // scope in one test.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    std::vector<std::pair<QString, QString>> shown;
    // Records the caption and label when the box is first shown, in the order the boxes appear.
    // Later label updates are not recorded. Returning false lets the Show event go on as usual.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* p = qobject_cast<QProgressDialog*>(o))
                shown.emplace_back(p->windowTitle(), p->labelText());
        return false;
    }
};

// The history form reads its employee and department choices from the event loop.
bool readsItsChoices(const REPORT_HISTORYLOG& w) {
    // Returns false if the choices are not read within waitUntil's default time. Callers turn that
    // into a failed ASSERT before they touch the lists.
    return tp::test::waitUntil([&] { return w.choicesRead(); });
}

// Reads the whole file, requires the %PDF header, and then looks for the title as UTF-16
// big-endian bytes or as UTF-8. A title can be stored either way. If the file cannot be opened,
// the result is false, which is what a cancelled print with no output gives.
bool pdfHasTitle(const QString& path, const QString& title) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray pdf = f.readAll();
    QByteArray utf16;
    for (QChar ch : title) {
        // The high byte goes first, so 'E' (0x0045) is appended as 0x00 then 0x45.
        utf16.append(char(ch.unicode() >> 8));
        utf16.append(char(ch.unicode() & 0xff));
    }
    return pdf.startsWith("%PDF") && (pdf.contains(utf16) || pdf.contains(title.toUtf8()));
}

// The fixture gives every test the same data folder, fixed clock, signed-in super user and
// scripted message boxes. It also restores global options and session afterwards, because other
// tests share them.
class PrintedReportsTest : public tp::test::GuiTest {
public:
    // The order matters here. Options and session are saved before any change so TearDown can put
    // them back. The department and employee rows must exist before logInFromRow can find user
    // 1001. The status code row must exist before POPULATESTATUSCODES reads the codes.
    void SetUp() override {
        tp::report::setLayoutFolder(QString(TP_SOURCE_DIR) + "/resources/reports");
        // With today fixed at 2026-12-14, the History Log defaults to 12/01 through 12/14. That
        // leaves out the 11/30 and 12/15 history rows below.
        tp::setClockOverride([] { return tp::DateTime{ymd(2026, 12, 14), 10, 0, 0}; });
        folder.use();
        savedOptions = tp::programOptions();
        savedSession = tp::loginSession();
        // The trailing slash is kept because the data path is used as a folder prefix.
        tp::programOptions().DataPath = folder.path() + "/";
        tp::programOptions().CompanyName = "Smith & Co";
        // "1" is the level under which the tests see all employees and departments. The test below
        // the super user uses "2" and "3".
        tp::loginSession().SecurityLevel = "1";
        auto dept = [](const char* id, const char* name) {
            return Row{{"DEPT_ID", id}, {"DEPT_NAME", name}};
        };
        // Ids "1" and "10" differ only by a digit, ids 1 and 4 share the name Sales, and two names
        // carry quotes. The report tests check that each still resolves exactly.
        folder.addRows("DEPTSERVER", {dept("1", "Sales"), dept("10", "Service"), dept("2", "Men's Wear"),
                                      dept("3", "Say \"Cheese\""), dept("4", "Sales")});
        auto emp = [](const char* id, const char* name, const char* dept) {
            // Each password is "PW" plus the id. The Employee List test checks that no password
            // reaches the printed text.
            return Row{{"NAME_ID", id}, {"NAME", name}, {"DEPT", dept}, {"PASSWORD", std::string("PW") + id}};
        };
        folder.addRows("EMPSERVER", {emp("1001", "Adams, Ann", "1"), emp("1002", "Baker, Bob", "10"),
                                     emp("1003", "Carter, Cy", "2"), emp("1004", "Dunn, Di", "3"),
                                     emp("1005", "Evans, Ed", "4")});
        // The security level is already set, so this login sees everything.
        EXPECT_TRUE(tp::test::logInFromRow("1001", "PW1001"));
        // A status id made of an apostrophe and a space checks that the History Log's status
        // filter copes with a quote inside the value.
        folder.addRow("STATCODE", {{"S_ID", "' "}, {"S_DESC", "Quoted code"}, {"S_TYPE", "2"}});
        auto hist = [](const char* id, Date d, const char* time, const char* status) {
            return Row{{"NAME_ID", id}, {"TRX_DATE", d}, {"TRX_TIME", time}, {"STATUS", status}};
        };
        // Only the 12/01, 12/02 and 12/03 rows fall inside the default range. Status "B " prints
        // as Out and "A " as In, names that do not come from the STATCODE row added here.
        folder.addRows("HISTORY", {hist("1001", ymd(2026, 11, 30), "17:00", "B "),
                                   hist("1001", ymd(2026, 12, 1), "08:30", "A "),
                                   hist("1001", ymd(2026, 12, 2), "12:00", "B "),
                                   hist("1002", ymd(2026, 12, 3), "09:00", "' "),
                                   hist("1003", ymd(2026, 12, 15), "09:00", "B ")});
        tp::POPULATESTATUSCODES();
    }
    // Undoes SetUp and longHistory. Passing -1 to setSliceMilliseconds gives back the program's
    // own slice length, which a zero slice set by longHistory would otherwise leave for later
    // tests.
    void TearDown() override {
        tp::report::setSliceMilliseconds(-1);
        tp::programOptions() = savedOptions;
        tp::loginSession() = savedSession;
        tp::setClockOverride({});
        tp::report::setLayoutFolder({});
    }

    // 3,000 history rows of one employee, read one step a slice: a job of many slices.
    void longHistory(const char* id) {
        std::vector<Row> rows;
        for (int i = 0; i < 3000; ++i)
            rows.push_back({{"NAME_ID", std::string(id)},
                            {"TRX_DATE", ymd(2026, 12, 1 + i % 10)},
                            {"TRX_TIME", "10:00"},
                            {"STATUS", "B "}});
        folder.addRows("HISTORY", rows);
        tp::report::setSliceMilliseconds(0);
    }

    // What the window hands the engine, as the engine prints it.
    static QString dumpOf(RPTBASECLASS& window, const char* layout) {
        RpReport report(nullptr, layout);
        window.PREPRINT(report);
        return report.TextDump(window.REPORTNAME);
    }

    // The job a command started has run to its end.
    static bool jobEnds(RPTBASECLASS& w) {
        // The 60-second bound allows for slow machines. A job that never ends fails the caller's
        // ASSERT instead of hanging.
        return tp::test::waitUntil([&] { return !w.jobRunning(); }, 60000);
    }
    // The preview of the job the window runs, once it shows.
    static QWidget* previewOf(RPTBASECLASS& w) {
        // Waits for both the report and its preview. This returns null if the preview never shows,
        // which the callers check with ASSERT_NE.
        tp::test::waitUntil([&] { return w.OREPORT && w.OREPORT->PreviewWindow(); }, 60000);
        return w.OREPORT ? w.OREPORT->PreviewWindow() : nullptr;
    }
    // The window's progress box on the screen now, if any.
    static QProgressDialog* progressOf(RPTBASECLASS& w) {
        // Only a visible box counts, so a child box that is hidden is never returned.
        for (auto* box : w.findChildren<QProgressDialog*>())
            if (box->isVisible()) return box;
        return nullptr;
    }

    // True only when both the Print and Print Preview menu entries and every toolbar action are
    // enabled. A running job turns them off and its end turns them back on.
    bool commandsEnabled(RPTBASECLASS& w) {
        bool on = w.reportMenu()->isEntryEnabled(tp::cmd::Print) &&
                  w.reportMenu()->isEntryEnabled(tp::cmd::PrintPreview);
        for (QAction* a : w.reportMenu()->toolbar()->actions())
            on = on && a->isEnabled();
        return on;
    }

    tp::test::DataFolder folder;
    // Counts each message box the code under test would have shown, so `boxes.count() == 0`
    // asserts that no error or notice reached the user.
    tp::test::ScriptedMessageBoxes boxes;
    // Scratch folder for the PDFs the scripted print dialogs write.
    QTemporaryDir out;
    tp::ProgramOptions savedOptions;
    tp::LoginSession savedSession;
};

// A preview must not close the window or use the print dialog. A print must use the dialog once,
// write the PDF and then hide the window. Each job shows its own progress boxes.
TEST_F(PrintedReportsTest, PreviewThenPrintRunsTwoJobsAndClosesAfterThePrintOnly) {
    const QString pdf = out.filePath("job.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    ProgressWatch watch;
    REPORT_EMPLIST window(nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Employee List Report");

    // Print Preview needs no print dialog, so the dialog count stays 0 through the first job.
    window.command(tp::cmd::PrintPreview);
    QWidget* preview = previewOf(window);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "Employee List Report");
    // The preview job counts as running while the preview is open, so the commands stay off and
    // the wait cursor stays until the preview closes.
    EXPECT_FALSE(commandsEnabled(window));
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
    preview->close();
    // Closing the preview ends the job at once, with no waiting, and leaves the window open with
    // its commands back.
    EXPECT_FALSE(window.jobRunning());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(commandsEnabled(window));
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    // The first report is kept to show that it was closed when its job ended, even though the
    // window still holds it.
    RpReport* first = window.OREPORT.get();
    EXPECT_FALSE(first->IsValid()); // closed at the end of the job
    EXPECT_EQ(dialogs.count(), 0);

    window.command(tp::cmd::Print);
    // The print dialog is shown within the command itself, so it is already counted before the job
    // runs.
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_NE(window.OREPORT.get(), nullptr);
    ASSERT_TRUE(jobEnds(window));
    // A finished print hides the window, unlike the finished preview above.
    EXPECT_FALSE(window.isVisible());
    // The preview's reading; the print's reading and its pages.
    ASSERT_EQ(watch.shown.size(), 3u);
    EXPECT_EQ(watch.shown[0].first, "Employee List Report");
    // The preview's reading box says "progress" in lower case, and the print's boxes use
    // "Progress". These checks are case sensitive.
    EXPECT_TRUE(watch.shown[0].second.startsWith("Printing in progress..."));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(watch.shown[i].first, "Employee List Report");
        EXPECT_TRUE(watch.shown[i].second.startsWith("Printing in Progress..."))
            << watch.shown[i].second.toStdString();
    }
    EXPECT_TRUE(pdfHasTitle(pdf, "Employee List Report"));
    EXPECT_EQ(boxes.count(), 0u);
}

// The preview and progress boxes take the window's caption, but the printed PDF carries the
// report's name with " Report" added. Printing from the preview's own action also leaves the
// window open.
TEST_F(PrintedReportsTest, PreviewAndProgressCaptionsAreTheWindowsAndTheJobIsTheReportsName) {
    const QString pdf = out.filePath("preview.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    ProgressWatch watch;
    REPORT_DEPTEMPLIST window(nullptr);
    window.show();
    window.BUTTON_DISPLAY();
    QWidget* preview = previewOf(window);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "Employee List by Department");
    // The preview's print action is found by its object name. It is disabled while that print
    // runs, so the wait below ends when the print is done.
    auto* print = preview->findChild<QAction*>("PREVIEW_PRINT"); // print from the preview
    print->trigger();
    ASSERT_TRUE(tp::test::waitUntil([&] { return print->isEnabled(); }));
    preview->close();
    EXPECT_FALSE(window.jobRunning());
    // The reading before the preview, and the printing from it.
    ASSERT_EQ(watch.shown.size(), 2u);
    for (const auto& [boxCaption, text] : watch.shown) {
        EXPECT_EQ(boxCaption, "Employee List by Department");
        EXPECT_TRUE(text.startsWith("Printing in progress...")) << text.toStdString();
    }
    // The title in the PDF differs from the window caption checked above.
    EXPECT_TRUE(pdfHasTitle(pdf, "Employee List by Department Report"));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(PrintedReportsTest, CancelledPrintDialogLeavesTheWindowOpenAndIdle) {
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    // Every scripted print dialog now answers as if the user cancelled.
    dialogs.setDefaultAnswer(false);
    REPORT_HISTORYLOG window(nullptr);
    ASSERT_TRUE(readsItsChoices(window));
    window.show();
    // Declining the dialog starts no job. The window stays idle with its commands on, and no file
    // or message box appears.
    window.BUTTON_PRINT();
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(commandsEnabled(window));
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(boxes.count(), 0u);
}

// With no layout to load, the engine's error reaches the user as one error box naming the missing
// file. The window stays usable, and no progress box or preview appears.
TEST_F(PrintedReportsTest, MissingLayoutShowsTheEngineErrorAndNoPreview) {
    // The empty temporary folder replaces the layout folder set in SetUp for this test only.
    // TearDown clears it again.
    tp::report::setLayoutFolder(out.path()); // no layouts there
    tp::report::ScriptedPrintDialogs dialogs(out.filePath("x.pdf"));
    REPORT_EMPLIST window(nullptr);
    window.show();
    // The watch starts after the window is shown, so it can only record the progress boxes of the
    // failed job.
    ProgressWatch watch;
    window.BUTTON_DISPLAY();
    EXPECT_FALSE(window.jobRunning());
    EXPECT_EQ(watch.shown.size(), 0u);
    // A report object exists after the failure, since it is dereferenced here, but it has no
    // preview.
    EXPECT_EQ(window.OREPORT->PreviewWindow(), nullptr);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, tp::window::MessageKind::Error);
    EXPECT_NE(boxes.last().text.indexOf("EMPLIST.RPT"), -1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(commandsEnabled(window));
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(dialogs.count(), 0);
}

// Each employee gets the department name for their own id. Baker's id "10" gives Service, not
// Sales, so ids match exactly and not by prefix. The page header carries the company name, the
// title, today's date and the page count.
TEST_F(PrintedReportsTest, EmployeeListHasEveryEmployeeWithTheirDepartment) {
    REPORT_EMPLIST window(nullptr);
    const QString dump = dumpOf(window, "EMPLIST.RPT");
    EXPECT_EQ(detailLines(dump), (std::vector<std::string>{
                                     "Adams, Ann | 1001 | Sales | ", "Baker, Bob | 1002 | Service | ",
                                     "Carter, Cy | 1003 | Men's Wear | ",
                                     "Dunn, Di | 1004 | Say \"Cheese\" | ", "Evans, Ed | 1005 | Sales | "}));
    EXPECT_NE(dump.indexOf("pageheader: Smith & Co | Employee List Report | 12/14/26 | Page 1 of 1"), -1);
    EXPECT_EQ(dump.indexOf("PW1001"), -1);
}

// The list holds "<All Departments>" and the five departments, with both Sales entries, for 6
// entries. With all departments, rows are grouped by department name: Men's Wear, Sales, Sales,
// Say "Cheese", Service. "Sal" sorts before "Say" (l < y), and "Say" sorts before "Ser" (a < e).
TEST_F(PrintedReportsTest, DepartmentChoiceSelectsExactlyItsEmployees) {
    REPORT_DEPTEMPLIST window(nullptr);
    auto* box = window.control<tp::window::ComboBox>("CBDEPT");
    ASSERT_EQ(box->count(), 6);
    EXPECT_EQ(box->currentText(), "<All Departments>");
    EXPECT_EQ(detailLines(dumpOf(window, "DEPT_EMP.RPT")),
              (std::vector<std::string>{"Carter, Cy | 1003 | ", "Adams, Ann | 1001 | ", "Evans, Ed | 1005 | ",
                                        "Dunn, Di | 1004 | ", "Baker, Bob | 1002 | "}));
    struct Case {
        QString value; // the department id as stored
        std::vector<std::string> rows;
    } cases[] = {
        {"2   ", {"Carter, Cy | 1003 | "}}, {"3   ", {"Dunn, Di | 1004 | "}},
        {"1   ", {"Adams, Ann | 1001 | "}}, // two departments named Sales
        {"4   ", {"Evans, Ed | 1005 | "}},  {"10  ", {"Baker, Bob | 1002 | "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        ASSERT_TRUE(box->selectValue(c.value));
        EXPECT_EQ(detailLines(dumpOf(window, "DEPT_EMP.RPT")), c.rows);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// The default range runs from the first of the month to today, written as a dtos comparison of
// history.trx_date. Choosing a status adds an equality test on history.status. The apostrophe
// status still finds its row, so the quote inside the value does not break the filter.
TEST_F(PrintedReportsTest, HistoryDefaultsAndChoices) {
    REPORT_HISTORYLOG window(nullptr);
    ASSERT_TRUE(readsItsChoices(window));
    EXPECT_EQ(window.control<tp::window::DatePicker>("DDATE1")->value(), ymd(2026, 12, 1));
    EXPECT_EQ(window.control<tp::window::DatePicker>("DDATE2")->value(), ymd(2026, 12, 14));
    EXPECT_TRUE(window.control("CBDEPT")->isEnabled());
    EXPECT_EQ(window.filterExpression(),
              "dtos(history.trx_date) >= '20261201' .and. dtos(history.trx_date) <= '20261214'");
    EXPECT_EQ(
        detailLines(dumpOf(window, "HISTORY.RPT")),
        (std::vector<std::string>{"12/01/26 | 08:30 | In |  |  |  | ", "12/02/26 | 12:00 | Out |  |  |  | ",
                                  "12/03/26 | 09:00 | Quoted code |  |  |  | "}));

    auto* codes = window.control<tp::window::ComboBox>("CBSTATUSCODES");
    ASSERT_TRUE(codes->selectValue(QString("B ")));
    EXPECT_NE(window.filterExpression().find("history.status = 'B '"), std::string::npos);
    EXPECT_EQ(detailLines(dumpOf(window, "HISTORY.RPT")),
              (std::vector<std::string>{"12/02/26 | 12:00 | Out |  |  |  | "}));
    ASSERT_TRUE(codes->selectValue(QString("' ")));
    EXPECT_EQ(detailLines(dumpOf(window, "HISTORY.RPT")),
              (std::vector<std::string>{"12/03/26 | 09:00 | Quoted code |  |  |  | "}));
}

// On a slow file server an office's two thousand employees take long to read: the form shows
// at once and reads its choices from the event loop in slices of time, never holding the loop
// for long, and has every employee and department in the end.
TEST_F(PrintedReportsTest, OnASlowFileServerTheHistoryFormReadsItsChoicesInSlices) {
    std::vector<Row> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({{"NAME_ID", std::to_string(2000 + i)}, {"NAME", "Zed " + std::to_string(i)}});
    folder.addRows("EMPSERVER", many);
    long long longest = 0;
    long calls = 0;
    {
        // The server is scoped inside the braces, so it and the window are gone before the final
        // check. The figures are copied out first.
        tp::test::SlowFileServer server(20);
        REPORT_HISTORYLOG window(nullptr);
        // Open before the lists are whole, the list still filling saying so.
        EXPECT_FALSE(window.choicesRead());
        // A busy cursor on the employee list marks a list still filling. It is checked before the
        // window is even shown.
        EXPECT_EQ(window.control("CBEMPLOYEE")->cursor().shape(), Qt::BusyCursor);
        window.show();
        ASSERT_TRUE(readsItsChoices(window));
        EXPECT_NE(window.control("CBEMPLOYEE")->cursor().shape(), Qt::BusyCursor);
        EXPECT_NE(window.control("CBDEPT")->cursor().shape(), Qt::BusyCursor);
        longest = server.longestStopMs();
        calls = server.calls();
        // 306 entries: the "<All Employees>" entry, the five fixture employees and the 300 added
        // here.
        EXPECT_EQ(window.control<tp::window::ComboBox>("CBEMPLOYEE")->count(), 1 + 5 + 300);
        EXPECT_EQ(window.control<tp::window::ComboBox>("CBDEPT")->count(), 6);
        EXPECT_EQ(window.control<tp::window::ComboBox>("CBEMPLOYEE")->currentText(), "<All Employees>");
    }
    // The longest stop the server measured must stay at most 500 ms. The call count is printed to
    // show how much reading that covered.
    EXPECT_LE(longest, 500) << "over " << calls << " calls";
}

// Closing the form while its choices fill stops the reading: no file is touched after that.
TEST_F(PrintedReportsTest, ClosingTheHistoryFormWhileItsChoicesFillStopsTheReading) {
    std::vector<Row> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({{"NAME_ID", std::to_string(2000 + i)}, {"NAME", "Zed " + std::to_string(i)}});
    folder.addRows("EMPSERVER", many);
    tp::test::SlowFileServer server(20);
    REPORT_HISTORYLOG window(nullptr);
    window.show();
    // Three passes of the event loop let the reading begin. The ASSERT below guards that it has
    // not finished yet, otherwise the test would prove nothing.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(window.choicesRead());
    window.close();
    // The call count and list size are taken right after the close, so any later reading would
    // change one of them.
    const long calls = server.calls();
    const int read = window.control<tp::window::ComboBox>("CBEMPLOYEE")->count();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.calls(), calls);
    EXPECT_EQ(window.control<tp::window::ComboBox>("CBEMPLOYEE")->count(), read);
    // Fewer than all 306 entries shows the reading was really cut short and not finished before
    // the close.
    EXPECT_LT(read, 1 + 5 + 300);
}

// On a slow file server the History Log report's run never holds the event loop long: its tables
// open one a slice and its rows, which its order takes from all over the file, are read in
// slices that end by the clock however much each row costs; the preview comes whole. Cancel,
// pressed while the rows are read, ends the job at once, and nothing is read after it.
TEST_F(PrintedReportsTest, OnASlowFileServerTheHistoryLogRunEndsItsSlicesByTimeAndAnswersCancel) {
    std::vector<Row> rows;
    const char* ids[] = {"1001", "1002", "1003", "1004", "1005"};
    // 400 rows over five employees with dates cycling 12/01..12/14, all within the default range.
    // With no TRX_TIME, only dates and ids drive the row order.
    for (int i = 0; i < 400; ++i)
        rows.push_back({{"NAME_ID", std::string(ids[i % 5])},
                        {"TRX_DATE", ymd(2026, 12, 1 + i % 14)},
                        {"STATUS", "B "}});
    folder.addRows("HISTORY", rows);
    // Unlike longHistory's zero slice, this test checks that the program's own slice length keeps
    // each stop at most 500 ms.
    tp::report::setSliceMilliseconds(-1); // the program's slice
    REPORT_HISTORYLOG window(nullptr);
    ASSERT_TRUE(readsItsChoices(window));
    window.show();
    struct Case {
        const char* what;
        bool cancel;
    };
    for (const Case c : {Case{"to the preview", false}, Case{"cancelled", true}}) {
        SCOPED_TRACE(c.what);
        tp::test::SlowFileServer server(20);
        QStringList counts;
        bool pressed = false, answered = false;
        // A zero-interval timer looks at the progress box on every pass of the loop. It records
        // each distinct "rows read" label, which shows the reading advanced over several slices.
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QProgressDialog* box = progressOf(window);
            if (!box || !box->labelText().contains("rows read") || counts.contains(box->labelText())) return;
            counts << box->labelText();
            // In the cancel case the button is pressed once, on the third distinct count, so some
            // reading has already been done.
            if (!c.cancel || counts.size() < 3 || pressed) return;
            pressed = true;
            box->findChild<QPushButton*>()->click();
            // The click runs Cancel within itself. Here `answered` holds only if the job had
            // already stopped when the click returned.
            answered = !window.jobRunning();
        });
        look.start();
        window.BUTTON_DISPLAY();
        // The wait ends when the job stops, which is the cancel case, or when the preview appears,
        // which is the other case. Either one allows up to 120 s.
        ASSERT_TRUE(tp::test::waitUntil(
            [&] { return !window.jobRunning() || (window.OREPORT && window.OREPORT->PreviewWindow()); },
            120000));
        look.stop();
        EXPECT_LE(server.longestStopMs(), 500) << "over " << server.calls() << " calls";
        EXPECT_GE(counts.size(), 3) << counts.join(" / ").toStdString();
        if (c.cancel) {
            EXPECT_TRUE(pressed);
            EXPECT_TRUE(answered);
            EXPECT_TRUE(window.OREPORT->WasCancelled());
            EXPECT_EQ(window.OREPORT->PreviewWindow(), nullptr);
            // Twenty more passes of the loop must make no server call, so nothing is read after
            // Cancel.
            const long calls = server.calls();
            for (int i = 0; i < 20; ++i)
                QApplication::processEvents();
            EXPECT_EQ(server.calls(), calls);
        } else {
            QWidget* preview = window.OREPORT->PreviewWindow();
            ASSERT_NE(preview, nullptr);
            preview->close();
            // The job that led to the preview ends only when the preview closes.
            ASSERT_TRUE(jobEnds(window));
        }
    }
    EXPECT_EQ(boxes.count(), 0u);
}

// The date boxes of the report window take typed dates; a text that is not a date runs no job.
TEST_F(PrintedReportsTest, TypedDatesAreTheRangeAndOneThatIsNotADateRunsNoJob) {
    REPORT_HISTORYLOG window(nullptr);
    ASSERT_TRUE(readsItsChoices(window));
    window.show();
    // The window is made active so that setFocus and the simulated keys reach its date boxes.
    QApplication::setActiveWindow(&window);
    auto* from = window.control<tp::window::DatePicker>("DDATE1");
    auto* to = window.control<tp::window::DatePicker>("DDATE2");
    from->setFocus();
    // Ctrl+A selects the box's text so the typed date replaces it instead of being added to it.
    QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(from, "12/02/2026");
    to->setFocus();
    QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
    // The six-digit "120226" is read as the same 12/02/2026 typed in full above, as the filter
    // with both bounds at 20261202 shows.
    QTest::keyClicks(to, "120226");
    EXPECT_EQ(window.filterExpression(),
              "dtos(history.trx_date) >= '20261202' .and. dtos(history.trx_date) <= '20261202'");
    EXPECT_EQ(detailLines(dumpOf(window, "HISTORY.RPT")),
              (std::vector<std::string>{"12/02/26 | 12:00 | Out |  |  |  | "}));

    QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(to, "12/32/2026");
    // Moving focus away is what makes the box judge its text. After that it shows the text as not
    // a date.
    from->setFocus();
    EXPECT_TRUE(to->showsNotADate());
    // The invalid date stops the command before any report exists: one message box, no job, no
    // report. Focus goes back to the bad box with its text kept, so the user can correct it.
    window.command(tp::cmd::PrintPreview);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, tp::window::notADateText("12/32/2026"));
    EXPECT_FALSE(window.jobRunning());
    EXPECT_EQ(window.OREPORT, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), to);
    EXPECT_EQ(to->text(), "12/32/2026");
    window.close();
}

// On the first of the month the range from the first to today is a single day, so only the 12/01
// row prints.
TEST_F(PrintedReportsTest, OnTheFirstOfTheMonthTheDefaultRangeIsThatDay) {
    tp::setClockOverride([] { return tp::DateTime{ymd(2026, 12, 1), 9, 0, 0}; });
    REPORT_HISTORYLOG window(nullptr);
    ASSERT_TRUE(readsItsChoices(window));
    EXPECT_EQ(window.control<tp::window::DatePicker>("DDATE1")->value(), ymd(2026, 12, 1));
    EXPECT_EQ(window.control<tp::window::DatePicker>("DDATE2")->value(), ymd(2026, 12, 1));
    EXPECT_EQ(detailLines(dumpOf(window, "HISTORY.RPT")),
              (std::vector<std::string>{"12/01/26 | 08:30 | In |  |  |  | "}));
}

// Below level "1" the department list is off, the employee list holds only the signed-in user, and
// the rows are only that user's: Baker's single 12/03 row.
TEST_F(PrintedReportsTest, BelowTheSuperUserOnlyTheUsersOwnRows) {
    EXPECT_TRUE(tp::test::logInFromRow("1002", "PW1002"));
    tp::loginSession().SecurityLevel = "2";
    REPORT_HISTORYLOG window(nullptr);
    ASSERT_TRUE(readsItsChoices(window));
    EXPECT_FALSE(window.control("CBDEPT")->isEnabled());
    auto* employees = window.control<tp::window::ComboBox>("CBEMPLOYEE");
    ASSERT_EQ(employees->count(), 1);
    EXPECT_EQ(employees->currentText().trimmed(), "Baker, Bob");
    EXPECT_EQ(detailLines(dumpOf(window, "HISTORY.RPT")),
              (std::vector<std::string>{"12/03/26 | 09:00 | Quoted code |  |  |  | "}));

    // No row of the user's id (deleted since the login): an empty list, and still only the user's
    // rows (none).
    tp::test::SessionAccess::holdOnly("1999", "Nobody, Ned", "PW1999");
    REPORT_HISTORYLOG stranger(nullptr);
    ASSERT_TRUE(readsItsChoices(stranger));
    EXPECT_EQ(stranger.control<tp::window::ComboBox>("CBEMPLOYEE")->count(), 0);
    EXPECT_TRUE(detailLines(dumpOf(stranger, "HISTORY.RPT")).empty());
}

// Each registered maker, asked with an application owner, gives a visible report window. Closing
// it deletes it once the posted deferred deletes are sent, which the QPointer going null shows.
TEST_F(PrintedReportsTest, MainWindowCommandsOpenTheReportWindows) {
    registerPrintedReports();
    for (const char* name : {"REPORT_EMPLIST", "REPORT_DEPTEMPLIST", "REPORT_HISTORYLOG"}) {
        SCOPED_TRACE(name);
        const tp::WindowMaker* maker = tp::findWindowMaker(name);
        ASSERT_NE(maker, nullptr);
        tp::WindowRequest request;
        request.ownerKind = tp::WindowOwner::Application;
        QPointer<QWidget> w = (*maker)(request);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_NE(dynamic_cast<RPTBASECLASS*>(w.data()), nullptr);
        w->close(); // deletes itself
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    }
}

// A history row for an id with no employee row still prints, in a group headed UNKNOWN USER with
// the id. Its last column names the employee in CHANGED_BY. The report header names each choice,
// or its "<All ...>" placeholder.
TEST_F(PrintedReportsTest, HistoryLogNamesItsChoicesAndPrintsRowsOfUnknownEmployees) {
    folder.addRows("HISTORY", {{{"NAME_ID", "1999"},
                                {"TRX_DATE", ymd(2026, 12, 4)},
                                {"TRX_TIME", "10:00"},
                                {"STATUS", "B "},
                                {"CHANGED_BY", "1001"}}});
    REPORT_HISTORYLOG window(nullptr);
    ASSERT_TRUE(readsItsChoices(window));
    QString dump = dumpOf(window, "HISTORY.RPT");
    EXPECT_NE(
        dump.indexOf(
            "| Department: <All Departments>    Status: <All Status Codes>    Employee: <All Employees> |"),
        -1)
        << dump.toStdString();
    // After the named employees, under its id; "By" names who made the change.
    const auto rows = detailLines(dump);
    ASSERT_EQ(rows.size(), 4u);
    // Four rows: the three in the default range plus the 12/04 row. The last column resolves
    // CHANGED_BY 1001 to Adams, Ann.
    EXPECT_EQ(rows.back(), "12/04/26 | 10:00 | Out |  |  |  | Adams, Ann");
    EXPECT_NE(dump.indexOf("\ngroupheader: UNKNOWN USER | 1999 | \n"), -1) << dump.toStdString();

    ASSERT_TRUE(window.control<tp::window::ComboBox>("CBSTATUSCODES")->selectValue(QString("B ")));
    ASSERT_TRUE(window.control<tp::window::ComboBox>("CBEMPLOYEE")->selectValue(QString("1001")));
    dump = dumpOf(window, "HISTORY.RPT");
    // After choosing, the header names the status by its name, Out, and not by its id.
    EXPECT_NE(dump.indexOf("Status: Out    Employee: Adams, Ann |"), -1) << dump.toStdString();
    EXPECT_EQ(detailLines(dump), (std::vector<std::string>{"12/02/26 | 12:00 | Out |  |  |  | "}));

    // Below the super user the header names the user, whom the report is limited to.
    EXPECT_TRUE(tp::test::logInFromRow("1002", "PW1002"));
    // Level "3" is also below the super user, so the header names the signed-in user.
    tp::loginSession().SecurityLevel = "3";
    REPORT_HISTORYLOG own(nullptr);
    ASSERT_TRUE(readsItsChoices(own));
    EXPECT_NE(dumpOf(own, "HISTORY.RPT").indexOf("Employee: Baker, Bob |"), -1);
}

TEST_F(PrintedReportsTest, TheListByDepartmentEndsWithTheEmployeesOfNoDepartment) {
    // One employee has an empty department and one has a department id with no department row.
    // Both print at the end in the "(no department)" group, after the five employees who have a
    // department.
    folder.addRows("EMPSERVER", {{{"NAME_ID", "1006"}, {"NAME", "Admin, Al"}, {"DEPT", ""}},
                                 {{"NAME_ID", "1007"}, {"NAME", "Gone, Gus"}, {"DEPT", "8"}}});
    REPORT_DEPTEMPLIST window(nullptr);
    const QString dump = dumpOf(window, "DEPT_EMP.RPT");
    const auto rows = detailLines(dump);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[5], "Admin, Al | 1006 | ");
    EXPECT_EQ(rows[6], "Gone, Gus | 1007 | ");
    EXPECT_NE(dump.indexOf("groupheader: (no department) | Name | Id | Phone\n"), -1) << dump.toStdString();
    // One department chosen: no such group.
    ASSERT_TRUE(window.control<tp::window::ComboBox>("CBDEPT")->selectValue(QString("2   ")));
    EXPECT_EQ(dumpOf(window, "DEPT_EMP.RPT").indexOf("(no department)"), -1);
}

TEST_F(PrintedReportsTest, ClosingTheWindowWhileItReadsCancelsTheJobAndClosesAtOnce) {
    longHistory("1001");
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    // The window deletes itself on close. The QPointer shows whether that has happened.
    QPointer<REPORT_HISTORYLOG> window = new REPORT_HISTORYLOG(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->BUTTON_PRINT();
    ASSERT_TRUE(window->jobRunning());
    ASSERT_TRUE(tp::test::waitUntil([&] { return progressOf(*window) != nullptr; }));
    EXPECT_FALSE(commandsEnabled(*window));
    // Closing during the print is accepted at once. It hides the window and stops the job before
    // close returns, so there is no waiting for the reading to finish.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->jobRunning());
    // The report can still be read here, because the window's deletion is only posted until the
    // sendPostedEvents call below.
    EXPECT_FALSE(window->OREPORT->IsRunning());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    // The cancelled print leaves no PDF and shows no message box.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PrintedReportsTest, ACancelledPrintLeavesTheWindowOpen) {
    longHistory("1002");
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    REPORT_HISTORYLOG window(nullptr);
    ASSERT_TRUE(readsItsChoices(window));
    window.show();
    window.BUTTON_PRINT();
    ASSERT_TRUE(window.jobRunning());
    // Cancel is called on the report itself, not through the box. The job stops at once, and the
    // window stays open with its commands back, unlike a print that finishes.
    window.OREPORT->Cancel();
    EXPECT_FALSE(window.jobRunning());
    EXPECT_TRUE(window.OREPORT->WasCancelled());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(commandsEnabled(window));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PrintedReportsTest, QuittingWhileAReportReadsOrPrintsEndsTheApplication) {
    longHistory("1001");
    // The quit as the program's exit path asks for it: closing every window first, or ending
    // the event loops at once; during the reading, the laying out, and the printing.
    struct Case {
        // The mode is the argument given to PRINT.
        const char* mode;
        const char* stage; // in the progress box's text
        bool closingWindows;
    } cases[] = {{"DISPLAY", "rows read", true},
                 {"DISPLAY", "laying out", false},
                 {"PRINT", "rows read", false},
                 {"PRINT", "Page ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.stage);
        // Each case has its own output folder, so the emptiness check sees only that case's files.
        QTemporaryDir folderOut;
        const QString pdf = folderOut.filePath("never.pdf");
        tp::report::ScriptedPrintDialogs dialogs(pdf);
        REPORT_HISTORYLOG window(nullptr);
        ASSERT_TRUE(readsItsChoices(window));
        window.show();
        // The job starts from inside the loop that execBounded runs, so quitting that loop
        // interrupts a job in progress.
        QTimer::singleShot(0, &window, [&] { window.PRINT(c.mode); });
        bool quitAsked = false;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QProgressDialog* box = progressOf(window);
            // The quit is asked once, at the first progress label that shows the case's stage.
            if (quitAsked || !box || !box->labelText().contains(c.stage)) return;
            quitAsked = true;
            if (c.closingWindows)
                QCoreApplication::quit();
            else
                QCoreApplication::exit(0);
        });
        look.start();
        // Both quit() and exit(0) must end the loop with code 0.
        EXPECT_EQ(tp::test::execBounded(), 0);
        look.stop();
        EXPECT_TRUE(quitAsked);
        EXPECT_FALSE(window.OREPORT->IsRunning());
        EXPECT_EQ(window.OREPORT->PreviewWindow(), nullptr);
        EXPECT_EQ(progressOf(window), nullptr);
        // No file, not even the one the pages went to.
        EXPECT_EQ(QDir(folderOut.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
        EXPECT_EQ(boxes.count(), 0u);
    }
}

// Two windows on the same 3,000 rows keep separate jobs, progress boxes and reports. Cancelling
// one stops only that one, even while the other's preview is open.
TEST_F(PrintedReportsTest, TwoReportWindowsRunTheirJobsSideBySideAndEachCancelsAlone) {
    longHistory("1001");
    REPORT_HISTORYLOG first(nullptr), second(nullptr);
    first.show();
    second.show();
    first.BUTTON_DISPLAY();
    second.BUTTON_DISPLAY();
    ASSERT_TRUE(first.jobRunning());
    ASSERT_TRUE(second.jobRunning());
    // Each count goes on while the other job runs too.
    QStringList firstCounts, secondCounts;
    auto record = [&](RPTBASECLASS& w, QStringList& counts) {
        if (QProgressDialog* box = progressOf(w); box && !counts.contains(box->labelText()))
            counts << box->labelText();
    };
    // The wait gives up early if either job ends, and the ASSERTs below then catch it. Otherwise
    // it waits until both labels have changed at least three times, so the two jobs were reading
    // at the same time.
    ASSERT_TRUE(tp::test::waitUntil([&] {
        if (!first.jobRunning() || !second.jobRunning()) return true;
        record(first, firstCounts);
        record(second, secondCounts);
        return firstCounts.size() >= 3 && secondCounts.size() >= 3;
    }));
    ASSERT_TRUE(first.jobRunning());
    ASSERT_TRUE(second.jobRunning());
    EXPECT_GE(firstCounts.size(), 3);
    EXPECT_GE(secondCounts.size(), 3);

    // Cancel in the first window's box ends the first job only; the second goes on.
    QProgressDialog* box = progressOf(first);
    ASSERT_NE(box, nullptr);
    // The button is picked by its text, so only the Cancel button of the first window's box is
    // clicked.
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == "Cancel") b->click();
    EXPECT_FALSE(first.jobRunning());
    EXPECT_TRUE(first.OREPORT->WasCancelled());
    EXPECT_TRUE(commandsEnabled(first));
    EXPECT_TRUE(second.jobRunning());
    // The second job goes on to its preview after the first is cancelled.
    QWidget* preview = previewOf(second);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(first.OREPORT->PreviewWindow(), nullptr);
    // The first window starts again while the second one's preview is open, and cancels again.
    first.BUTTON_DISPLAY();
    ASSERT_TRUE(first.jobRunning());
    // The restarted job is cancelled directly through its report. The second window's open preview
    // is untouched.
    first.OREPORT->Cancel();
    EXPECT_FALSE(first.jobRunning());
    EXPECT_TRUE(preview->isVisible());
    preview->close();
    // Closing the preview ends the second job normally, not as a cancelled one.
    EXPECT_FALSE(second.jobRunning());
    EXPECT_FALSE(second.OREPORT->WasCancelled());
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
