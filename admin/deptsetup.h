#pragma once
// The department set-up "Department Set-up": the departments by name, the employees of the
// one clicked, and adding, renaming and deleting departments ("Edit Department" adds and
// renames). A department is deleted only while no employee refers to it.
#include <QString>

#include <memory>
#include <string>

#include "platform/window/dialog.h"
#include "platform/window/menu.h"

namespace tp {
namespace data {
class DEPTSERVER;
class EMPSERVER;
} // namespace data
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

    void BUILDDEPTLISTBOX();
    void BUILDEMPLISTBOX();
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
    std::unique_ptr<data::DEPTSERVER> departments_;
    std::unique_ptr<data::EMPSERVER> employees_;
    REBAR* rebar_ = nullptr;
    bool refused_ = false;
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

    std::string DEPTID;
    bool adding = false;
    data::DEPTSERVER* server = nullptr;

    QString MDEPT() const;
    void MDEPT(const QString& text);

public slots:
    void BUTTON_OK();
    void BUTTON_CANCEL();

private:
    DEPTSETUP* setup_;
};

} // namespace tp::admin
