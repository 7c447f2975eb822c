#pragma once
// The department set-up "Department Set-up": the departments by name, the employees of the
// one clicked, and adding, renaming and deleting departments ("Edit Department" adds and
// renames). A department is deleted only while no employee refers to it.
//
// Both lists are read in steps from the event loop (listreader.h); Add, Edit and Delete wait
// until the departments are whole.
#include <QString>

#include <memory>
#include <string>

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

class DEPTFORM_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit DEPTFORM_(QWidget* owner);
};

class DEPTSETUP : public DEPTFORM_, public window::MenuCommandHandler {
    Q_OBJECT
public:
    // Refuses (says so and ends at once) for a user below security level "1".
    explicit DEPTSETUP(QWidget* owner);
    ~DEPTSETUP() override;

    static QString selectToEditText();
    static QString selectToDeleteText();
    static QString employeesText();
    // The department shown was deleted at another workstation: nothing of it is saved.
    static QString deletedElsewhereText();
    // The department was renamed at another workstation after the delete was asked: kept.
    static QString renamedBeforeDeleteText();

    // Reads the departments again, in steps; once they are whole the first one is selected
    // (unless the user chose one meanwhile) and its employees are read.
    void BUILDDEPTLISTBOX();
    // Reads the employees of the department selected, in steps.
    void BUILDEMPLISTBOX();
    // The departments are still being read.
    bool filling() const;
    // The employees of the department selected are still being read.
    bool fillingEmployees() const;
    data::DEPTSERVER* departments() const { return departments_.get(); }
    REBAR* rebar() const { return rebar_; }
    bool refused() const { return refused_; }

    bool menuCommand(const window::MenuCommand& command) override;

public slots:
    void BUTTON_DEPT_ADD();
    void BUTTON_DEPT_EDIT();
    void BUTTON_DEPT_DELETE();

protected:
    void listBoxSelect(QWidget* list) override;
    void closing() override;

private:
    void CREATEREBAR();
    table::KeyedRow employeeIn(const std::string& key, data::WriteFailure* unread);
    // Whether a step that needs the whole list may go on; a list a failure left not whole is read
    // again first (tp::wholeForStep).
    bool wholeForStep();
    // The employee table, opened when first needed.
    data::EMPSERVER& employees();
    void departmentsRead();
    std::unique_ptr<data::DEPTSERVER> departments_;
    std::unique_ptr<data::EMPSERVER> employees_;
    REBAR* rebar_ = nullptr;
    bool refused_ = false;
    std::unique_ptr<ListReader> departmentList_;
    std::unique_ptr<ListReader> employeeList_;
};

class EDITDEPT_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit EDITDEPT_(QWidget* owner);
};

// Adds a department (add flag set) or renames the one of DEPTID, on the owner's table.
class EDITDEPT : public EDITDEPT_ {
    Q_OBJECT
public:
    explicit EDITDEPT(DEPTSETUP* owner);

    static QString addFailedText();
    static QString noFreeIdText();
    // What a refused save names as not saved (the cause follows it).
    static QString notSavedWhat(const QString& name);
    // A rename that found the department renamed elsewhere since the dialog read it.
    static QString renamedElsewhereText();

    std::string DEPTID;
    bool adding = false;
    data::DEPTSERVER* server = nullptr;

    QString MDEPT() const;
    void MDEPT(const QString& text);
    // Rename: shows the stored name of DEPTID and keeps it as read, so that OK writes the name
    // only when it was changed here, and never over a name given elsewhere meanwhile. False
    // when the department is not there. Without it OK writes the name as typed.
    bool readStored();

public slots:
    void BUTTON_OK();
    void BUTTON_CANCEL();

private:
    data::FormValues formValues() const;
    DEPTSETUP* setup_;
    data::EditedRow edited_;
};

} // namespace tp::admin
