#pragma once
// AccessList: how an employee lets others look at something of his own, with one instance for
// phone messages ("MSGUSERS.DBF") and one for calendars ("CALUSERS.DBF"). Each instance has a
// grant dialog, in which the logged-in user moves employees between "have access" and "do
// not have access", and a read-only dialog of the owners who granted the user access. The
// user always acts as owner. The grant test itself is data/grants.h (hasGrant).
#include <memory>
#include <string>

#include "data/grants.h"
#include "data/officeserver.h"
#include "data/tables.h"
#include "platform/window/dialog.h"

namespace tp::window {
class ListBox;
}

namespace tp::messages {

// The grant dialog of either instance.
class AccessListDialog : public window::DataDialog {
    Q_OBJECT
public:
    AccessListDialog(QWidget* owner, const window::DialogResource& resource, data::GrantKind kind);
    ~AccessListDialog() override;

    data::GrantKind kind() const { return kind_; }

    // Refill the left list (employees the user granted access) and the right one (the rest
    // but the user himself).
    void POPULATEACCESSUSERS();
    void POPULATENOACCESSUSERS();

public slots:
    void BUTTON_GRANT();
    void BUTTON_REMOVE();
    void BUTTON_CLOSE();

protected:
    void closing() override;

private:
    window::ListBox* list(const char* name) const;
    void closeTables();

    data::GrantKind kind_;
    std::unique_ptr<data::EMPSERVER> employees_;
    std::unique_ptr<data::OfficeServer> grants_; // only read: changes go through servers of their own
};

// The owners who granted the logged-in user access, for either instance.
class ReceivedGrantsDialog : public window::DataDialog {
    Q_OBJECT
public:
    ReceivedGrantsDialog(QWidget* owner, const window::DialogResource& resource, data::GrantKind kind);
    ~ReceivedGrantsDialog() override;

    void POPULATEACCESSUSERS();

public slots:
    void BUTTON_CLOSE();

protected:
    void closing() override;

private:
    void closeTables();

    data::GrantKind kind_;
    std::unique_ptr<data::EMPSERVER> employees_;
    std::unique_ptr<data::OfficeServer> grants_;
};

// The four dialogs by their class names.
class MSGUSERACCESS : public AccessListDialog {
    Q_OBJECT
public:
    explicit MSGUSERACCESS(QWidget* owner);
};

class CALENDARUSERS : public AccessListDialog {
    Q_OBJECT
public:
    explicit CALENDARUSERS(QWidget* owner);
};

class MSGYOURACCESSLIST : public ReceivedGrantsDialog {
    Q_OBJECT
public:
    explicit MSGYOURACCESSLIST(QWidget* owner);
};

class YOURACCESSLIST : public ReceivedGrantsDialog {
    Q_OBJECT
public:
    explicit YOURACCESSLIST(QWidget* owner);
};

} // namespace tp::messages
