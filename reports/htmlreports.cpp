#include "reports/htmlreports.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "data/departmentmembers.h"
#include "data/employeestatus.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/options.h"
#include "frame/session.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/htmlreports.h"

namespace tp::reports {

using tp::table::Value;

namespace {

const std::vector<HtmlColumn>& statusColumns() {
    static const std::vector<HtmlColumn> columns = {
        {"Employee Name", 200}, {"Status", 200}, {"Expected Return", 150}, {"Remarks", 150}};
    return columns;
}

// The Status, Expected Return and Remarks cells of an employee row.
std::vector<std::string> statusCells(const data::EMPSERVER& emp, CodePage cp) {
    const StatusCell status = statusCell(emp.STATUS_());
    return {status.text, status.in ? "&nbsp;" : expectedReturnText(emp.RETURNTIME(), emp.RETURNDATE()),
            escapeTableText(emp.COMMENTS(), cp, Trim::Right)};
}

using Choice = HtmlReportDialog::Choice;

// The choices in the program's collation of their names (the indexes order the names' bytes).
std::vector<Choice> byName(std::vector<Choice> choices) {
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < choices.size(); ++i)
        keys.emplace_back(collationKey(choices[i].name.toStdString()), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Choice> sorted;
    for (const auto& [key, i] : keys)
        sorted.push_back(std::move(choices[i]));
    return sorted;
}

// The employees `wanted` accepts, by name, as choices.
ListSource employeeChoices(window::ListView& list, std::vector<Choice>& choices,
                           std::function<bool(data::EMPSERVER&)> wanted) {
    return employeesByName(&list, [&choices, wanted = std::move(wanted)](data::EMPSERVER& emp) {
        if (wanted(emp))
            choices.push_back(
                {window::screenText(emp.NAME(), table::codePageOf(emp), Trim::Both), emp.NAME_ID()});
    });
}

// Keeps the dialog busy for one run: "Run Report" disabled and the busy pointer.
class BusyRun {
public:
    explicit BusyRun(QWidget* dialog) : button_(dialog->findChild<QPushButton*>("BUTTON_PRINT")) {
        if (button_) button_->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyRun() {
        QApplication::restoreOverrideCursor();
        if (button_) button_->setEnabled(true);
    }
    BusyRun(const BusyRun&) = delete;
    BusyRun& operator=(const BusyRun&) = delete;

private:
    QPushButton* button_;
};

} // namespace

// ---- shared --------------------------------------------------------------------------------

HtmlReportDialog::HtmlReportDialog(QWidget* owner, const window::DialogResource& resource,
                                   const QString& listName, const QString& nameCaption,
                                   const QString& nameColumn, const QString& keyColumn)
    : DataDialog(owner, resource), list_(control<window::ListView>(listName)), nameColumn_(nameColumn),
      keyColumn_(keyColumn), reader_(std::make_unique<ListReader>()) {
    list_->setCheckBoxes(true);
    list_->setMultiSelect(false);
    list_->addColumn(nameColumn, nameCaption, 19);
    list_->addColumn(keyColumn, QString(), 0);
    CBLINE(true);
}

HtmlReportDialog::~HtmlReportDialog() = default;

bool HtmlReportDialog::filling() const {
    return reader_->reading();
}

void HtmlReportDialog::readChoices(std::vector<ListSource> sources, std::function<void()> whole) {
    // A report of part of the list would look like one of all of it.
    control(QStringLiteral("BUTTON_PRINT"))->setEnabled(false);
    choices_.clear();
    reader_->read(std::move(sources), [this, whole = std::move(whole)] {
        for (const Choice& c : byName(std::move(choices_)))
            addItem(c.name, c.key);
        choices_.clear();
        if (whole) whole();
        control(QStringLiteral("BUTTON_PRINT"))->setEnabled(true);
    });
}

void HtmlReportDialog::closing() {
    reader_->stop();
    DataDialog::closing();
}

bool HtmlReportDialog::CBLINE() const {
    return control<QCheckBox>(QStringLiteral("CBLINE"))->isChecked();
}

void HtmlReportDialog::CBLINE(bool ticked) {
    control<QCheckBox>(QStringLiteral("CBLINE"))->setChecked(ticked);
}

void HtmlReportDialog::addItem(const QString& name, const std::string& key) {
    const int row = list_->addRow({{nameColumn_, name}, {keyColumn_, QString::fromStdString(key)}});
    list_->setChecked(row, true);
}

std::vector<std::string> HtmlReportDialog::tickedKeys() const {
    std::vector<std::string> keys;
    for (int r = 0; r < list_->rowCount(); ++r)
        if (list_->isChecked(r)) keys.push_back(list_->text(r, keyColumn_).toStdString());
    return keys;
}

void HtmlReportDialog::BUTTON_PRINT() {
    if (filling() || refuseWhatIsNotADate(this)) return;
    BusyRun busy(this);
    HtmlPage page;
    writePage(page);
    publishReport(owner() ? owner() : this, fileName(), page);
}

void HtmlReportDialog::BUTTON_CANCEL() {
    endDialog(0);
}

void HtmlReportDialog::BUTTON_SELECTALL() {
    for (int r = 0; r < list_->rowCount(); ++r)
        list_->setChecked(r, true);
}

void HtmlReportDialog::BUTTON_DESELECTALL() {
    for (int r = 0; r < list_->rowCount(); ++r)
        list_->setChecked(r, false);
}

// ---- status by employee --------------------------------------------------------------------

RPTSTATUSBYEMPLOYEE::RPTSTATUSBYEMPLOYEE(QWidget* owner)
    : HtmlReportDialog(owner, resources::RptStatusByEmployeeDialog(), QStringLiteral("LVEMPLOYEES"),
                       QStringLiteral("Employees"), QStringLiteral("NAME"), QStringLiteral("NAME_ID")) {
    std::vector<ListSource> sources;
    sources.push_back(employeeChoices(list(), choices(), [](data::EMPSERVER&) { return true; }));
    readChoices(std::move(sources));
}

void RPTSTATUSBYEMPLOYEE::writePage(HtmlPage& page) {
    data::EMPSERVER emp;
    const CodePage cp = table::codePageOf(emp);
    page.REPORTHEADER(reportTitle("Employee Status Report"), "By Employee");
    page.COLUMNHEADER(statusColumns());
    emp.SETORDER(std::string("NAME_ID"));
    for (const std::string& id : tickedKeys()) {
        if (!emp.SEEK(Value(id)) || emp.NAME_ID() != id) continue;
        // This report keeps the name as stored, trailing blanks included.
        page.dataRow(escapeTableText(emp.NAME(), cp, Trim::None), statusCells(emp, cp));
        if (CBLINE()) page.separatorRow(4);
    }
    page.pageEnd(HtmlPage::Body::OneTable);
}

// ---- status by department ------------------------------------------------------------------

namespace {

// The key of the list's last item, the employees without a department: no department has a
// blank id.
const std::string NoDepartmentKey;

// Whether an employee's department is blank or no longer exists. Asked on the employees in the
// employee table's department order, which keeps one department's employees together, it looks
// each id up once.
class WithoutDepartment {
public:
    explicit WithoutDepartment(data::DEPTSERVER& dept) : dept_(dept) { dept_.SETORDER(std::string("DEPT")); }
    bool operator()(data::EMPSERVER& emp) {
        const std::string id = trimRight(emp.DEPT());
        if (id != checked_) {
            checked_ = id;
            exists_ = !id.empty() && dept_.SEEK(Value(id)) && trimRight(dept_.DEPT_ID()) == id;
        }
        return !exists_;
    }

private:
    data::DEPTSERVER& dept_;
    std::optional<std::string> checked_;
    bool exists_ = false;
};

// Calls `each` on every employee whose department is blank or no longer exists, in the
// employee table's department order (as the printed list by department prints them last);
// stops early when `each` returns false. The employee table must be in order DEPT.
void forEachWithoutDepartment(data::EMPSERVER& emp, data::DEPTSERVER& dept,
                              const std::function<bool()>& each) {
    WithoutDepartment without(dept);
    for (emp.GOTOP(); !emp.EOF_(); emp.SKIP(1))
        if (without(emp) && !each()) return;
}

} // namespace

RPTSTATUSBYGROUP::RPTSTATUSBYGROUP(QWidget* owner)
    : HtmlReportDialog(owner, resources::RptStatusByGroupDialog(), QStringLiteral("LVGROUPS"),
                       QStringLiteral("Departments"), QStringLiteral("DEPT_NAME"),
                       QStringLiteral("DEPT_ID")) {
    // Employees without a department are listed last, as the printed list by department does:
    // the employees are read up to the first of them, each department looked up in the table
    // the choices came from.
    struct Search {
        std::unique_ptr<data::DEPTSERVER> dept;
        std::optional<WithoutDepartment> without;
        bool any = false;
    };
    auto search = std::make_shared<Search>();
    ListSource departments;
    departments.use = [search] {
        search->dept = std::make_unique<data::DEPTSERVER>();
        return search->dept.get();
    };
    departments.order = "DEPT_NAME";
    departments.list = &list();
    departments.row = [this](table::DBSERVER& table) {
        auto& dept = static_cast<data::DEPTSERVER&>(table);
        choices().push_back(
            {window::screenText(dept.DEPT_NAME(), table::codePageOf(dept), Trim::Both), dept.DEPT_ID()});
    };
    ListSource employees;
    employees.open = [search] {
        search->without.emplace(*search->dept);
        return std::make_unique<data::EMPSERVER>();
    };
    employees.order = "DEPT";
    employees.list = &list();
    employees.row = [search](table::DBSERVER& table) {
        if ((*search->without)(static_cast<data::EMPSERVER&>(table))) search->any = true;
    };
    employees.enough = [search] { return search->any; };
    employees.done = [search] {
        search->without.reset();
        search->dept->CLOSE();
        search->dept.reset();
    };
    std::vector<ListSource> sources;
    sources.push_back(std::move(departments));
    sources.push_back(std::move(employees));
    readChoices(std::move(sources), [this, search] {
        if (search->any) addItem(QStringLiteral("(no department)"), NoDepartmentKey);
    });
}

void RPTSTATUSBYGROUP::writePage(HtmlPage& page) {
    data::EMPSERVER emp;
    data::DEPTSERVER dept;
    const CodePage empCp = table::codePageOf(emp);
    const CodePage deptCp = table::codePageOf(dept);
    page.REPORTHEADER(reportTitle("Employee Status Report"), "By Department");
    emp.SETORDER(std::string("DEPT"));
    dept.SETORDER(std::string("DEPT"));
    auto row = [&] {
        page.dataRow(escapeTableText(emp.NAME(), empCp, Trim::Right), statusCells(emp, empCp));
        if (CBLINE()) page.separatorRow(4);
    };
    for (const std::string& key : tickedKeys()) {
        if (key == NoDepartmentKey) {
            // A block only when someone is without a department now; its names in the program's
            // collation, as every department's.
            std::vector<std::pair<std::string, long>> rows;
            forEachWithoutDepartment(emp, dept, [&] {
                rows.emplace_back(collationKey(toUtf8(trimRight(emp.NAME()), empCp)), emp.RECNO());
                return true;
            });
            std::stable_sort(rows.begin(), rows.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            bool started = false;
            for (const auto& [name, recno] : rows) {
                // Another workstation may have changed the row since it was listed.
                if (!emp.GOTO(recno) || emp.EOF_() || emp.DELETED()) continue;
                if (!started) {
                    page.line("<center><DIV class='reportheader2'>(no department)</div></center>");
                    page.COLUMNHEADER(statusColumns());
                    started = true;
                }
                row();
            }
            if (started) page.line("</table></center><p>");
            continue;
        }
        const std::string id = trim(key);
        // Ids are left-aligned text: the seek of "1" may land on "10", which is not "1".
        if (id.empty() || !dept.SEEK(Value(id)) || trimRight(dept.DEPT_ID()) != id) continue;
        page.line("<center><DIV class='reportheader2'>" +
                  escapeTableText(dept.DEPT_NAME(), deptCp, Trim::None) + "</div></center>");
        page.COLUMNHEADER(statusColumns());
        data::forEachEmployeeInDepartment(emp, id, row);
        page.line("</table></center><p>");
    }
    page.pageEnd(HtmlPage::Body::Blocks);
}

// ---- status by status code -----------------------------------------------------------------

RPTSTATUSBYSTATUSCODE::RPTSTATUSBYSTATUSCODE(QWidget* owner)
    : HtmlReportDialog(owner, resources::RptStatusByStatusCodeDialog(), QStringLiteral("LVSTATUSCODES"),
                       QStringLiteral("Status Description"), QStringLiteral("S_DESC"),
                       QStringLiteral("S_ID")) {
    addItem(QStringLiteral("In"), "A ");
    addItem(QStringLiteral("Out"), "B ");
    ListSource codes;
    codes.open = [] { return std::make_unique<data::STATCODE>(); };
    codes.order = "S_DESC";
    codes.list = &list();
    codes.row = [this](table::DBSERVER& table) {
        auto& code = static_cast<data::STATCODE&>(table);
        choices().push_back(
            {window::screenText(code.S_DESC(), table::codePageOf(code), Trim::Right), code.S_ID()});
    };
    std::vector<ListSource> sources;
    sources.push_back(std::move(codes));
    readChoices(std::move(sources));
}

void RPTSTATUSBYSTATUSCODE::writePage(HtmlPage& page) {
    static const std::vector<HtmlColumn> columns = {
        {"Employee Name", 200}, {"Expected Return", 200}, {"Remarks", 250}};
    data::EMPSERVER emp;
    data::STATCODE codes;
    const CodePage empCp = table::codePageOf(emp);
    const CodePage codeCp = table::codePageOf(codes);
    page.REPORTHEADER(reportTitle("Employee Status Report"), "By Status Description");
    emp.SETORDER(std::string("STATUS"));
    codes.SETORDER(std::string("S_ID"));
    for (std::string id : tickedKeys()) {
        id.resize(2, ' ');
        const bool in = id == "A ";
        const bool builtIn = in || id == "B ";
        const bool found = codes.SEEK(Value(id)) && codes.S_ID() == id;
        if (!found && !builtIn) continue;
        const std::string heading = in           ? "In"
                                    : id == "B " ? "Out"
                                                 : escapeTableText(codes.S_DESC(), codeCp, Trim::Right);
        page.line("<center><DIV class='reportheader2'>" + heading + "</div></center>");
        page.COLUMNHEADER(columns);
        // In lists the new employees too, whose status is still blank.
        const size_t listed = data::forEachEmployeeWithStatus(emp, id, [&] {
            page.dataRow(escapeTableText(emp.NAME(), empCp, Trim::Right),
                         {in ? "&nbsp;" : expectedReturnText(emp.RETURNTIME(), emp.RETURNDATE()),
                          escapeTableText(emp.COMMENTS(), empCp, Trim::Right)});
            if (CBLINE()) page.separatorRow(3);
        });
        if (listed == 0)
            page.write("<tr valign='top' CLASS='reporttext'><td colspan=2><i>No Employees found for this "
                       "status code</i></td></tr>");
        page.line("</table></center><p>");
    }
    page.pageEnd(HtmlPage::Body::Blocks);
}

// ---- future calendar -----------------------------------------------------------------------

RPTFUTURECALENDARBYEMPLOYEE::RPTFUTURECALENDARBYEMPLOYEE(QWidget* owner)
    : HtmlReportDialog(owner, resources::RptFutureCalendarByEmployeeDialog(), QStringLiteral("LVEMPLOYEES"),
                       QStringLiteral("Employees"), QStringLiteral("NAME"), QStringLiteral("NAME_ID")) {
    std::vector<ListSource> sources;
    sources.push_back(employeeChoices(list(), choices(), [](data::EMPSERVER& emp) {
        return isSuperUser() || emp.NAME_ID() == loginSession().CurrentNameId;
    }));
    readChoices(std::move(sources));
    control<window::DatePicker>(QStringLiteral("MSTARTDATE"))->setValue(today());
    control<window::DatePicker>(QStringLiteral("MENDDATE"))->setValue(today());
}

void RPTFUTURECALENDARBYEMPLOYEE::writePage(HtmlPage& page) {
    static const std::vector<HtmlColumn> columns = {{"Employee Name", 200},
                                                    {"Start Date", 200},
                                                    {"Status", 200},
                                                    {"Expected Return", 150},
                                                    {"Remarks", 150}};
    data::CALENDAR calendar;
    data::EMPSERVER emp;
    const CodePage calCp = table::codePageOf(calendar);
    const CodePage empCp = table::codePageOf(emp);
    const Date first = control<window::DatePicker>(QStringLiteral("MSTARTDATE"))->value();
    const Date last = control<window::DatePicker>(QStringLiteral("MENDDATE"))->value();
    const bool amPm = programOptions().TimeFormat == "AMPM";
    page.REPORTHEADER(reportTitle("Future Calendar Report"), "By Employee");
    page.COLUMNHEADER(columns);
    calendar.SETORDER(std::string("NAME_ID"));
    emp.SETORDER(std::string("NAME_ID"));
    for (const std::string& id : tickedKeys()) {
        auto inRange = [&] {
            return calendar.NAME_ID() == id && calendar.START_DATE() >= first &&
                   calendar.START_DATE() <= last;
        };
        table::forEachRowUnderKey(calendar, Value(id), inRange, [&] {
            const Date start = calendar.START_DATE();
            const std::string name =
                table::seekRowUnderKey(emp, Value(id), [&] { return emp.NAME_ID() == id; })
                    ? escapeTableText(emp.NAME(), empCp, Trim::Both)
                    : std::string("UNKNOWN USER");
            const std::string startTime = calendar.START_TIME();
            std::string timeText;
            if (!trim(startTime).empty())
                timeText = amPm ? CONVERTTIMETOAMPM(trimRight(startTime)) : trim(startTime);
            const StatusCell status = statusCell(calendar.STATUS_());
            page.dataRow(name, {DTOC(start) + " " + escapeHtml(timeText), status.text,
                                status.in ? "&nbsp;"
                                          : expectedReturnText(calendar.RETURNTIME(), calendar.RETURNDATE()),
                                escapeTableText(calendar.COMMENTS(), calCp, Trim::Right)});
            if (CBLINE()) page.separatorRow(5);
        });
    }
    page.pageEnd(HtmlPage::Body::OneTable);
}

} // namespace tp::reports
