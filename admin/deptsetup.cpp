#include "admin/deptsetup.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <vector>

#include "admin/setuphelpers.h"
#include "data/conventions.h"
#include "data/departmentmembers.h"
#include "data/ids.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/rebar.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/adminoptions.h"
#include "resources/icons/icons.h"

namespace tp::admin {

DEPTFORM_::DEPTFORM_(QWidget* owner) : window::DataDialog(owner, resources::DeptFormDialog()) {}

QString DEPTSETUP::selectToEditText() {
    return QStringLiteral("Please select a Department to edit.");
}
QString DEPTSETUP::selectToDeleteText() {
    return QStringLiteral("Please select a Department to delete.");
}
QString DEPTSETUP::employeesText() {
    return QStringLiteral("There are Employees with this Department.  Please change the department for those "
                          "employees before deleting this Department.");
}

QString DEPTSETUP::deletedElsewhereText() {
    return QStringLiteral("This department has been deleted at another workstation.");
}
QString DEPTSETUP::renamedBeforeDeleteText() {
    return QStringLiteral("This department has been renamed at another workstation since it was shown here.  "
                          "Nothing was deleted: the list now shows the stored names.");
}

DEPTSETUP::DEPTSETUP(QWidget* owner)
    : DEPTFORM_(owner), departmentList_(std::make_unique<ListReader>()),
      employeeList_(std::make_unique<ListReader>()) {
    setIcons(XPGROUP().icon(), XPGROUP().icon());
    refused_ = refuseBelowSuperUser(*this, owner);
    if (refused_) return;
    CREATEREBAR();
    // The program's collation of names (case ignored), whatever the desktop's locale; a name
    // read goes to its place at once, after those it sorts with.
    control<window::ListBox>(QStringLiteral("LBDEPT"))->setSortedByText(true);
    setHelpFile(admin::HelpFile);
    BUILDDEPTLISTBOX();
}

DEPTSETUP::~DEPTSETUP() = default;

void DEPTSETUP::CREATEREBAR() {
    rebar_ = admin::createSetupRebar(this, QStringLiteral("Department"), QStringLiteral("Department"));
    attachToolBar(rebar_);
}

bool DEPTSETUP::filling() const {
    return departmentList_->reading();
}

bool DEPTSETUP::wholeForStep() {
    return tp::wholeForStep(*departmentList_, [this] { BUILDDEPTLISTBOX(); });
}

bool DEPTSETUP::fillingEmployees() const {
    return employeeList_->reading();
}

data::EMPSERVER& DEPTSETUP::employees() {
    // Opened again at a later step while another program held it alone.
    return *data::openedTable(employees_);
}

void DEPTSETUP::BUILDDEPTLISTBOX() {
    auto* list = control<window::ListBox>(QStringLiteral("LBDEPT"));
    list->clear();
    BUILDEMPLISTBOX(); // none selected: no employees, the resource's caption
    ListSource source;
    source.use = [this] { return data::openedTable(departments_); };
    source.order = "DEPT_NAME";
    source.list = list;
    source.row = [list](table::DBSERVER& table) {
        auto& dept = static_cast<data::DEPTSERVER&>(table);
        if (trim(dept.DEPT_ID()).empty()) {
            // Another workstation may be adding this row right now: the lock reads it again,
            // and it goes only when it still has no id.
            if (dept.RLOCK()) {
                // Where the delete is refused the row stays, unlisted, and is tried again at
                // the next reading.
                if (trim(dept.DEPT_ID()).empty()) [[maybe_unused]]
                    const data::WriteFailure left = data::deleteOf(dept);
                (void)dept.UNLOCK(); // the delete committed itself, or nothing was changed
            }
            return;
        }
        list->addItem(window::screenText(dept.DEPT_NAME(), table::codePageOf(dept), Trim::Right),
                      QString::fromStdString(trim(dept.DEPT_ID())));
    };
    std::vector<ListSource> sources;
    sources.push_back(std::move(source));
    departmentList_->read(std::move(sources), [this] { departmentsRead(); });
    if (rebar_)
        for (unsigned id : {CmdAdd, CmdEdit, CmdDelete})
            if (filling()) rebar_->DISABLEITEM(id);
}

void DEPTSETUP::departmentsRead() {
    auto* list = control<window::ListBox>(QStringLiteral("LBDEPT"));
    // The first department selected, and its employees listed with it, unless the user has
    // chosen one while the list filled.
    if (!list->value().isValid() && list->count() > 0) {
        list->selectValue(list->valueAt(0));
        BUILDEMPLISTBOX();
    }
    // A list a refused read cut short (or whose table could not be opened) is read again before
    // any of them acts (wholeForStep): a department not listed could be added again.
    if (rebar_)
        for (unsigned id : {CmdAdd, CmdEdit, CmdDelete})
            rebar_->ENABLEITEM(id);
}

void DEPTSETUP::BUILDEMPLISTBOX() {
    auto* list = control<window::ListBox>(QStringLiteral("LBDEPT"));
    auto* names = control<window::ListBox>(QStringLiteral("LBEMPLOYEES"));
    employeeList_->stop();
    names->clear();
    // With no department left the caption is the resource's again.
    const QString caption = QStringLiteral("TXTEMPLOYEES");
    control<QLabel>(caption)->setText(list->value().isValid()
                                          ? QStringLiteral("Employees in ") + list->currentText()
                                          : controls().resource(caption)->text);
    if (!list->value().isValid()) return;
    // The list's value is the department's id as stored, trimmed.
    const data::EmployeeRanges department = data::departmentRanges(list->value().toString().toStdString());
    employeeList_->read(employeesIn(
        department, [this] { return static_cast<table::DBSERVER*>(&employees()); },
        [names](data::EMPSERVER& emp) {
            names->addItem(window::screenText(emp.NAME(), table::codePageOf(emp), Trim::Right));
        },
        names));
}

bool DEPTSETUP::menuCommand(const window::MenuCommand& command) {
    return admin::runSetupCommand(
        command.id, [this] { BUTTON_DEPT_ADD(); }, [this] { BUTTON_DEPT_EDIT(); },
        [this] { BUTTON_DEPT_DELETE(); });
}

void DEPTSETUP::listBoxSelect(QWidget* list) {
    if (list == control(QStringLiteral("LBDEPT"))) BUILDEMPLISTBOX();
}

void DEPTSETUP::BUTTON_DEPT_ADD() {
    if (!wholeForStep()) return;
    EDITDEPT dialog(this);
    dialog.server = departments_.get();
    if (departments_) window::useTableCodePage(&dialog, table::codePageOf(*departments_));
    dialog.adding = true;
    dialog.SHOW();
}

void DEPTSETUP::BUTTON_DEPT_EDIT() {
    if (!wholeForStep()) return;
    auto* list = control<window::ListBox>(QStringLiteral("LBDEPT"));
    if (!list->value().isValid()) {
        ERROR(this, selectToEditText());
        return;
    }
    {
        EDITDEPT dialog(this);
        dialog.server = departments_.get();
        const CodePage cp = departments_ ? table::codePageOf(*departments_) : CodePage::CP437;
        window::useTableCodePage(&dialog, cp);
        dialog.MDEPT(list->currentText());
        dialog.DEPTID = window::tableText(list->value().toString(), cp, Trim::None);
        // The name as stored now, and what a save compares with.
        dialog.readStored();
        dialog.SHOW();
    }
    BUILDDEPTLISTBOX();
}

// Whether an employee (not marked deleted) belongs to the department of tag key `key`; the
// table is read as it stands now. Unreadable, with the table's words in *unread, when a read was
// refused: then nobody can say the department is empty.
table::KeyedRow DEPTSETUP::employeeIn(const std::string& key, data::WriteFailure* unread) {
    data::EMPSERVER& emp = employees();
    // Every entry under the department is tried: one left for an employee who has moved away
    // must not hide one who is still in it.
    const table::KeyedRow found = data::findKeyedRow(emp, "DEPT", "DEPT", key);
    if (found == table::KeyedRow::Unreadable) *unread = data::writeFailureOf(emp);
    return found;
}

void DEPTSETUP::BUTTON_DEPT_DELETE() {
    if (!wholeForStep()) return;
    auto* list = control<window::ListBox>(QStringLiteral("LBDEPT"));
    if (!list->value().isValid() || !departments_) {
        ERROR(this, selectToDeleteText());
        return;
    }
    const std::string id =
        window::tableText(list->value().toString(), table::codePageOf(*departments_), Trim::None);
    const std::string key = data::deptIdKey(id);
    // Whether anyone is in it cannot be told without the employee table (another program held
    // it alone): nothing is deleted then.
    if (!openedOrTold(this, employees())) return;
    // A read that was refused deletes nothing, and says so.
    data::WriteFailure unread;
    const auto notDeletedUnread = [&] {
        tellNotSaved(this, QStringLiteral("The deletion of ") + list->currentText().trimmed(), unread);
    };
    // Asked first only to spare a useless question; the answer counts after the check below.
    switch (employeeIn(key, &unread)) {
    case table::KeyedRow::Found:
        ERROR(this, employeesText());
        return;
    case table::KeyedRow::Unreadable:
        notDeletedUnread();
        return;
    case table::KeyedRow::None:
        break;
    }
    data::DEPTSERVER& dept = *departments_;
    dept.SETORDER(std::string("DEPT"));
    const auto seekDepartment = [&] {
        const table::KeyedRow found = data::findKeyedRow(dept, "DEPT", "DEPT_ID", key);
        if (found == table::KeyedRow::Unreadable) unread = data::writeFailureOf(dept);
        return found;
    };
    const auto goneMeanwhile = [&] {
        const table::KeyedRow renamed = seekDepartment();
        if (renamed == table::KeyedRow::Unreadable) return notDeletedUnread();
        BUILDDEPTLISTBOX();
        ERROR(this, renamed == table::KeyedRow::Found ? renamedBeforeDeleteText() : deletedElsewhereText());
    };
    if (const table::KeyedRow found = seekDepartment(); found != table::KeyedRow::Found) {
        if (found == table::KeyedRow::Unreadable) return notDeletedUnread();
        goneMeanwhile();
        return;
    }
    // The question names the department as stored now (another workstation may have renamed it
    // since the list was built), and the row is deleted only while it still has that name.
    const std::string asked = dept.DEPT_NAME();
    if (!YESORNO(this, QStringLiteral("Delete Department"),
                 QStringLiteral("Ok to delete department: ") +
                     window::screenText(asked, table::codePageOf(dept), Trim::Right) + QStringLiteral("?")))
        return;
    if (const table::KeyedRow found = seekDepartment(); found != table::KeyedRow::Found) {
        if (found == table::KeyedRow::Unreadable) return notDeletedUnread();
        goneMeanwhile();
        return;
    }
    // Another workstation may have put an employee into it while the question was up. Checked
    // again with the department's row locked: an employee set-up locks that row too while it
    // puts someone into the department, so nobody can join between the check and the delete.
    bool employeesJoined = false;
    data::WriteFailure notDeleted;
    switch (data::deleteRowWithId(
        dept, dept.RECNO(), "DEPT_ID", id,
        [&] { return !employees_->isOpen() || employeeIn(key, &unread) != table::KeyedRow::None; },
        &employeesJoined, "DEPT_NAME", asked, &notDeleted)) {
    case data::RowLock::Refused:
        ERROR(this, admin::lockToUpdateText(data::lockRefusalOf(dept)));
        return;
    case data::RowLock::Gone:
        goneMeanwhile();
        return;
    case data::RowLock::Held:
        break;
    }
    if (unread) return notDeletedUnread();
    if (notDeleted) {
        tellNotSaved(this,
                     QStringLiteral("The deletion of ") +
                         window::screenText(asked, table::codePageOf(dept), Trim::Both),
                     notDeleted);
        return;
    }
    if (employeesJoined) {
        BUILDEMPLISTBOX(); // those who joined, on view under the box
        ERROR(this, employeesText());
        return;
    }
    BUILDDEPTLISTBOX();
}

void DEPTSETUP::closing() {
    employeeList_->stop();
    departmentList_->stop();
    // Each change of the window committed itself and was looked at where it was made.
    if (employees_) (void)employees_->CLOSE();
    if (departments_) (void)departments_->CLOSE();
}

// ---- the add and rename dialog ------------------------------------------------------------------

EDITDEPT_::EDITDEPT_(QWidget* owner) : window::DataDialog(owner, resources::EditDeptDialog()) {}

QString EDITDEPT::addFailedText() {
    return QStringLiteral("Unable to add Department.  Check to see if file is in use by someone else.");
}
QString EDITDEPT::notSavedWhat(const QString& name) {
    return QStringLiteral("The department ") + name;
}
QString EDITDEPT::noFreeIdText() {
    return QStringLiteral("No more department numbers are free.");
}

EDITDEPT::EDITDEPT(DEPTSETUP* owner) : EDITDEPT_(owner), setup_(owner) {
    setIcons(XPGROUP().icon(), XPGROUP().icon());
    // The keyboard starts in the name, where a user types as soon as the dialog is up: on the
    // Cancel button every letter would be lost (and a blank would cancel).
    control(QStringLiteral("MDEPT"))->setFocus();
}

QString EDITDEPT::MDEPT() const {
    return control<QLineEdit>(QStringLiteral("MDEPT"))->text();
}

void EDITDEPT::MDEPT(const QString& text) {
    auto* edit = control<QLineEdit>(QStringLiteral("MDEPT"));
    edit->setText(text);
    // Selected, so that a new name typed at once takes the old one's place.
    edit->selectAll();
}

QString EDITDEPT::renamedElsewhereText() {
    return QStringLiteral("This department has been renamed at another workstation since it was shown here.  "
                          "Nothing was saved: the name shown now is the stored one.");
}

data::FormValues EDITDEPT::formValues() const {
    const CodePage cp = server ? table::codePageOf(*server) : CodePage::CP437;
    return {{"DEPT_NAME", window::tableText(MDEPT(), cp, Trim::None)}};
}

bool EDITDEPT::readStored() {
    edited_.forget();
    if (adding || !server || !server->isOpen()) return false;
    data::DEPTSERVER& dept = *server;
    const std::string key = data::deptIdKey(DEPTID);
    if (!data::seekKeyedRow(dept, "DEPT", "DEPT_ID", key)) return false;
    MDEPT(window::screenText(dept.DEPT_NAME(), table::codePageOf(dept), Trim::Right));
    edited_.read(dept, formValues());
    return true;
}

void EDITDEPT::BUTTON_OK() {
    QString refusal;
    data::WriteFailure failure;
    bool changedElsewhere = false;
    bool deletedElsewhere = false;
    // Another program held the table alone when the set-up opened: opened again now, or the box
    // says why not and the dialog stays with the name typed.
    if (!server || !openedOrTold(this, *server)) return;
    {
        data::DEPTSERVER& dept = *server;
        dept.SETORDER(std::string("DEPT"));
        const std::string name = window::tableText(MDEPT(), table::codePageOf(dept), Trim::None);
        if (adding) {
            data::NewIdError why = data::NewIdError::None;
            const bool appended = [&] {
                IdLockWaitFeedback waiting;
                return !data::appendWithNewId(dept, data::IdRule::Department, "DEPT_ID", &why, &failure)
                            .empty();
            }();
            if (!appended) {
                if (!failure) refusal = why == data::NewIdError::NoFreeId ? noFreeIdText() : addFailedText();
            } else {
                dept.DEPT_NAME(name);
                failure = data::commitOf(dept);
                // The new row without its name goes again; where that is refused too it stays
                // nameless, and the next Add takes a new row.
                if (failure) [[maybe_unused]]
                    const data::WriteFailure left = data::deleteOf(dept);
            }
            (void)dept.UNLOCK(); // the commits above wrote the row or said why not
        } else {
            const std::string key = data::deptIdKey(DEPTID);
            deletedElsewhere = true;
            if (data::seekKeyedRow(dept, "DEPT", "DEPT_ID", key)) {
                deletedElsewhere = false;
                // A department deleted elsewhere between the seek and the lock stays as it is.
                switch (data::lockRowWithId(dept, dept.RECNO(), "DEPT_ID", DEPTID)) {
                case data::RowLock::Held: {
                    // A name another administrator gave it meanwhile is not put back.
                    const data::EditedRow::Changes changes = edited_.changes(dept, formValues());
                    changedElsewhere = changes.conflict;
                    if (!changedElsewhere && changes.has("DEPT_NAME")) {
                        dept.DEPT_NAME(name);
                        failure = data::commitOf(dept);
                        // The row shows what is on file again, not the name that did not land.
                        if (failure) dept.GOTO(dept.RECNO());
                    }
                    (void)dept.UNLOCK(); // the commit above wrote the row or said why not
                    break;
                }
                case data::RowLock::Refused:
                    refusal = admin::lockToUpdateText(data::lockRefusalOf(dept));
                    break;
                case data::RowLock::Gone:
                    deletedElsewhere = true;
                    break;
                }
            }
        }
    }
    if (changedElsewhere) {
        // The dialog stays, with the stored name, for the user to decide again.
        readStored();
        if (setup_) setup_->BUILDDEPTLISTBOX();
        ERROR(this, renamedElsewhereText());
        return;
    }
    if (failure) {
        // The dialog stays with the name typed, for another try.
        tellNotSaved(this, notSavedWhat(MDEPT().trimmed()), failure);
        return;
    }
    if (deletedElsewhere) refusal = DEPTSETUP::deletedElsewhereText();
    if (!refusal.isEmpty()) ERROR(this, refusal);
    if (setup_) setup_->BUILDDEPTLISTBOX();
    endDialog(1);
}

void EDITDEPT::BUTTON_CANCEL() {
    adding = false;
    endDialog(0);
}

} // namespace tp::admin
