#include "reports/htmlreports.h"

#include <QCheckBox>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/conventions.h"
#include "data/departmentmembers.h"
#include "data/employeeranges.h"
#include "data/employeestatus.h"
#include "data/keyedrow.h"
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

// A step of a run that reads no rows (the opening of a table, the end of a block of the page),
// done in a step of its own.
ListSource stepOf(std::function<void()> work) {
    ListSource source;
    source.use = [work = std::move(work)]() -> table::DBSERVER* {
        work();
        return nullptr;
    };
    return source;
}

// A table that the steps of a run read: opened in a step of its own (on a slow server an
// opening is the longest step), in `order` when one is given, and closed when the run's steps go.
template <class Server> class RunTable {
public:
    ListSource opening(std::string order = {}) const {
        return stepOf([server = server_, order = std::move(order)] {
            *server = std::make_unique<Server>();
            if (!order.empty()) (*server)->SETORDER(order);
        });
    }
    // The table, for a step that reads it; null (nothing to read) when `wanted` says no.
    std::function<table::DBSERVER*()> use(std::function<bool()> wanted = {}) const {
        return [server = server_, wanted = std::move(wanted)]() -> table::DBSERVER* {
            return !wanted || wanted() ? server->get() : nullptr;
        };
    }
    Server& operator*() const { return **server_; }

private:
    std::shared_ptr<std::unique_ptr<Server>> server_ = std::make_shared<std::unique_ptr<Server>>();
};

// The rows whose entries in `order` lie under `key`: `row` is called standing on each (it checks
// that the row is what it wants).
ListSource rangeOf(std::function<table::DBSERVER*()> use, std::string order, std::string key,
                   std::function<void(table::DBSERVER&)> row) {
    ListSource source;
    source.use = std::move(use);
    source.order = std::move(order);
    source.range = [key = std::move(key)](table::DBSERVER&) { return table::KeyRange(Value(key)); };
    source.row = std::move(row);
    return source;
}

// How a report writes the row of the employee the table stands on.
using EmployeeRow = std::function<void(HtmlPage&, const data::EMPSERVER&)>;

// The employee rows of one block of a page: each written as it is read, and put in the
// program's collation of the names once all are in (the tags order the names' bytes). The
// readings that feed a block hand each employee once (data::EmployeesListed).
class SortedRows {
public:
    // Writes the row `emp` stands on.
    void add(const data::EMPSERVER& emp, const EmployeeRow& write) {
        HtmlPage row;
        write(row, emp);
        rows_.push_back({collationKey(toUtf8(trimRight(emp.NAME()), table::codePageOf(emp))), row.text()});
    }
    bool empty() const { return rows_.empty(); }
    void writeTo(HtmlPage& page) {
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, text] : rows_)
            page.write(text);
    }

private:
    std::vector<std::pair<std::string, std::string>> rows_;
};

// Reads the employees of `ranges` into `rows`, when `wanted` says the block is on the page.
void readEmployees(std::vector<ListSource>& sources, const RunTable<data::EMPSERVER>& emp,
                   const data::EmployeeRanges& ranges, const std::shared_ptr<SortedRows>& rows,
                   const std::function<bool()>& wanted, const EmployeeRow& write) {
    for (ListSource& source :
         employeesIn(ranges, emp.use(wanted), [rows, write](data::EMPSERVER& e) { rows->add(e, write); }))
        sources.push_back(std::move(source));
}

// The row of the status reports by employee and by department.
void writeStatusRow(HtmlPage& page, const data::EMPSERVER& emp, Trim nameTrim, bool lines) {
    const CodePage cp = table::codePageOf(emp);
    page.dataRow(escapeTableText(emp.NAME(), cp, nameTrim), statusCells(emp, cp));
    if (lines) page.separatorRow(4);
}

} // namespace

// ---- shared --------------------------------------------------------------------------------

