#pragma once
// The employee set-up "Employee Setup": the list of employees, and adding, changing and
// deleting one (name, department, phone, login password, message-check interval, security
// level). The only place that hands out employee ids.
//
// The stored password is never loaded into the window: its edit starts empty, and for an
// existing employee an edit left empty keeps the stored password.
//
// The departments and the employees are read in steps from the event loop (listreader.h): the
// window opens at once and the first employee is shown as soon as it is read; Add, Edit,
// Delete and Save wait until both lists are whole.
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>

#include "data/ids.h"
#include "data/rowedit.h"
#include "data/writefailure.h"
#include "platform/table/keyrange.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"

namespace tp {
namespace data {
class DEPTSERVER;
class EMPSERVER;
} // namespace data
class ListReader;
class REBAR;
} // namespace tp

namespace tp::admin {

// The layout half: the controls of dialog resource "_EmpForm".
class EMPFORM_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit EMPFORM_(QWidget* owner);
    // The ten message-check intervals "0" to "9".
    static QStringList FILLARRAY();
};

class EMPSETUP : public EMPFORM_, public window::MenuCommandHandler {
    Q_OBJECT
public:
    // Refuses (says so and ends at once) for a user below security level "1".
    explicit EMPSETUP(QWidget* owner);
    ~EMPSETUP() override;

    static QString selectToEditText();
    static QString passwordMissingText();
    static QString passwordInUseText();
    static QString nameMissingText();
    static QString lockToDeleteText();
    static QString deletedElsewhereText();
    // A save that found the employee changed elsewhere in a field it changes too.
    static QString changedElsewhereText();
    // A save that gives an employee a department deleted elsewhere meanwhile.
    static QString departmentDeletedText();
    static QString noFreeIdText();
    // Refusals that keep one super user in the table: `deleting` or lowering the level.
    static QString lastSuperUserText(bool deleting);
    static QString deleteYourselfText();
    // What a refused save or delete names as not saved (the cause follows it).
    static QString notSavedWhat(const QString& name);
    static QString deleteNotSavedWhat(const QString& name);

    // Why a save or a delete wrote nothing.
    enum class [[nodiscard]] Refusal{
        None,
        Busy,         // a lock held elsewhere (the save's text)
        LockToDelete, // a lock held elsewhere (the delete's text)
        PasswordInUse,
        NoFreeId,
        LastSuperUserLowered,
        LastSuperUserDeleted,
        DeletedElsewhere,
        ChangedElsewhere,
        DepartmentDeleted,
        NotSaved, // the table refused the write: told with its cause (notSavedText)
    };
    // The refusal's text; for Busy and LockToDelete followed by `held`, why the lock was refused.
    static QString refusalText(Refusal refusal, const data::WriteFailure& held = {});

    bool ISADDING = false;
    std::string LASTDEPTADDED = " ";
    std::string LASTSECURITY = "1";

    // Reads the employee list again, in steps; the first employee is selected and shown.
    void BUILDEMPLISTBOX();
    void SHOWEMPDETAIL();
    // The lists are still being read.
    bool filling() const;
    // The window's employee table (made at the first reading, opened again while it is not open).
    data::EMPSERVER* employees();
    // The lists are read, and whole: no refused read cut them short.
    bool listsWhole() const;
    // Whether a step that needs the whole lists may go on; lists a failure left not whole are
    // read again first (tp::wholeForStep).
    bool wholeForStep();
    void DISABLEEMPEDITS();
    // The id the next new employee gets (read only; nothing is reserved).
    std::string NEXTEMPNO();
    REBAR* rebar() const { return rebar_; }
    bool refused() const { return refused_; }

    bool menuCommand(const window::MenuCommand& command) override;

public slots:
    void BUTTON_ADD();
    void BUTTON_EDIT();
    void BUTTON_SAVE();
    void BUTTON_CANCEL();
    void BUTTON_DELETE();

protected:
    void listBoxSelect(QWidget* list) override;
    void closing() override;

private:
    void CREATEREBAR();
    // Starts reading the lists (the departments too when `departments`): the employee of row
    // `select` is selected as soon as it is read (else the first one), unless the user has
    // chosen another meanwhile. With `soon`, the first step too runs from the event loop.
    void readLists(bool departments, const QVariant& select = {}, bool soon = false);
    // Reads the department choices again, keeping the one chosen when it is still there.
    void fillDepartments();
    void listsRead();
    // Add, Edit, Delete and Save as the editing state and the lists allow.
    void updateActions();
    void showEmployee(long recno);
    // The form as the employee table would store it: NAME, PHONE, DEPT, PASSWORD (empty when
    // none is typed: the stored one stays), OPTION1, OPTION2.
    data::FormValues formValues();
    void setEditing(bool on);
    void selectFirst();
    // Another employee's row (not `ownRecno`) holding this password: Found, None, or Unreadable
    // with the table's words in *unread (a password that could not be checked is not free).
    table::KeyedRow passwordHolder(const std::string& padded, long ownRecno, data::WriteFailure* unread);
    // Another employee than row `ownRecno`, not deleted and with a name, at level "1"; nullopt,
    // with the table's words in *unread, when the walk could not read every row.
    std::optional<bool> otherSuperUser(long ownRecno, data::WriteFailure* unread);
    // Locks the employee's row `recno` if it still is `nameId`.
    data::RowLock lockEmployee(long recno, const std::string& nameId);
    // Locks the row of department `deptId`, so that it cannot be deleted while an employee is
    // put into it: None when held, else why not.
    // Busy with why in *held when the department's row is not had; NotSaved with why in *held
    // when it could not be read.
    static Refusal lockDepartment(data::DEPTSERVER& departments, const std::string& deptId,
                                  data::WriteFailure* held);
    // After a save or delete found its row deleted elsewhere: the list as the table has it.
    void showGone();
    // After a save found its row changed elsewhere: that employee as stored now.
    void showStored(long recno);
    // After a save of the signed-in user's own row landed: the session knows them by the name
    // (and, when `passwordWritten`, the password) now on file.
    void followOwnRow(data::EMPSERVER& emp, bool passwordWritten);
    // Marks every grant of `nameId` (owner or grantee) deleted in one grant table.
    // The grants given by or to the employee deleted; the first refused delete's cause, or the
    // read the walk was refused (a grant it could not read may be one of them).
    template <class Table> data::WriteFailure removeGrants(const std::string& nameId);

    std::unique_ptr<data::EMPSERVER> OEMPSERVER;
    // The id of the employee on view, which a save must find again under its lock.
    std::string shownNameId_;
    // The employee on view as read, so that a save writes only what was changed here.
    data::EditedRow edited_;
    REBAR* rebar_ = nullptr;
    bool refused_ = false;
    bool editing_ = false;
    std::unique_ptr<ListReader> lists_;
    // The row to select as the list fills, and whether the user chose one meanwhile.
    QVariant wanted_;
    bool userChose_ = false;
};

} // namespace tp::admin
