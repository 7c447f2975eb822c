#include "messages/accesslist.h"

#include "data/factory.h"
#include "frame/helpers.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/messageform.h"

namespace tp::messages {

namespace {

const QString LockRefused = lockToUpdateText();

std::string idKey(std::string_view id) {
    return padRight(trimRight(id), 4);
}

std::unique_ptr<data::OfficeServer> openGrants(data::GrantKind kind) {
    return data::makeServer(kind == data::GrantKind::Messages ? "MSGUSERSSERVER" : "CALUSERSSERVER");
}

std::string me() {
    return idKey(loginSession().CurrentNameId);
}

// Finds an employee by id on a table in order NAME_ID; true when the row has exactly that id.
bool findEmployee(data::EMPSERVER& employees, const std::string& id) {
    const std::string key = idKey(id);
    return !trimRight(key).empty() && table::seekRowUnderKey(employees, table::Value(key), [&] {
        return idKey(employees.NAME_ID()) == key;
    });
}

void refill(window::ListBox* list, const std::vector<std::pair<QString, QVariant>>& entries) {
    list->clear();
    for (const auto& [text, value] : entries)
        list->addItem(text, value);
    list->setCurrentItem(nullptr);
    list->clearSelection();
}

} // namespace

// ---- the tables both dialogs hold ----------------------------------------------------------------

GrantTablesDialog::GrantTablesDialog(QWidget* owner, const window::DialogResource& resource,
                                     data::GrantKind kind)
    : DataDialog(owner, resource), kind_(kind), employees_(std::make_unique<data::EMPSERVER>()),
      grants_(openGrants(kind)) {}

GrantTablesDialog::~GrantTablesDialog() {
    closeTables();
}

void GrantTablesDialog::BUTTON_CLOSE() {
    endDialog(0);
}

void GrantTablesDialog::closeTables() {
    if (grants_) {
        grants_->CLOSE();
        grants_.reset();
    }
    if (employees_) {
        employees_->CLOSE();
        employees_.reset();
    }
}

void GrantTablesDialog::closing() {
    closeTables();
    DataDialog::closing();
}

// ---- the grant dialog ---------------------------------------------------------------------------

AccessListDialog::AccessListDialog(QWidget* owner, const window::DialogResource& resource,
                                   data::GrantKind kind)
    : GrantTablesDialog(owner, resource, kind) {
    POPULATEACCESSUSERS();
    POPULATENOACCESSUSERS();
}

window::ListBox* AccessListDialog::list(const char* name) const {
    return control<window::ListBox>(QString::fromLatin1(name));
}

void AccessListDialog::POPULATEACCESSUSERS() {
    std::vector<std::pair<QString, QVariant>> entries;
    if (employees_ && grants_) {
        employees_->SETORDER(std::string("NAME_ID"));
        grants_->SETORDER(1);
        const std::string owner = me();
        table::forEachRowUnderKey(
            *grants_, table::Value(owner), [&] { return idKey(grants_->getText("NAME_ID")) == owner; },
            [&] {
                const std::string grantee = idKey(grants_->getText("ACCESS_ID"));
                if (findEmployee(*employees_, grantee))
                    entries.emplace_back(
                        window::screenText(employees_->NAME(), table::codePageOf(*employees_), Trim::Right),
                        QString::fromStdString(grantee));
            });
    }
    refill(list("LISTBOXACCESS"), entries);
}

void AccessListDialog::POPULATENOACCESSUSERS() {
    std::vector<std::pair<QString, QVariant>> entries;
    if (employees_ && grants_) {
        employees_->SETORDER(std::string("NAME"));
        employees_->GOTOP();
        const std::string owner = me();
        for (; !employees_->EOF_(); employees_->SKIP(1)) {
            const std::string id = idKey(employees_->NAME_ID());
            if (id == owner) continue;
            if (!data::hasGrant(*grants_, owner, id))
                entries.emplace_back(
                    window::screenText(employees_->NAME(), table::codePageOf(*employees_), Trim::Right),
                    QString::fromStdString(id));
        }
    }
    refill(list("LISTBOXNOACCESS"), entries);
}

void AccessListDialog::BUTTON_GRANT() {
    const QVariant chosen = list("LISTBOXNOACCESS")->value();
    if (!chosen.isValid() || list("LISTBOXNOACCESS")->selectedItems().isEmpty()) {
        ERROR(this, QStringLiteral("Please select an Employee to add to your Access List."));
        return;
    }
    {
        auto grants = openGrants(kind_);
        // Write the ids only into a row that the append made: a refused append leaves the
        // table standing on some existing row.
        if (grants->APPEND()) {
            grants->FIELDPUT("NAME_ID", table::Value(me()));
            grants->FIELDPUT("ACCESS_ID", table::Value(idKey(chosen.toString().toStdString())));
        } else {
            ERROR(this, LockRefused);
        }
        grants->CLOSE();
    }
    POPULATEACCESSUSERS();
    POPULATENOACCESSUSERS();
}

void AccessListDialog::BUTTON_REMOVE() {
    const QVariant chosen = list("LISTBOXACCESS")->value();
    if (!chosen.isValid() || list("LISTBOXACCESS")->selectedItems().isEmpty()) {
        ERROR(this, QStringLiteral("Please select an Employee from the Access List to remove."));
        return;
    }
    {
        auto grants = openGrants(kind_);
        // A grant that is already gone needs no word; one that stays because another
        // workstation holds its row must not look removed.
        if (data::hasGrant(*grants, me(), chosen.toString().toStdString())) deleteUnderLock(*grants, this);
        grants->CLOSE();
    }
    POPULATEACCESSUSERS();
    POPULATENOACCESSUSERS();
}

// ---- the received-grants dialog -----------------------------------------------------------------

ReceivedGrantsDialog::ReceivedGrantsDialog(QWidget* owner, const window::DialogResource& resource,
                                           data::GrantKind kind)
    : GrantTablesDialog(owner, resource, kind) {
    grants_->SETORDER(std::string("ACCESS_ID"));
    POPULATEACCESSUSERS();
}

void ReceivedGrantsDialog::POPULATEACCESSUSERS() {
    std::vector<std::pair<QString, QVariant>> entries;
    if (employees_ && grants_) {
        employees_->SETORDER(std::string("NAME_ID"));
        const std::string viewer = me();
        table::forEachRowUnderKey(
            *grants_, table::Value(viewer), [&] { return idKey(grants_->getText("ACCESS_ID")) == viewer; },
            [&] {
                if (findEmployee(*employees_, grants_->getText("NAME_ID"))) {
                    const QString name =
                        window::screenText(employees_->NAME(), table::codePageOf(*employees_), Trim::None);
                    entries.emplace_back(name, name);
                }
            });
    }
    refill(control<window::ListBox>(QStringLiteral("LISTBOXACCESS")), entries);
}

// ---- the four dialogs ---------------------------------------------------------------------------

MSGUSERACCESS::MSGUSERACCESS(QWidget* owner)
    : AccessListDialog(owner, resources::MsgAccessListDialog(), data::GrantKind::Messages) {}

CALENDARUSERS::CALENDARUSERS(QWidget* owner)
    : AccessListDialog(owner, resources::CalendarUsersDialog(), data::GrantKind::Calendar) {}

MSGYOURACCESSLIST::MSGYOURACCESSLIST(QWidget* owner)
    : ReceivedGrantsDialog(owner, resources::MsgYourAccessListDialog(), data::GrantKind::Messages) {}

YOURACCESSLIST::YOURACCESSLIST(QWidget* owner)
    : ReceivedGrantsDialog(owner, resources::YourAccessListDialog(), data::GrantKind::Calendar) {}

} // namespace tp::messages
