// The printed-report windows: jobs through the report engine (print dialog, preview,
// progress box, closing after a print), and what each report hands the engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProgressDialog>
#include <QPointer>
#include <QTemporaryDir>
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
#include "tests/support/dialogrunner.h"
#include "tests/support/guiapp.h"
#include "tests/support/scriptedboxes.h"

using namespace tp::reports;
using tp::Date;
using tp::report::RpReport;
using tp::test::Row;

namespace {

Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

std::vector<std::string> detailLines(const QString& dump) {
    std::vector<std::string> out;
    for (const QString& l : dump.split('\n'))
        if (l.startsWith("detail: ")) out.push_back(l.mid(8).toStdString());
    return out;
}

// The progress boxes shown while printing: caption and text.
class ProgressWatch : public QObject {
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    std::vector<std::pair<QString, QString>> shown;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* p = qobject_cast<QProgressDialog*>(o))
                shown.emplace_back(p->windowTitle(), p->labelText());
        return false;
    }
};

bool pdfHasTitle(const QString& path, const QString& title) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray pdf = f.readAll();
    QByteArray utf16;
    for (QChar ch : title) {
        utf16.append(char(ch.unicode() >> 8));
        utf16.append(char(ch.unicode() & 0xff));
    }
    return pdf.startsWith("%PDF") && (pdf.contains(utf16) || pdf.contains(title.toUtf8()));
}

class PrintedReportsTest : public tp::test::GuiTest {
public:
    void SetUp() override {
        tp::report::setLayoutFolder(QString(TP_SOURCE_DIR) + "/resources/reports");
        tp::setClockOverride([] { return tp::DateTime{ymd(2026, 12, 14), 10, 0, 0}; });
        folder.use();
        savedOptions = tp::programOptions();
        savedSession = tp::loginSession();
        tp::programOptions().DataPath = folder.path() + "/";
        tp::programOptions().CompanyName = "Smith & Co";
        tp::loginSession().SecurityLevel = "1";
        tp::loginSession().CurrentNameId = "1001";
        auto dept = [](const char* id, const char* name) {
            return Row{{"DEPT_ID", id}, {"DEPT_NAME", name}};
        };
        folder.addRows("DEPTSERVER", {dept("1", "Sales"), dept("10", "Service"), dept("2", "Men's Wear"),
                                      dept("3", "Say \"Cheese\""), dept("4", "Sales")});
        auto emp = [](const char* id, const char* name, const char* dept) {
            return Row{{"NAME_ID", id}, {"NAME", name}, {"DEPT", dept}, {"PASSWORD", std::string("PW") + id}};
        };
        folder.addRows("EMPSERVER", {emp("1001", "Adams, Ann", "1"), emp("1002", "Baker, Bob", "10"),
                                     emp("1003", "Carter, Cy", "2"), emp("1004", "Dunn, Di", "3"),
                                     emp("1005", "Evans, Ed", "4")});
        folder.addRow("STATCODE", {{"S_ID", "' "}, {"S_DESC", "Quoted code"}, {"S_TYPE", "2"}});
        auto hist = [](const char* id, Date d, const char* time, const char* status) {
            return Row{{"NAME_ID", id}, {"TRX_DATE", d}, {"TRX_TIME", time}, {"STATUS", status}};
        };
        folder.addRows("HISTORY", {hist("1001", ymd(2026, 11, 30), "17:00", "B "),
                                   hist("1001", ymd(2026, 12, 1), "08:30", "A "),
                                   hist("1001", ymd(2026, 12, 2), "12:00", "B "),
                                   hist("1002", ymd(2026, 12, 3), "09:00", "' "),
                                   hist("1003", ymd(2026, 12, 15), "09:00", "B ")});
        tp::POPULATESTATUSCODES();
    }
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
            rows.push_back({{"NAME_ID", std::string(id)}, {"TRX_DATE", ymd(2026, 12, 1 + i % 10)},
                            {"TRX_TIME", "10:00"}, {"STATUS", "B "}});
        folder.addRows("HISTORY", rows);
        tp::report::setSliceMilliseconds(0);
    }

    // What the window hands the engine, as the engine prints it.
    static QString dumpOf(RPTBASECLASS& window, const char* layout) {
        RpReport report(nullptr, layout);
        window.PREPRINT(report);
        return report.TextDump(window.REPORTNAME);
    }

    bool commandsEnabled(RPTBASECLASS& w) {
        bool on = w.reportMenu()->isEntryEnabled(tp::cmd::Print) &&
                  w.reportMenu()->isEntryEnabled(tp::cmd::PrintPreview);
        for (QAction* a : w.reportMenu()->toolbar()->actions())
            on = on && a->isEnabled();
        return on;
    }

    tp::test::DataFolder folder;
    tp::test::ScriptedMessageBoxes boxes;
    QTemporaryDir out;
    tp::ProgramOptions savedOptions;
    tp::LoginSession savedSession;
};

