#include "reports/employeelists.h"

#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "platform/report/literal.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "reports/windows.h"
#include "resources/dialogs/reportforms.h"

namespace tp::reports {

using tp::report::textLiteral;

RPT_EMPLIST_::RPT_EMPLIST_(QWidget* owner) : RPTBASECLASS(owner, tp::resources::RptEmpListForm()) {
    setStatusBarShown(false);
}

REPORT_EMPLIST::REPORT_EMPLIST(QWidget* owner) : RPT_EMPLIST_(owner) {
    REPORTNAME = QStringLiteral("Employee List Report");
}

void REPORT_EMPLIST::PRINT(const QString& mode) {
    REPORTFILENAME = QString::fromLatin1(EmployeeListLayout);
    RPTBASECLASS::PRINT(mode);
}

void REPORT_EMPLIST::PREPRINT(tp::report::RpReport& report) {
    RPTBASECLASS::PREPRINT(report);
    report.SetTableAttributes("EMP", "DBFCDX", dataFile("EMP.DBF"), dataFile("EMP.CDX"), "NAME");
    report.SetTableAttributes("DEPT", "DBFCDX", dataFile("DEPT.DBF"), dataFile("DEPT.CDX"), "DEPT");
}

RPT_DEPTEMPLIST_::RPT_DEPTEMPLIST_(QWidget* owner)
    : RPTBASECLASS(owner, tp::resources::RptDeptEmpListForm()) {}

REPORT_DEPTEMPLIST::REPORT_DEPTEMPLIST(QWidget* owner) : RPT_DEPTEMPLIST_(owner) {
    REPORTNAME = QStringLiteral("Employee List by Department Report");
    POSTINIT();
}

void REPORT_DEPTEMPLIST::POSTINIT() {
    auto* box = control<tp::window::ComboBox>("CBDEPT");
    box->addEntry(QStringLiteral("<All Departments>"), QString(" "));
    tp::data::DEPTSERVER dept;
    deptCp_ = tp::table::codePageOf(dept);
    dept.SETORDER("DEPT_NAME");
    const tp::table::RangeWalked walked = tp::table::forEachRow(dept, [&] {
        // The name and the id as stored, trailing blanks and all.
        box->addEntry(tp::window::screenText(dept.DEPT_NAME(), deptCp_, Trim::None),
                      tp::window::screenText(dept.DEPT_ID(), deptCp_, Trim::None));
        return true;
    });
    const std::string path = dept.table().path();
    (void)dept.CLOSE(); // only read
    box->selectValue(QString(" "));
    if (!walked.whole) tp::ERROR(this, tp::listNotWholeText(path, walked.failure));
}

void REPORT_DEPTEMPLIST::PRINT(const QString& mode) {
    REPORTFILENAME = QString::fromLatin1(DepartmentListLayout);
    RPTBASECLASS::PRINT(mode);
}

void REPORT_DEPTEMPLIST::PREPRINT(tp::report::RpReport& report) {
    RPTBASECLASS::PREPRINT(report);
    report.SetTableAttributes("DEPT", "DBFCDX", dataFile("DEPT.DBF"), dataFile("DEPT.CDX"), "DEPT_NAME");
    report.SetTableAttributes("EMP", "DBFCDX", dataFile("EMP.DBF"), dataFile("EMP.CDX"), "DEPT");
    auto* box = control<tp::window::ComboBox>("CBDEPT");
    const std::string id = tp::window::tableText(box->value().toString(), deptCp_, Trim::None);
    if (tp::trim(id).empty()) return; // every department
    const std::string name = tp::window::tableText(box->currentText(), deptCp_, Trim::None);
    // The seek lands on the first department of that name; the while keeps to the rows of
    // that name and the filter to the chosen id, so that two departments sharing a name
    // each print only their own employees. Names and ids may hold quotes: every value goes
    // in as a literal that reads back exactly.
    report.SetSeekExpression(textLiteral(name));
    report.SetWhileExpression("dept.dept_name = " + textLiteral(name));
    report.SetFilterExpression("dept.dept_id = " + textLiteral(id));
}

} // namespace tp::reports
