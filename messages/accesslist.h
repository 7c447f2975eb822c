#pragma once
// AccessList: how an employee lets others look at something of his own, with one instance for
// phone messages ("MSGUSERS.DBF") and one for calendars ("CALUSERS.DBF"). Each instance has a
// grant dialog, in which the logged-in user moves employees between "have access" and "do
// not have access", and a read-only dialog of the owners who granted the user access. The
// user always acts as owner. The grant test itself is data/grants.h (hasGrant).
//
// The lists are read a few rows at a time from the event loop (an office's two thousand
// employees take seconds on a slow file server); Grant and Remove wait until both are whole.
#include <functional>
#include <memory>
#include <string>

#include "data/grants.h"
#include "data/officeserver.h"
#include "data/tables.h"
#include "frame/tableopening.h"
#include "platform/window/dialog.h"

namespace tp {
class ListReader;
struct ListSource;
} // namespace tp

namespace tp::window {
class ListBox;
}

namespace tp::messages {

// What the dialogs of both kinds hold: the employee table and the instance's grant table,
// opened by the first reading and closed as the dialog closes. The grant dialog's Grant and
// Remove write through the same grant table.
class GrantTablesDialog : public window::DataDialog {
    Q_OBJECT
public:
    data::GrantKind kind() const { return kind_; }
    // Whether the lists are still being read (they are whole once this is false).
    bool filling() const;

public slots:
    void BUTTON_CLOSE();

protected:
    GrantTablesDialog(QWidget* owner, const window::DialogResource& resource, data::GrantKind kind);
    ~GrantTablesDialog() override;
    void closing() override;
    // The first source of a reading: it opens the employee table, in a step of its own (on a
    // slow file server an opening is the longest step), then checks the signed-in user's row
    // in the next (user_), and lists nothing.
    ListSource openEmployees();
    // The grant table, opened at its first use; null when it cannot be made.
    data::OfficeServer* grants();
    // Empties `list` and reads into it, through `found`, the grants that have the signed-in user
    // (user_) in the field `side` ("NAME_ID": those the user gave, "ACCESS_ID": those the user was
    // given): `found` gets the other side's id, the employee table standing on that employee.
    // Grants to or from an id no employee has are passed over.
    ListSource grantsOfUser(const char* side, window::ListBox* list,
                            std::function<void(const std::string& other)> found);

    const data::GrantKind kind_;
    std::unique_ptr<data::EMPSERVER> employees_;
    std::unique_ptr<data::OfficeServer> grants_;
    // The signed-in user's id as the reading found their row (as stored, four characters);
    // empty while unknown, or when the user cannot be told apart: then nothing is listed.
    std::string user_;
    // Reads the lists; stopped before the tables close.
    std::unique_ptr<ListReader> lists_;

private:
    void closeTables();
};

// The grant dialog of either instance.
class AccessListDialog : public GrantTablesDialog {
    Q_OBJECT
public:
    AccessListDialog(QWidget* owner, const window::DialogResource& resource, data::GrantKind kind);

    // Empties and reads again, in steps, the left list (employees the user granted access) and
    // the right one (the rest but the user himself); Grant and Remove wait for both.
    void POPULATELISTS();
    // What the box names when a grant did not land.
    static QString grantNotSavedWhat();

public slots:
    void BUTTON_GRANT();
    void BUTTON_REMOVE();

private:
    window::ListBox* list(const char* name) const;
    ListSource POPULATEACCESSUSERS();
    ListSource POPULATENOACCESSUSERS();
    void enableChanges(bool on);
    // Whether a grant or removal may go on: not while the lists are read or a write is under
    // way; lists a refused read cut short are read again first.
    bool listsForStep();
    // The user's id as their row is now, when it is the id the lists were read under and the row
    // of `id` still carries the name an item showed; else empty, after saying so (and reading the
    // lists again when the user was renumbered or the item changed).
    std::string stillAsListed(const std::string& id, const QString& shownName);
    // Whether the grant table the reading opened takes a write.
    bool grantsWritable() const;
    // Runs `write` on the grant table, then reads the lists again; the table is the one the
    // reading opened, or where that one could not take the write, one opened in a step.
    void writeGrants(std::function<void(data::OfficeServer&)> write);

    // The grant table's opening for a write, while it runs.
    TableOpening writing_;
};

// The owners who granted the logged-in user access, for either instance.
class ReceivedGrantsDialog : public GrantTablesDialog {
    Q_OBJECT
public:
    ReceivedGrantsDialog(QWidget* owner, const window::DialogResource& resource, data::GrantKind kind);

    // Empties the list and reads it again, in steps.
    void POPULATEACCESSUSERS();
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
