#pragma once
// The employee list and the employee list by department: report windows whose layouts
// "EMPLIST.RPT" and "DEPT_EMP.RPT" the report engine prints.
#include "platform/runtime/codepage.h"
#include "reports/reportwindow.h"

namespace tp::reports {

class RPT_EMPLIST_ : public RPTBASECLASS {
    Q_OBJECT
public:
    explicit RPT_EMPLIST_(QWidget* owner);
};

class REPORT_EMPLIST : public RPT_EMPLIST_ {
    Q_OBJECT
public:
    explicit REPORT_EMPLIST(QWidget* owner);
    void PRINT(const QString& mode) override;
    void PREPRINT(tp::report::RpReport& report) override;
};

class RPT_DEPTEMPLIST_ : public RPTBASECLASS {
    Q_OBJECT
public:
    explicit RPT_DEPTEMPLIST_(QWidget* owner);
};

class REPORT_DEPTEMPLIST : public RPT_DEPTEMPLIST_ {
    Q_OBJECT
public:
    explicit REPORT_DEPTEMPLIST(QWidget* owner);
    void PRINT(const QString& mode) override;
    void PREPRINT(tp::report::RpReport& report) override;
    // Fills the department choice: "<All Departments>", then every department by name.
    void POSTINIT();

private:
    CodePage deptCp_ = CodePage::CP437; // of the department table's text, which the choice holds
};

} // namespace tp::reports