TEST_F(PrintedReportsTest, PreviewThenPrintRunsTwoJobsAndClosesAfterThePrintOnly) {
    const QString pdf = out.filePath("job.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    ProgressWatch watch;
    REPORT_EMPLIST window(nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Employee List Report");

    QString previewCaption;
    bool enabledDuringJob = true;
    tp::test::DialogRunner preview;
    preview.then([&](QDialog& d) {
        previewCaption = d.windowTitle();
        enabledDuringJob = commandsEnabled(window);
        d.reject();
    });
    ASSERT_TRUE(preview.run([&] { window.command(tp::cmd::PrintPreview); })) << preview.error().toStdString();
    EXPECT_EQ(previewCaption, "Employee List Report");
    EXPECT_FALSE(enabledDuringJob);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(commandsEnabled(window));
    RpReport* first = window.OREPORT.get();
    EXPECT_FALSE(first->IsValid()); // closed at the end of the job
    EXPECT_EQ(dialogs.count(), 0);

    window.command(tp::cmd::Print);
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_NE(window.OREPORT.get(), nullptr);
    EXPECT_FALSE(window.isVisible());
    // The preview's reading; the print's reading and its pages.
    ASSERT_EQ(watch.shown.size(), 3u);
    EXPECT_EQ(watch.shown[0].first, "Employee List Report");
    EXPECT_TRUE(watch.shown[0].second.startsWith("Printing in progress..."));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(watch.shown[i].first, "Employee List Report");
        EXPECT_TRUE(watch.shown[i].second.startsWith("Printing in Progress...")) << watch.shown[i].second.toStdString();
    }
    EXPECT_TRUE(pdfHasTitle(pdf, "Employee List Report"));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PrintedReportsTest, PreviewAndProgressCaptionsAreTheWindowsAndTheJobIsTheReportsName) {
    const QString pdf = out.filePath("preview.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    ProgressWatch watch;
    REPORT_DEPTEMPLIST window(nullptr);
    window.show();
    QString caption;
    tp::test::DialogRunner preview;
    preview.then([&](QDialog& d) {
        caption = d.windowTitle();
        d.findChild<QAction*>("PREVIEW_PRINT")->trigger(); // print from the preview
        d.reject();
    });
    ASSERT_TRUE(preview.run([&] { window.BUTTON_DISPLAY(); })) << preview.error().toStdString();
    EXPECT_EQ(caption, "Employee List by Department");
    // The reading before the preview, and the printing from it.
    ASSERT_EQ(watch.shown.size(), 2u);
    for (const auto& [boxCaption, text] : watch.shown) {
        EXPECT_EQ(boxCaption, "Employee List by Department");
        EXPECT_TRUE(text.startsWith("Printing in progress...")) << text.toStdString();
    }
    EXPECT_TRUE(pdfHasTitle(pdf, "Employee List by Department Report"));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(PrintedReportsTest, CancelledPrintDialogLeavesTheWindowOpenAndIdle) {
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    dialogs.setDefaultAnswer(false);
    REPORT_HISTORYLOG window(nullptr);
    window.show();
    window.BUTTON_PRINT();
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(commandsEnabled(window));
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PrintedReportsTest, MissingLayoutShowsTheEngineErrorAndNoPreview) {
    tp::report::setLayoutFolder(out.path()); // no layouts there
    tp::report::ScriptedPrintDialogs dialogs(out.filePath("x.pdf"));
    REPORT_EMPLIST window(nullptr);
    window.show();
    tp::test::DialogRunner preview;
    QString seen;
    preview.then([&](QDialog& d) {
        seen = d.metaObject()->className() + QString(" ") + d.windowTitle();
        d.reject();
    });
    EXPECT_FALSE(preview.run([&] { window.BUTTON_DISPLAY(); }, 500))
        << seen.toStdString(); // no modal window came up
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().kind, tp::window::MessageKind::Error);
    EXPECT_NE(boxes.last().text.indexOf("EMPLIST.RPT"), -1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(commandsEnabled(window));
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(dialogs.count(), 0);
}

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

TEST_F(PrintedReportsTest, HistoryDefaultsAndChoices) {
    REPORT_HISTORYLOG window(nullptr);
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

TEST_F(PrintedReportsTest, OnTheFirstOfTheMonthTheDefaultRangeIsThatDay) {
    tp::setClockOverride([] { return tp::DateTime{ymd(2026, 12, 1), 9, 0, 0}; });
    REPORT_HISTORYLOG window(nullptr);
    EXPECT_EQ(window.control<tp::window::DatePicker>("DDATE1")->value(), ymd(2026, 12, 1));
    EXPECT_EQ(window.control<tp::window::DatePicker>("DDATE2")->value(), ymd(2026, 12, 1));
    EXPECT_EQ(detailLines(dumpOf(window, "HISTORY.RPT")),
              (std::vector<std::string>{"12/01/26 | 08:30 | In |  |  |  | "}));
}

TEST_F(PrintedReportsTest, BelowTheSuperUserOnlyTheUsersOwnRows) {
    tp::loginSession().SecurityLevel = "2";
    tp::loginSession().CurrentNameId = "1002";
    REPORT_HISTORYLOG window(nullptr);
    EXPECT_FALSE(window.control("CBDEPT")->isEnabled());
    auto* employees = window.control<tp::window::ComboBox>("CBEMPLOYEE");
    ASSERT_EQ(employees->count(), 1);
    EXPECT_EQ(employees->currentText().trimmed(), "Baker, Bob");
    EXPECT_EQ(detailLines(dumpOf(window, "HISTORY.RPT")),
              (std::vector<std::string>{"12/03/26 | 09:00 | Quoted code |  |  |  | "}));

    // No row of the user's id: an empty list, and still only the user's rows (none).
    tp::loginSession().CurrentNameId = "1999";
    REPORT_HISTORYLOG stranger(nullptr);
    EXPECT_EQ(stranger.control<tp::window::ComboBox>("CBEMPLOYEE")->count(), 0);
    EXPECT_TRUE(detailLines(dumpOf(stranger, "HISTORY.RPT")).empty());
}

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

TEST_F(PrintedReportsTest, HistoryLogNamesItsChoicesAndPrintsRowsOfUnknownEmployees) {
    folder.addRows("HISTORY", {{{"NAME_ID", "1999"}, {"TRX_DATE", ymd(2026, 12, 4)}, {"TRX_TIME", "10:00"},
                                {"STATUS", "B "}, {"CHANGED_BY", "1001"}}});
    REPORT_HISTORYLOG window(nullptr);
    QString dump = dumpOf(window, "HISTORY.RPT");
    EXPECT_NE(dump.indexOf("| Department: <All Departments>    Status: <All Status Codes>    Employee: <All Employees> |"),
              -1)
        << dump.toStdString();
    // After the named employees, under its id; "By" names who made the change.
    const auto rows = detailLines(dump);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back(), "12/04/26 | 10:00 | Out |  |  |  | Adams, Ann");
    EXPECT_NE(dump.indexOf("\ngroupheader: UNKNOWN USER | 1999 | \n"), -1) << dump.toStdString();

    ASSERT_TRUE(window.control<tp::window::ComboBox>("CBSTATUSCODES")->selectValue(QString("B ")));
    ASSERT_TRUE(window.control<tp::window::ComboBox>("CBEMPLOYEE")->selectValue(QString("1001")));
    dump = dumpOf(window, "HISTORY.RPT");
    EXPECT_NE(dump.indexOf("Status: Out    Employee: Adams, Ann |"), -1) << dump.toStdString();
    EXPECT_EQ(detailLines(dump), (std::vector<std::string>{"12/02/26 | 12:00 | Out |  |  |  | "}));

    // Below the super user the header names the user, whom the report is limited to.
    tp::loginSession().SecurityLevel = "3";
    tp::loginSession().CurrentNameId = "1002";
    REPORT_HISTORYLOG own(nullptr);
    EXPECT_NE(dumpOf(own, "HISTORY.RPT").indexOf("Employee: Baker, Bob |"), -1);
}

TEST_F(PrintedReportsTest, TheListByDepartmentEndsWithTheEmployeesOfNoDepartment) {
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

TEST_F(PrintedReportsTest, ClosingTheWindowWhileItReadsCancelsTheJobAndThenCloses) {
    longHistory("1001");
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    QPointer<REPORT_HISTORYLOG> window = new REPORT_HISTORYLOG(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    bool enabledDuringJob = true, stillThere = false, closeTried = false;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (closeTried || !window || !window->jobRunning()) return;
        enabledDuringJob = commandsEnabled(*window);
        closeTried = true;
        window->close();
        // The window waits for the job to let go of it.
        stillThere = window && window->isVisible();
    });
    timer.start();
    window->BUTTON_PRINT();
    timer.stop();
    EXPECT_TRUE(closeTried);
    EXPECT_FALSE(enabledDuringJob);
    EXPECT_TRUE(stillThere);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(boxes.count(), 0u);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(PrintedReportsTest, ACancelledPrintLeavesTheWindowOpen) {
    longHistory("1002");
    const QString pdf = out.filePath("never.pdf");
    tp::report::ScriptedPrintDialogs dialogs(pdf);
    REPORT_HISTORYLOG window(nullptr);
    window.show();
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window.jobRunning() && window.OREPORT) window.OREPORT->Cancel();
    });
    timer.start();
    window.BUTTON_PRINT();
    timer.stop();
    EXPECT_TRUE(window.OREPORT->WasCancelled());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(commandsEnabled(window));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
