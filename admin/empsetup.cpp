#include "admin/empsetup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "admin/setuphelpers.h"
#include "data/conventions.h"
#include "data/ids.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/rebar.h"
#include "frame/session.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/adminsetup.h"
#include "resources/icons/icons.h"

namespace tp::admin {

using admin::CmdAdd;
using admin::CmdDelete;
using admin::CmdEdit;

namespace {

constexpr size_t PasswordWidth = resources::EmpPasswordWidth;

} // namespace

// ---- the layout half ---------------------------------------------------------------------------

EMPFORM_::EMPFORM_(QWidget* owner) : window::DataDialog(owner, resources::EmpFormDialog()) {
    auto* minutes = control<window::ComboBox>(QStringLiteral("CBMINUTES"));
    for (const QString& m : FILLARRAY())
        minutes->addEntry(m, m);
}

QStringList EMPFORM_::FILLARRAY() {
    QStringList list;
    for (int i = 0; i <= 9; ++i)
        list << QString::number(i);
    return list;
}

// ---- the window --------------------------------------------------------------------------------

QString EMPSETUP::selectToEditText() {
    return QStringLiteral("Please select an Employee to Edit.");
}
QString EMPSETUP::passwordMissingText() {
    return QStringLiteral("To save the changes to the employee, you must assign a password for the user.");
}
QString EMPSETUP::passwordInUseText() {
    return QStringLiteral("That password is already in use by another user!  Try another password.");
}
QString EMPSETUP::nameMissingText() {
    return QStringLiteral("Please enter the employee's name.");
}
QString EMPSETUP::lockToDeleteText() {
    return QStringLiteral("Unable to lock record to delete it. Please try again later.");
}
QString EMPSETUP::deletedElsewhereText() {
    return QStringLiteral("This employee has been deleted at another workstation.");
}
QString EMPSETUP::changedElsewhereText() {
    return QStringLiteral(
        "This employee has been changed at another workstation since it was shown here.  "
        "Nothing was saved: the window now shows the employee as stored.  Make your changes "
        "again and save.");
}
QString EMPSETUP::departmentDeletedText() {
    return QStringLiteral(
        "That department has been deleted at another workstation.  Choose another department.");
}
QString EMPSETUP::noFreeIdText() {
    return QStringLiteral("No more employee numbers are free.");
}
QString EMPSETUP::lastSuperUserText(bool deleting) {
    return QStringLiteral(
               "This is the last employee with Level 1 - Super User.  Give another employee Level 1 "
               "before you %1 this one.")
        .arg(deleting ? QStringLiteral("delete") : QStringLiteral("lower the level of"));
}
QString EMPSETUP::deleteYourselfText() {
    return QStringLiteral("This is your own employee record: once it is deleted you can no longer log in.  "
                          "Delete it anyway?");
}

QString EMPSETUP::notSavedWhat(const QString& name) {
    return QStringLiteral("The employee ") + name;
}

QString EMPSETUP::deleteNotSavedWhat(const QString& name) {
    return QStringLiteral("The deletion of ") + name;
}

QString EMPSETUP::refusalText(Refusal refusal, const data::WriteFailure& held) {
    switch (refusal) {
    case Refusal::None:
        break;
    case Refusal::Busy:
        return admin::lockToUpdateText(held);
    case Refusal::LockToDelete:
        return textWithCause(lockToDeleteText(), held);
    case Refusal::PasswordInUse:
        return passwordInUseText();
    case Refusal::NoFreeId:
        return noFreeIdText();
    case Refusal::LastSuperUserLowered:
        return lastSuperUserText(false);
    case Refusal::LastSuperUserDeleted:
        return lastSuperUserText(true);
    case Refusal::DeletedElsewhere:
        return deletedElsewhereText();
    case Refusal::ChangedElsewhere:
        return changedElsewhereText();
    case Refusal::DepartmentDeleted:
        return departmentDeletedText();
    case Refusal::NotSaved:
        break;
    }
    return {};
}

EMPSETUP::EMPSETUP(QWidget* owner) : EMPFORM_(owner), lists_(std::make_unique<ListReader>()) {
    setIcons(XPUSERS().icon(), XPUSERS().icon());
    refused_ = refuseBelowSuperUser(*this, owner);
    if (refused_) return;
    CREATEREBAR();
    control(QStringLiteral("BUTTON_SAVE"))->hide();
    control(QStringLiteral("BUTTON_CANCEL"))->hide();
    setHelpFile(admin::HelpFile);
    ISADDING = false;
    control(QStringLiteral("MPASSWORD"))->hide();
    // The lists are read once the window is up: building and showing it is one turn of the
    // event loop, the opening of each table another.
    readLists(true, {}, true);
}

EMPSETUP::~EMPSETUP() = default;

void EMPSETUP::CREATEREBAR() {
    rebar_ = admin::createSetupRebar(this, QStringLiteral("Employee"), QStringLiteral("Employee"));
    attachToolBar(rebar_);
}

bool EMPSETUP::filling() const {
    return lists_->reading();
}

bool EMPSETUP::listsWhole() const {
    return !lists_->reading() && !lists_->failed();
}

bool EMPSETUP::wholeForStep() {
    return tp::wholeForStep(*lists_, [this] {
        readLists(true, control<window::ListBox>(QStringLiteral("LBEMP"))->value(), false);
    });
}

namespace {

ListSource departmentChoices(window::ComboBox* list) {
    ListSource source;
    source.open = [] { return std::make_unique<data::DEPTSERVER>(); };
    source.list = list;
    source.row = [list](table::DBSERVER& table) {
        auto& departments = static_cast<data::DEPTSERVER&>(table);
        list->addEntry(
            window::screenText(departments.DEPT_NAME(), table::codePageOf(departments), Trim::Right),
            QString::fromStdString(trim(departments.DEPT_ID())));
    };
    return source;
}

} // namespace

void EMPSETUP::readLists(bool departments, const QVariant& select, bool soon) {
    auto* list = control<window::ListBox>(QStringLiteral("LBEMP"));
    list->clear();
    wanted_ = select;
    userChose_ = false;
    std::vector<ListSource> sources;
    // The departments first: an employee shown must find the department's entry.
    if (departments) {
        auto* choices = control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"));
        choices->clear();
        sources.push_back(departmentChoices(choices));
    }
    ListSource employees;
    employees.use = [this]() -> table::DBSERVER* { return this->employees(); };
    employees.order = "NAME";
    employees.list = list;
    employees.row = [this, list](table::DBSERVER& table) {
        auto& emp = static_cast<data::EMPSERVER&>(table);
        if (trim(emp.NAME()).empty()) {
            // Another workstation may be filling this row in right now: the lock reads it
            // again, and it goes only when it is still nameless.
            if (emp.RLOCK()) {
                // Where the delete is refused the row stays nameless, unlisted, and is tried
                // again at the next reading.
                if (trim(emp.NAME()).empty()) [[maybe_unused]]
                    const data::WriteFailure left = data::deleteOf(emp);
                (void)emp.UNLOCK(); // the delete committed itself, or nothing was changed
            }
            return;
        }
        const QVariant recno = QVariant::fromValue<qlonglong>(emp.RECNO());
        list->addItem(window::screenText(emp.NAME(), table::codePageOf(emp), Trim::Right), recno);
        // The employee wanted (or the first) is on view as soon as it is read.
        if (!userChose_ && (wanted_.isValid() ? recno == wanted_ : list->count() == 1) &&
            list->selectValue(recno))
            SHOWEMPDETAIL();
    };
    sources.push_back(std::move(employees));
    if (soon)
        lists_->readSoon(std::move(sources), [this] { listsRead(); });
    else
        lists_->read(std::move(sources), [this] { listsRead(); });
    updateActions();
}

data::EMPSERVER* EMPSETUP::employees() {
    // Made at the first reading, and opened again at a later step while another program held it
    // alone.
    return openedTableFor(this, OEMPSERVER);
}

void EMPSETUP::listsRead() {
    auto* list = control<window::ListBox>(QStringLiteral("LBEMP"));
    // The employee wanted went meanwhile, or none was on view: the first one.
    if (!userChose_ && !(wanted_.isValid() && list->value() == wanted_) &&
        list->value() != list->valueAt(0)) {
        selectFirst();
        SHOWEMPDETAIL();
    } else if (!list->value().isValid()) {
        SHOWEMPDETAIL();
    }
    wanted_ = QVariant();
    updateActions();
}

void EMPSETUP::fillDepartments() {
    auto* choice = control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"));
    const QVariant chosen = choice->value();
    choice->clear();
    std::vector<ListSource> sources;
    sources.push_back(departmentChoices(choice));
    lists_->read(std::move(sources), [this, choice, chosen] {
        if (!choice->selectValue(chosen)) choice->clearSelection();
        updateActions();
    });
    updateActions();
}

void EMPSETUP::selectFirst() {
    auto* list = control<window::ListBox>(QStringLiteral("LBEMP"));
    if (list->count() > 0) list->setCurrentRow(0);
}

void EMPSETUP::BUILDEMPLISTBOX() {
    readLists(false);
}

void EMPSETUP::SHOWEMPDETAIL() {
    const QVariant chosen = control<window::ListBox>(QStringLiteral("LBEMP"))->value();
    showEmployee(ISADDING || !chosen.isValid() ? 0 : chosen.toLongLong());
}

void EMPSETUP::showEmployee(long recno) {
    if (!OEMPSERVER) return;
    data::EMPSERVER& emp = *OEMPSERVER;
    emp.GOTO(recno);
    shownNameId_ = trim(emp.NAME_ID());
    const CodePage cp = table::codePageOf(emp);
    control<QLineEdit>(QStringLiteral("MNAME"))->setText(window::screenText(emp.NAME(), cp, Trim::Right));
    auto* dept = control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"));
    if (!dept->selectValue(QString::fromStdString(trim(emp.DEPT())))) dept->clearSelection();
    control<QLineEdit>(QStringLiteral("MPHONE"))->setText(window::screenText(emp.PHONE(), cp, Trim::Right));
    // The stored password never reaches the window.
    control<QLineEdit>(QStringLiteral("MPASSWORD"))->clear();
    auto* minutes = control<window::ComboBox>(QStringLiteral("CBMINUTES"));
    if (!minutes->selectValue(QString::fromStdString(trim(emp.OPTION1())))) minutes->clearSelection();
    const std::string level = trim(emp.OPTION2());
    control<window::RadioGroup>(QStringLiteral("RBGSECURITY"))
        ->setValue(QString::fromStdString(level.empty() ? std::string("1") : level));
    if (ISADDING || emp.EOF_())
        edited_.forget();
    else
        edited_.read(emp, formValues());
}

data::FormValues EMPSETUP::formValues() {
    // Choices and typed text alike, as the employee table stores them.
    const CodePage cp = OEMPSERVER ? table::codePageOf(*OEMPSERVER) : CodePage::CP437;
    auto stored = [cp](const QString& text) { return window::tableText(text, cp, Trim::None); };
    const QVariant dept = control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"))->value();
    const QVariant minutes = control<window::ComboBox>(QStringLiteral("CBMINUTES"))->value();
    return {
        {"NAME", window::tableText(control<QLineEdit>(QStringLiteral("MNAME"))->text(), cp, Trim::Both)},
        {"PHONE", stored(control<QLineEdit>(QStringLiteral("MPHONE"))->text())},
        {"DEPT", dept.isValid() ? stored(dept.toString()) : std::string()},
        {"PASSWORD",
         upper(window::tableText(control<QLineEdit>(QStringLiteral("MPASSWORD"))->text(), cp, Trim::Both))
             .substr(0, PasswordWidth)},
        {"OPTION1", minutes.isValid() ? stored(minutes.toString()) : std::string("0")},
        {"OPTION2", stored(control<window::RadioGroup>(QStringLiteral("RBGSECURITY"))->value())},
    };
}

void EMPSETUP::setEditing(bool on) {
    editing_ = on;
    control(QStringLiteral("BUTTON_SAVE"))->setVisible(on);
    control(QStringLiteral("BUTTON_CANCEL"))->setVisible(on);
    for (const char* name :
         {"MNAME", "LBDEPARTMENT", "MPHONE", "MPASSWORD", "CBMINUTES", "RBLEVEL1", "RBLEVEL2", "RBLEVEL3"})
        control(QString::fromLatin1(name))->setEnabled(on);
    control(QStringLiteral("MPASSWORD"))->setVisible(on);
    updateActions();
}

void EMPSETUP::updateActions() {
    // A save or an id needs the whole lists: a department not yet read would show as none, and
    // an employee not read could be added again. A list a refused read cut short (or whose table
    // could not be opened) is not whole: Add, Edit and Delete read it again first (wholeForStep).
    const bool whole = listsWhole();
    control(QStringLiteral("BUTTON_SAVE"))->setEnabled(whole);
    for (unsigned id : {CmdAdd, CmdEdit, CmdDelete}) {
        if (!rebar_) break;
        if (!filling() && !editing_)
            rebar_->ENABLEITEM(id);
        else
            rebar_->DISABLEITEM(id);
    }
}

void EMPSETUP::DISABLEEMPEDITS() {
    setEditing(false);
    ISADDING = false;
}

std::string EMPSETUP::NEXTEMPNO() {
    if (!OEMPSERVER) return {};
    admin::PositionKeeper keep(*OEMPSERVER);
    return data::nextId(*OEMPSERVER, data::IdRule::Employee, "NAME_ID");
}

bool EMPSETUP::menuCommand(const window::MenuCommand& command) {
    return admin::runSetupCommand(
        command.id, [this] { BUTTON_ADD(); }, [this] { BUTTON_EDIT(); }, [this] { BUTTON_DELETE(); });
}

void EMPSETUP::listBoxSelect(QWidget* list) {
    if (list != control(QStringLiteral("LBEMP"))) return;
    if (filling()) userChose_ = true;
    SHOWEMPDETAIL();
}

void EMPSETUP::BUTTON_ADD() {
    if (!wholeForStep()) return;
    ISADDING = true;
    setEditing(true);
    SHOWEMPDETAIL();
    control<window::ComboBox>(QStringLiteral("CBMINUTES"))->selectValue(QStringLiteral("0"));
    auto* dept = control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"));
    if (!dept->selectValue(QString::fromStdString(trim(LASTDEPTADDED)))) dept->clearSelection();
    control<window::RadioGroup>(QStringLiteral("RBGSECURITY"))
        ->setValue(QString::fromStdString(LASTSECURITY));
    control(QStringLiteral("MNAME"))->setFocus();
}

void EMPSETUP::BUTTON_EDIT() {
    if (!wholeForStep()) return;
    if (!control<window::ListBox>(QStringLiteral("LBEMP"))->value().isValid()) {
        ERROR(this, selectToEditText());
        return;
    }
    setEditing(true);
}

table::KeyedRow EMPSETUP::passwordHolder(const std::string& padded, long ownRecno,
                                         data::WriteFailure* unread) {
    data::EMPSERVER& emp = *OEMPSERVER;
    admin::PositionKeeper keep(emp);
    if (!emp.SETORDER(std::string("PASSWORD"))) return table::KeyedRow::None;
    // Every entry under the password, each row checked: an entry left for a row whose password
    // has changed neither hides another holder nor counts as one.
    const table::KeyedRow holder = table::seekRowUnderKey(emp, table::Value(padded), [&] {
        return emp.RECNO() != ownRecno && padRight(emp.PASSWORD(), PasswordWidth) == padded;
    });
    // Taken before the position goes back, which reads again.
    if (holder == table::KeyedRow::Unreadable) *unread = data::writeFailureOf(emp);
    return holder;
}

std::optional<bool> EMPSETUP::otherSuperUser(long ownRecno, data::WriteFailure* unread) {
    data::EMPSERVER& emp = *OEMPSERVER;
    admin::PositionKeeper keep(emp);
    emp.SETORDER(0);
    // A nameless row does not count: the list build removes it. A row that cannot be read may be
    // the other super user: no answer.
    bool found = false;
    const table::RangeWalked walked = table::forEachRow(emp, [&] {
        found =
            emp.RECNO() != ownRecno && !trim(emp.NAME()).empty() && data::securityLevel(emp.OPTION2()) == '1';
        return !found;
    });
    if (found) return true;
    if (walked.whole) return false;
    *unread = data::writeFailureOf(emp);
    return std::nullopt;
}

data::RowLock EMPSETUP::lockEmployee(long recno, const std::string& nameId) {
    return data::lockRowWithId(*OEMPSERVER, recno, "NAME_ID", nameId);
}

EMPSETUP::Refusal EMPSETUP::lockDepartment(data::DEPTSERVER& departments, const std::string& deptId,
                                           data::WriteFailure* held) {
    const std::string key = data::deptIdKey(deptId);
    if (!departments.isOpen()) {
        *held = data::lockRefusalOf(departments);
        return Refusal::Busy;
    }
    switch (data::findKeyedRow(departments, "DEPT", "DEPT_ID", key)) {
    case table::KeyedRow::Found:
        break;
    case table::KeyedRow::None:
        return Refusal::DepartmentDeleted;
    case table::KeyedRow::Unreadable:
        // Not deleted: it could not be read, and the save stops here.
        *held = data::writeFailureOf(departments);
        return Refusal::NotSaved;
    }
    switch (data::lockRowWithId(departments, departments.RECNO(), "DEPT_ID", deptId)) {
    case data::RowLock::Held:
        return Refusal::None;
    case data::RowLock::Refused:
        *held = data::lockRefusalOf(departments);
        return Refusal::Busy;
    case data::RowLock::Gone:
        break;
    }
    return Refusal::DepartmentDeleted;
}

void EMPSETUP::showGone() {
    DISABLEEMPEDITS();
    readLists(false);
}

void EMPSETUP::showStored(long recno) {
    DISABLEEMPEDITS();
    readLists(false, QVariant::fromValue<qlonglong>(recno));
    // On view at once, even when its entry is not read yet.
    if (control<window::ListBox>(QStringLiteral("LBEMP"))->value() != QVariant::fromValue<qlonglong>(recno))
        showEmployee(recno);
}

// Save and delete decide under the table's locks and speak only after every lock is released.
void EMPSETUP::BUTTON_SAVE() {
    if (filling() || !OEMPSERVER) return;
    // Another program held the table alone when the window opened: opened again now (a new
    // employee is saved then; the list shows no stored one to edit), or the box says why not.
    if (!OEMPSERVER->isOpen() && !tableAtHand(this, *employees())) return;
    data::EMPSERVER& emp = *OEMPSERVER;
    if (!YESORNO(this, QStringLiteral("Save Employee changes"), QStringLiteral("Ok to save changes?"))) {
        DISABLEEMPEDITS();
        return;
    }
    auto* list = control<window::ListBox>(QStringLiteral("LBEMP"));
    auto* passwordEdit = control<QLineEdit>(QStringLiteral("MPASSWORD"));
    const data::FormValues form = formValues();
    const auto value = [&form](const char* field) {
        for (const auto& [f, v] : form)
            if (f == field) return v;
        return std::string();
    };
    const std::string name = value("NAME");
    const std::string password = value("PASSWORD");
    const std::string dept = value("DEPT");
    const std::string level = value("OPTION2");
    if (name.empty()) {
        // A nameless row is removed at the next list build: refuse it rather than lose it.
        ERROR(this, nameMissingText());
        control(QStringLiteral("MNAME"))->setFocus();
        return;
    }
    if (password.empty() && ISADDING) {
        ERROR(this, passwordMissingText());
        passwordEdit->setFocus();
        return;
    }
    const long editedRecno = ISADDING ? 0 : list->value().toLongLong();
    if (!ISADDING && editedRecno <= 0) return;
    // An employee put into a department holds that department's row while the employee is
    // written, so that a delete of the department at another workstation cannot slip between.
    const bool intoDepartment = !trim(dept).empty() && (ISADDING || edited_.userChanged("DEPT", form));

    Refusal refusal = Refusal::None;
    data::WriteFailure failure;
    QWidget* focus = nullptr;
    bool rebuild = false;
    bool ownRow = false;
    // Opened before the id lock is taken: its opening may wait for another program that holds
    // the department table alone, and no lock is held meanwhile.
    std::unique_ptr<data::DEPTSERVER> departments;
    if (intoDepartment) departments = std::make_unique<data::DEPTSERVER>();
    {
        // The password test and the write happen under the table's id lock, so that two
        // workstations cannot both store one password (nor one new id, nor both lower the
        // last two super users).
        IdLockWaitFeedback waiting;
        data::IdLock idLock(emp);
        data::EditedRow::Changes changes;
        if (!idLock.held()) {
            refusal = Refusal::Busy;
            failure = idLock.refusal();
        } else if (const table::KeyedRow holder =
                       password.empty()
                           ? table::KeyedRow::None
                           : passwordHolder(padRight(password, PasswordWidth), editedRecno, &failure);
                   holder != table::KeyedRow::None) {
            refusal = holder == table::KeyedRow::Found ? Refusal::PasswordInUse : Refusal::NotSaved;
            if (holder == table::KeyedRow::Found) focus = passwordEdit;
        } else if (intoDepartment) {
            refusal = lockDepartment(*departments, dept, &failure);
        }
        if (refusal != Refusal::None) {
            // said below, once every lock is released
        } else if (ISADDING) {
            emp.SETORDER(0);
            data::NewIdError why = data::NewIdError::None;
            if (data::appendWithNewId(emp, data::IdRule::Employee, "NAME_ID", idLock, &why, &failure).empty())
                refusal = why == data::NewIdError::NoFreeId       ? Refusal::NoFreeId
                          : why == data::NewIdError::AppendFailed ? Refusal::NotSaved
                                                                  : Refusal::Busy;
            rebuild = true;
        } else {
            emp.SETORDER(0);
            switch (lockEmployee(editedRecno, shownNameId_)) {
            case data::RowLock::Held:
                // Only what was changed here is written: a field another workstation changed
                // meanwhile stays as it is, unless it was changed here too.
                changes = edited_.changes(emp, form);
                if (changes.conflict) {
                    (void)emp.UNLOCK(); // nothing was changed under the lock
                    refusal = Refusal::ChangedElsewhere;
                } else if (changes.has("OPTION2") && data::securityLevel(emp.OPTION2()) == '1' &&
                           data::securityLevel(level) != '1') {
                    const std::optional<bool> another = otherSuperUser(editedRecno, &failure);
                    if (another != true) {
                        (void)emp.UNLOCK(); // nothing was changed under the lock
                        refusal = another ? Refusal::LastSuperUserLowered : Refusal::NotSaved;
                    }
                }
                break;
            case data::RowLock::Refused:
                refusal = Refusal::Busy;
                failure = data::lockRefusalOf(emp);
                break;
            case data::RowLock::Gone:
                refusal = Refusal::DeletedElsewhere;
                break;
            }
        }
        if (refusal == Refusal::None) {
            // The user's own row as logged in, read under its lock before the write.
            ownRow = !ISADDING && isSignedInUserRow(emp);
            const auto writes = [&](const char* field) { return ISADDING || changes.has(field); };
            if (!ISADDING) rebuild = writes("NAME") && trim(emp.NAME()) != name;
            if (writes("NAME")) emp.NAME(padRight(name, resources::EmpNameWidth));
            if (writes("PHONE")) emp.PHONE(value("PHONE"));
            if (writes("DEPT")) emp.DEPT(dept);
            if (!password.empty() && writes("PASSWORD")) emp.PASSWORD(password);
            if (writes("OPTION1")) emp.OPTION1(value("OPTION1"));
            if (writes("OPTION2")) emp.OPTION2(level);
            failure = data::commitOf(emp);
            if (failure) {
                refusal = Refusal::NotSaved;
                // A new row whose values did not land goes again, so that no nameless employee
                // stays; where that is refused too the lists pass over it and remove it later.
                if (ISADDING) [[maybe_unused]]
                    const data::WriteFailure left = data::deleteOf(emp);
                // The edited row shows what is on file, not the values that did not land.
                emp.GOTO(emp.RECNO());
            } else if (ownRow) {
                followOwnRow(emp, !password.empty() && writes("PASSWORD"));
            }
            (void)emp.UNLOCK(); // the commits above wrote the row or said why not
        }
        if (departments) {
            // Locked only to keep the department from going while the employee is written.
            (void)departments->UNLOCK();
            (void)departments->CLOSE();
        }
    }
    emp.SETORDER(std::string("NAME"));
    if (refusal != Refusal::None) {
        // The employee as stored goes on view first: the box speaks of what the window shows.
        if (refusal == Refusal::ChangedElsewhere) showStored(editedRecno);
        // Not saved: the window keeps what the user typed, for another try.
        if (refusal == Refusal::NotSaved)
            tellNotSaved(this, notSavedWhat(window::screenText(name, table::codePageOf(emp), Trim::Both)),
                         failure);
        else
            ERROR(this, refusalText(refusal, failure));
        if (refusal == Refusal::DeletedElsewhere) showGone();
        if (refusal == Refusal::DepartmentDeleted) {
            // The choice as the table has it now; the rest of the edit stays.
            fillDepartments();
            focus = control<window::ComboBox>(QStringLiteral("LBDEPARTMENT"));
        }
        if (focus) focus->setFocus();
        return;
    }
    LASTDEPTADDED = trim(dept).empty() ? std::string(" ") : dept;
    LASTSECURITY = level.empty() ? std::string("1") : level;
    ISADDING = false;
    if (rebuild) {
        BUILDEMPLISTBOX();
    } else {
        // What is on view is what a next save compares with.
        SHOWEMPDETAIL();
    }
    DISABLEEMPEDITS();
}

void EMPSETUP::followOwnRow(data::EMPSERVER& emp, bool passwordWritten) {
    // The user changed their own name or password here: the session goes on knowing them by
    // what is on file now, as a new login would, instead of asking them to log in again. The
    // id is not edited here: the row was checked to hold the session's.
    tp::followOwnRow(emp, passwordWritten);
}

void EMPSETUP::BUTTON_CANCEL() {
    DISABLEEMPEDITS();
    SHOWEMPDETAIL();
}

template <class Table> data::WriteFailure EMPSETUP::removeGrants(const std::string& nameId) {
    Table grants;
    if (!grants.isOpen()) return {};
    grants.SETORDER(0);
    data::WriteFailure failure;
    const table::RangeWalked walked = table::forEachRow(grants, [&] {
        if (trim(grants.NAME_ID()) != nameId && trim(grants.ACCESS_ID()) != nameId) return true;
        if (grants.RLOCK()) {
            failure = data::deleteOf(grants);
            (void)grants.UNLOCK(); // the delete committed itself or said why not
        }
        return !failure;
    });
    if (!failure && !walked.whole) failure = data::writeFailureOf(grants);
    (void)grants.CLOSE(); // each delete committed itself
    return failure;
}

void EMPSETUP::BUTTON_DELETE() {
    if (!wholeForStep() || !OEMPSERVER || !OEMPSERVER->isOpen()) return;
    data::EMPSERVER& emp = *OEMPSERVER;
    auto* list = control<window::ListBox>(QStringLiteral("LBEMP"));
    if (!list->value().isValid()) return;
    const long recno = list->value().toLongLong();
    emp.GOTO(recno);
    const std::string nameId = trim(emp.NAME_ID());
    // The user's own row as it is now (also when another program has renumbered them since the
    // login), or the one logged in with.
    const bool yourself = checkSignedInUser(&emp).recno == recno || isSignedInUserRow(emp);
    if (!YESORNO(this, QStringLiteral("Delete Employee"),
                 QStringLiteral("Ok to delete Employee: ") + list->currentText().trimmed() +
                     QStringLiteral("?")))
        return;
    // Two Enters must not delete the administrator's own record: No is this question's default.
    if (yourself && !yesOrNoDefaultNo(this, QStringLiteral("Delete Employee"), deleteYourselfText())) return;

    Refusal refusal = Refusal::None;
    data::WriteFailure failure;
    {
        // Under the id lock, so that two workstations cannot each delete one of the last two
        // super users. The employee first: a refused lock must leave everything as it was.
        IdLockWaitFeedback waiting;
        data::IdLock idLock(emp);
        switch (idLock.held() ? lockEmployee(recno, nameId) : data::RowLock::Refused) {
        case data::RowLock::Held:
            break;
        case data::RowLock::Refused:
            refusal = Refusal::LockToDelete;
            failure = idLock.held() ? data::lockRefusalOf(emp) : idLock.refusal();
            break;
        case data::RowLock::Gone:
            refusal = Refusal::DeletedElsewhere;
            break;
        }
        if (refusal == Refusal::None && data::securityLevel(emp.OPTION2()) == '1') {
            const std::optional<bool> another = otherSuperUser(recno, &failure);
            if (another != true) {
                (void)emp.UNLOCK(); // nothing was changed under the lock
                refusal = another ? Refusal::LastSuperUserDeleted : Refusal::NotSaved;
            }
        }
        if (refusal == Refusal::None) {
            // The grants go first; where one is refused the employee stays, and says why.
            if (!nameId.empty()) {
                failure = removeGrants<data::MSGUSERSSERVER>(nameId);
                if (!failure) failure = removeGrants<data::CALUSERSSERVER>(nameId);
            }
            if (!failure) {
                emp.GOTO(recno);
                failure = data::deleteOf(emp);
            }
            if (failure) refusal = Refusal::NotSaved;
            (void)emp.UNLOCK(); // the delete committed itself or said why not
        }
    }
    if (refusal == Refusal::NotSaved) {
        tellNotSaved(this, deleteNotSavedWhat(list->currentText().trimmed()), failure);
        return;
    }
    if (refusal != Refusal::None) {
        ERROR(this, refusalText(refusal, failure));
        if (refusal == Refusal::DeletedElsewhere) showGone();
        return;
    }
    BUILDEMPLISTBOX();
}

void EMPSETUP::closing() {
    lists_->stop();
    if (OEMPSERVER) (void)OEMPSERVER->CLOSE(); // each save and delete committed itself
    OEMPSERVER.reset();
}

} // namespace tp::admin
