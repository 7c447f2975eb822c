#include "reports/historylog.h"

#include <QCloseEvent>

#include "data/conventions.h"
#include "data/tables.h"
#include "frame/listreader.h"
#include "frame/session.h"
#include "frame/statuscodes.h"
#include "platform/report/literal.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "reports/windows.h"
#include "resources/dialogs/reportforms.h"

namespace tp::reports {

using tp::report::textLiteral;
using tp::window::ComboBox;
using tp::window::DatePicker;

RPT_HISTORYLOG_::RPT_HISTORYLOG_(QWidget* owner) : RPTBASECLASS(owner, tp::resources::RptHistoryLogForm()) {
    QWidget* label = control("FIXEDTEXT7");
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
}

REPORT_HISTORYLOG::REPORT_HISTORYLOG(QWidget* owner) : RPT_HISTORYLOG_(owner) {
    REPORTNAME = QStringLiteral("History Log");
    POSTINIT();
}

REPORT_HISTORYLOG::~REPORT_HISTORYLOG() = default;

void REPORT_HISTORYLOG::POSTINIT() {
    const tp::Date today = tp::today();
    control<DatePicker>("DDATE1")->setValue(today - (today.day() - 1));
    control<DatePicker>("DDATE2")->setValue(today);

    const bool superUser = isSuperUser();
    ownRowsOnly_ = !superUser;

    // Every choice holds its table's text as stored, trailing blanks and all. The first entry
    // of each is chosen from the start, so that a report run before the lists are whole runs
    // for all of them (or, below the super user, for the user's own rows).
    auto* employees = control<ComboBox>("CBEMPLOYEE");
    if (superUser) {
        employees->addEntry(QStringLiteral("<All Employees>"), QString(" "));
        employees->selectValue(QString(" "));
    }
    auto* depts = control<ComboBox>("CBDEPT");
    depts->addEntry(QStringLiteral("<All Departments>"), QString(" "));
    depts->selectValue(QString(" "));
    // Levels that sort after the super user's choose no department.
    if (tp::data::securityLevel(loginSession().SecurityLevel) > '1') depts->setEnabled(false);

    auto* codes = control<ComboBox>("CBSTATUSCODES");
    codes->addEntry(QStringLiteral("<All Status Codes>"), QString(" "));
    const CodePage statusCp = StatusCodeTableCodePage();
    for (const StatusCodeRow& row : StatusCodeTable())
        codes->addEntry(tp::window::screenText(row.S_DESC, statusCp, Trim::None),
                        tp::window::screenText(row.S_ID, statusCp, Trim::None));
    codes->selectValue(QString(" "));

    tp::ListSource people;
    if (ownRowsOnly_) {
        // The user as their row is now, the only one offered: whoever holds the id they logged
        // in with is not.
        auto table = std::make_shared<std::unique_ptr<tp::data::EMPSERVER>>();
        people = tp::signedInUserNow(
            this,
            [this, table] {
                if (!*table) {
                    *table = std::make_unique<tp::data::EMPSERVER>();
                    empCp_ = tp::table::codePageOf(**table);
                }
                return table->get();
            },
            [this](const tp::SignedInUser& me) { takeUser(me); });
    } else {
        people = tp::employeesByName(employees, [this, employees](tp::data::EMPSERVER& emp) {
            empCp_ = tp::table::codePageOf(emp);
            employees->addEntry(tp::window::screenText(emp.NAME(), empCp_, Trim::None),
                                tp::window::screenText(emp.NAME_ID(), empCp_, Trim::None));
        });
    }
    tp::ListSource departments;
    departments.open = [this] {
        auto table = std::make_unique<tp::data::DEPTSERVER>();
        deptCp_ = tp::table::codePageOf(*table);
        return table;
    };
    departments.order = "DEPT_NAME";
    departments.list = depts;
    departments.row = [this, depts](tp::table::DBSERVER& table) {
        auto& dept = static_cast<tp::data::DEPTSERVER&>(table);
        depts->addEntry(tp::window::screenText(dept.DEPT_NAME(), deptCp_, Trim::None),
                        tp::window::screenText(dept.DEPT_ID(), deptCp_, Trim::None));
    };
    choices_ = std::make_unique<tp::ListReader>();
    std::vector<tp::ListSource> sources;
    sources.push_back(std::move(people));
    sources.push_back(std::move(departments));
    choices_->read(std::move(sources));
}

bool REPORT_HISTORYLOG::choicesRead() const {
    return choices_ && !choices_->reading();
}

void REPORT_HISTORYLOG::closeEvent(QCloseEvent* event) {
    RPTBASECLASS::closeEvent(event);
    if (event->isAccepted() && choices_) choices_->stop();
}

void REPORT_HISTORYLOG::takeUser(const tp::SignedInUser& me) {
    ownId_ = me ? tp::data::employeeIdKey(me.nameId) : std::string();
    auto* employees = control<ComboBox>("CBEMPLOYEE");
    employees->clear();
    // A user whose row is gone keeps their id, but has no entry to show.
    if (me.recno <= 0) return;
    const QString id = tp::window::screenText(ownId_, empCp_, Trim::None);
    employees->addEntry(tp::window::screenText(me.name, empCp_, Trim::None), id);
    employees->selectValue(id);
}

void REPORT_HISTORYLOG::PRINT(const QString& mode) {
    // Below the super user the report is the user's own as their row is now: never the rows of
    // whoever holds the id they logged in with.
    if (ownRowsOnly_ && !jobRunning()) {
        const tp::SignedInUser me = tp::signedInUser(this);
        takeUser(me);
        if (!me) return;
    }
    REPORTFILENAME = QString::fromLatin1(HistoryLogLayout);
    RPTBASECLASS::PRINT(mode);
}

std::string REPORT_HISTORYLOG::filterExpression() const {
    const std::string from = control<DatePicker>("DDATE1")->value().dtos();
    const std::string to = control<DatePicker>("DDATE2")->value().dtos();
    // Every compared value goes in as a literal that reads back exactly, whatever quotes a
    // status id or an id holds.
    std::string filter = "dtos(history.trx_date) >= " + textLiteral(from) +
                         " .and. dtos(history.trx_date) <= " + textLiteral(to);
    auto chosen = [&](const char* box, CodePage cp) {
        QVariant v = control<ComboBox>(box)->value();
        return v.isValid() ? tp::window::tableText(v.toString(), cp, Trim::None) : std::string();
    };
    if (std::string dept = chosen("CBDEPT", deptCp_); !tp::trim(dept).empty())
        filter += " .and. emp.dept = " + textLiteral(dept);
    if (std::string status = chosen("CBSTATUSCODES", StatusCodeTableCodePage()); !tp::trim(status).empty())
        filter += " .and. history.status = " + textLiteral(status);
    // Below the super user the condition is the user's own id even when the list holds no
    // entry for it; an empty id must not turn into a literal that every id begins with.
    std::string who = ownRowsOnly_ ? tp::data::employeeIdKey(ownId_) : chosen("CBEMPLOYEE", empCp_);
    if (ownRowsOnly_ || !tp::trim(who).empty()) filter += " .and. emp.name_id = " + textLiteral(who);
    return filter;
}

QString REPORT_HISTORYLOG::employeeChoice() const {
    auto* box = control<ComboBox>("CBEMPLOYEE");
    // Below the super user the report is the user's own, even when the list has no entry.
    if (ownRowsOnly_ && box->currentText().trimmed().isEmpty())
        return tp::window::screenText(ownId_, empCp_, Trim::None);
    return box->currentText().trimmed();
}

void REPORT_HISTORYLOG::PREPRINT(tp::report::RpReport& report) {
    RPTBASECLASS::PREPRINT(report);
    report.SetTableAttributes("EMP", "DBFCDX", dataFile("EMP.DBF"), dataFile("EMP.CDX"), "NAME");
    report.SetTableAttributes("HISTORY", "DBFCDX", dataFile("HISTORY.DBF"), dataFile("HISTORY.CDX"),
                              "NAME_ID");
    report.SetTableAttributes("STATCODE", "DBFCDX", dataFile("STATCODE.DBF"), dataFile("STATCODE.CDX"),
                              "S_ID");
    report.SetTableAttributes("DEPT", "DBFCDX", dataFile("DEPT.DBF"), dataFile("DEPT.CDX"), "DEPT");
    report.SetVariableValue(QStringLiteral("Date1"), control<DatePicker>("DDATE1")->value());
    report.SetVariableValue(QStringLiteral("Date2"), control<DatePicker>("DDATE2")->value());
    // The page header says what the report was run for.
    report.SetVariableValue(QStringLiteral("cDept"), control<ComboBox>("CBDEPT")->currentText());
    report.SetVariableValue(QStringLiteral("cStatus"), control<ComboBox>("CBSTATUSCODES")->currentText());
    report.SetVariableValue(QStringLiteral("cEmployee"), employeeChoice());
    report.SetFilterExpression(filterExpression());
}

} // namespace tp::reports