HtmlReportDialog::HtmlReportDialog(QWidget* owner, const window::DialogResource& resource,
                                   const QString& listName, const QString& nameCaption,
                                   const QString& nameColumn, const QString& keyColumn)
    : DataDialog(owner, resource), list_(control<window::ListView>(listName)), nameColumn_(nameColumn),
      keyColumn_(keyColumn), reader_(std::make_unique<ListReader>()),
      runner_(std::make_unique<ListReader>()) {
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

bool HtmlReportDialog::running() const {
    return runner_->reading();
}

void HtmlReportDialog::showRunning(bool on) {
    control(QStringLiteral("BUTTON_PRINT"))->setEnabled(!on);
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void HtmlReportDialog::readChoices(std::vector<ListSource> sources, std::function<void()> whole) {
    // A report of part of the list would look like one of all of it.
    control(QStringLiteral("BUTTON_PRINT"))->setEnabled(false);
    choices_.clear();
    reader_->read(std::move(sources), [this, whole = std::move(whole)] {
        // A list a refused read cut short is not offered: all ticked, it would run as the report
        // of everyone. The box has said why; the dialog opened again reads it again.
        if (reader_->failed()) {
            choices_.clear();
            return;
        }
        for (const Choice& c : byName(std::move(choices_)))
            addItem(c.name, c.key);
        choices_.clear();
        if (whole) whole();
        control(QStringLiteral("BUTTON_PRINT"))->setEnabled(true);
    });
}

void HtmlReportDialog::closing() {
    reader_->stop();
    if (running()) {
        runner_->stop();
        showRunning(false);
    }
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
    // Two items may carry one key (another program gave a second employee an id): the key is
    // read once, so that no row under it goes on the page twice.
    for (int r = 0; r < list_->rowCount(); ++r)
        if (const std::string key = list_->text(r, keyColumn_).toStdString();
            list_->isChecked(r) && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    return keys;
}

void HtmlReportDialog::BUTTON_PRINT() {
    // A press while the list fills or a run reads does nothing.
    if (filling() || running() || refuseWhatIsNotADate(this)) return;
    auto page = std::make_shared<HtmlPage>();
    std::vector<ListSource> sources = pageSources(page);
    // Nothing to read: the report has said why (a user who cannot be told apart), and no page goes out.
    if (sources.empty()) return;
    showRunning(true);
    runner_->read(std::move(sources), [this, page] {
        showRunning(false);
        // The failure has been shown; a page missing what could not be read is not written.
        if (runner_->failed()) return;
        publishReport(owner() ? owner() : this, fileName(), *page);
    });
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

std::vector<ListSource> RPTSTATUSBYEMPLOYEE::pageSources(const std::shared_ptr<HtmlPage>& page) {
    RunTable<data::EMPSERVER> emp;
    const bool lines = CBLINE();
    std::vector<ListSource> sources;
    sources.push_back(emp.opening());
    page->REPORTHEADER(reportTitle("Employee Status Report"), "By Employee");
    page->COLUMNHEADER(statusColumns());
    for (const std::string& id : tickedKeys()) {
        auto found = std::make_shared<bool>(false);
        ListSource one = rangeOf(emp.use(), "NAME_ID", id, [page, id, lines, found](table::DBSERVER& t) {
            const auto& e = static_cast<const data::EMPSERVER&>(t);
            if (e.NAME_ID() != id) return;
            *found = true;
            // This report keeps the name as stored, trailing blanks included.
            writeStatusRow(*page, e, Trim::None, lines);
        });
        one.enough = [found] { return *found; };
        sources.push_back(std::move(one));
    }
    sources.push_back(stepOf([page] { page->pageEnd(HtmlPage::Body::OneTable); }));
    return sources;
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
            // A department that could not be read is not one that does not exist: the reading
            // fails there rather than list its employees as without one.
            const table::KeyedRow found = data::findKeyedRow(dept_, "DEPT", "DEPT_ID", id);
            if (found == table::KeyedRow::Unreadable) listNotWhole(dept_.table());
            checked_ = id;
            exists_ = found == table::KeyedRow::Found;
        }
        return !exists_;
    }

private:
    data::DEPTSERVER& dept_;
    std::optional<std::string> checked_;
    bool exists_ = false;
};

// The end of a block of the page, once its rows are read: nothing when it was not begun.
ListSource endBlock(const std::shared_ptr<HtmlPage>& page, std::shared_ptr<SortedRows> rows,
                    std::function<bool()> begun, std::string whenEmpty = {}) {
    return stepOf([page, rows = std::move(rows), begun = std::move(begun), whenEmpty = std::move(whenEmpty)] {
        if (!begun()) return;
        if (rows->empty())
            page->write(whenEmpty);
        else
            rows->writeTo(*page);
        page->line("</table></center><p>");
    });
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
        data::EmployeesListed listed;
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
        auto& emp = static_cast<data::EMPSERVER&>(table);
        if (search->listed.take(emp) && (*search->without)(emp)) search->any = true;
    };
    employees.enough = [search] { return search->any; };
    employees.done = [search] {
        search->without.reset();
        (void)search->dept->CLOSE(); // only read
        search->dept.reset();
    };
    std::vector<ListSource> sources;
    sources.push_back(std::move(departments));
    sources.push_back(std::move(employees));
    readChoices(std::move(sources), [this, search] {
        if (search->any) addItem(QStringLiteral("(no department)"), NoDepartmentKey);
    });
}

std::vector<ListSource> RPTSTATUSBYGROUP::pageSources(const std::shared_ptr<HtmlPage>& page) {
    RunTable<data::EMPSERVER> emp;
    RunTable<data::DEPTSERVER> dept;
    const bool lines = CBLINE();
    const EmployeeRow write = [lines](HtmlPage& p, const data::EMPSERVER& e) {
        writeStatusRow(p, e, Trim::Right, lines);
    };
    std::vector<ListSource> sources;
    sources.push_back(emp.opening());
    sources.push_back(dept.opening());
    page->REPORTHEADER(reportTitle("Employee Status Report"), "By Department");
    for (const std::string& key : tickedKeys()) {
        auto rows = std::make_shared<SortedRows>();
        if (key == NoDepartmentKey) {
            // A block only when someone is without a department now; its names in the program's
            // collation, as every department's. Read in the employee table's department order,
            // which keeps one department's employees together (each id looked up once).
            auto without = std::make_shared<std::optional<WithoutDepartment>>();
            ListSource all;
            all.use = [use = emp.use(), dept, without] {
                without->emplace(*dept);
                return use();
            };
            all.order = "DEPT";
            auto listed = std::make_shared<data::EmployeesListed>();
            all.row = [without, rows, write, listed](table::DBSERVER& t) {
                auto& e = static_cast<data::EMPSERVER&>(t);
                if (listed->take(e) && (**without)(e)) rows->add(e, write);
            };
            all.done = [page, rows] {
                if (rows->empty()) return;
                page->line("<center><DIV class='reportheader2'>(no department)</div></center>");
                page->COLUMNHEADER(statusColumns());
            };
            sources.push_back(std::move(all));
            sources.push_back(endBlock(page, rows, [rows] { return !rows->empty(); }));
            continue;
        }
        const std::string id = trim(key);
        if (id.empty()) continue;
        auto begun = std::make_shared<bool>(false);
        ListSource heading = rangeOf(dept.use(), "DEPT", id, [page, id, begun](table::DBSERVER& t) {
            const auto& d = static_cast<const data::DEPTSERVER&>(t);
            // Ids are left-aligned text: the range of "1" holds "10", which is not "1".
            if (trimRight(d.DEPT_ID()) != id) return;
            *begun = true;
            page->line("<center><DIV class='reportheader2'>" +
                       escapeTableText(d.DEPT_NAME(), table::codePageOf(d), Trim::None) + "</div></center>");
            page->COLUMNHEADER(statusColumns());
        });
        heading.enough = [begun] { return *begun; };
        sources.push_back(std::move(heading));
        auto wanted = [begun] { return *begun; };
        readEmployees(sources, emp, data::departmentRanges(id), rows, wanted, write);
        sources.push_back(endBlock(page, rows, wanted));
    }
    sources.push_back(stepOf([page] { page->pageEnd(HtmlPage::Body::Blocks); }));
    return sources;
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

std::vector<ListSource> RPTSTATUSBYSTATUSCODE::pageSources(const std::shared_ptr<HtmlPage>& page) {
    static const std::vector<HtmlColumn> columns = {
        {"Employee Name", 200}, {"Expected Return", 200}, {"Remarks", 250}};
    RunTable<data::EMPSERVER> emp;
    RunTable<data::STATCODE> codes;
    const bool lines = CBLINE();
    std::vector<ListSource> sources;
    sources.push_back(emp.opening());
    sources.push_back(codes.opening());
    page->REPORTHEADER(reportTitle("Employee Status Report"), "By Status Description");
    for (std::string id : tickedKeys()) {
        id.resize(2, ' ');
        const bool in = id == "A ";
        auto begun = std::make_shared<bool>(false);
        auto heading = [page, begun](const std::string& text) {
            *begun = true;
            page->line("<center><DIV class='reportheader2'>" + text + "</div></center>");
            page->COLUMNHEADER(columns);
        };
        if (in || id == "B ") {
            sources.push_back(stepOf([heading, in] { heading(in ? "In" : "Out"); }));
        } else {
            ListSource code = rangeOf(codes.use(), "S_ID", id, [heading, id](table::DBSERVER& t) {
                const auto& c = static_cast<const data::STATCODE&>(t);
                if (c.S_ID() == id) heading(escapeTableText(c.S_DESC(), table::codePageOf(c), Trim::Right));
            });
            code.enough = [begun] { return *begun; };
            sources.push_back(std::move(code));
        }
        auto rows = std::make_shared<SortedRows>();
        auto wanted = [begun] { return *begun; };
        // In lists the new employees too, whose status is still blank.
        readEmployees(sources, emp, data::statusRanges(id), rows, wanted,
                      [in, lines](HtmlPage& p, const data::EMPSERVER& e) {
                          const CodePage cp = table::codePageOf(e);
                          p.dataRow(escapeTableText(e.NAME(), cp, Trim::Right),
                                    {in ? "&nbsp;" : expectedReturnText(e.RETURNTIME(), e.RETURNDATE()),
                                     escapeTableText(e.COMMENTS(), cp, Trim::Right)});
                          if (lines) p.separatorRow(3);
                      });
        sources.push_back(endBlock(page, rows, wanted,
                                   "<tr valign='top' CLASS='reporttext'><td colspan=2><i>No Employees found "
                                   "for this status code</i></td></tr>"));
    }
    sources.push_back(stepOf([page] { page->pageEnd(HtmlPage::Body::Blocks); }));
    return sources;
}

// ---- future calendar -----------------------------------------------------------------------

RPTFUTURECALENDARBYEMPLOYEE::RPTFUTURECALENDARBYEMPLOYEE(QWidget* owner)
    : HtmlReportDialog(owner, resources::RptFutureCalendarByEmployeeDialog(), QStringLiteral("LVEMPLOYEES"),
                       QStringLiteral("Employees"), QStringLiteral("NAME"), QStringLiteral("NAME_ID")) {
    std::vector<ListSource> sources;
    // Below the super user only the user's own row, as it is now: checked once, at the first row
    // (whoever holds the id they logged in with is not the user).
    auto me = std::make_shared<std::optional<SignedInUser>>();
    sources.push_back(employeeChoices(list(), choices(), [me](data::EMPSERVER& emp) {
        if (isSuperUser()) return true;
        if (!*me) *me = checkSignedInUser(&emp);
        // A user whose row could not be read is not one who has none: the list is not whole.
        if ((*me)->row == OwnRow::Refused) throw ListNotWhole(emp.table().path(), (*me)->refusal);
        return (*me)->recno > 0 && emp.RECNO() == (*me)->recno;
    }));
    readChoices(std::move(sources));
    control<window::DatePicker>(QStringLiteral("MSTARTDATE"))->setValue(today());
    control<window::DatePicker>(QStringLiteral("MENDDATE"))->setValue(today());
}

std::vector<ListSource> RPTFUTURECALENDARBYEMPLOYEE::pageSources(const std::shared_ptr<HtmlPage>& page) {
    static const std::vector<HtmlColumn> columns = {{"Employee Name", 200},
                                                    {"Start Date", 200},
                                                    {"Status", 200},
                                                    {"Expected Return", 150},
                                                    {"Remarks", 150}};
    std::vector<std::string> keys = tickedKeys();
    if (!isSuperUser() && !keys.empty()) {
        // Below the super user the user's own calendar as their row is now, whoever holds the id
        // the list was read under; a user who cannot be told apart has been told so, and gets no page.
        const SignedInUser me = signedInUser(this);
        if (!me) return {};
        keys = {data::employeeIdKey(me.nameId)};
    }
    RunTable<data::CALENDAR> calendar;
    RunTable<data::EMPSERVER> emp;
    const Date first = control<window::DatePicker>(QStringLiteral("MSTARTDATE"))->value();
    const Date last = control<window::DatePicker>(QStringLiteral("MENDDATE"))->value();
    const bool amPm = programOptions().TimeFormat == "AMPM";
    const bool lines = CBLINE();
    std::vector<ListSource> sources;
    sources.push_back(calendar.opening());
    sources.push_back(emp.opening("NAME_ID"));
    page->REPORTHEADER(reportTitle("Future Calendar Report"), "By Employee");
    page->COLUMNHEADER(columns);
    for (const std::string& id : keys) {
        sources.push_back(rangeOf(calendar.use(), "NAME_ID", id, [=](table::DBSERVER& t) {
            const auto& cal = static_cast<const data::CALENDAR&>(t);
            const Date start = cal.START_DATE();
            if (cal.NAME_ID() != id || start < first || start > last) return;
            data::EMPSERVER& e = *emp;
            const table::KeyedRow found = data::findEmployeeId(e, id);
            if (found == table::KeyedRow::Unreadable) listNotWhole(e.table());
            const std::string name = found == table::KeyedRow::Found
                                         ? escapeTableText(e.NAME(), table::codePageOf(e), Trim::Both)
                                         : std::string("UNKNOWN USER");
            const std::string startTime = cal.START_TIME();
            std::string timeText;
            if (!trim(startTime).empty())
                timeText = amPm ? CONVERTTIMETOAMPM(trimRight(startTime)) : trim(startTime);
            const StatusCell status = statusCell(cal.STATUS_());
            page->dataRow(name,
                          {DTOC(start) + " " + escapeHtml(timeText), status.text,
                           status.in ? "&nbsp;" : expectedReturnText(cal.RETURNTIME(), cal.RETURNDATE()),
                           escapeTableText(cal.COMMENTS(), table::codePageOf(cal), Trim::Right)});
            if (lines) page->separatorRow(5);
        }));
    }
    sources.push_back(stepOf([page] { page->pageEnd(HtmlPage::Body::OneTable); }));
    return sources;
}

} // namespace tp::reports
