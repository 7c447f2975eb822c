#include "messages/accesslist.h"

#include "data/conventions.h"
#include "data/factory.h"
#include "data/keyedrow.h"
#include "data/writefailure.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "frame/startupcheck.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/messageform.h"

namespace tp::messages {

namespace {

std::string grantClassName(data::GrantKind kind) {
    return kind == data::GrantKind::Messages ? "MSGUSERSSERVER" : "CALUSERSSERVER";
}

std::unique_ptr<data::OfficeServer> openGrants(data::GrantKind kind) {
    return data::makeServer(grantClassName(kind));
}

} // namespace

// ---- the tables both dialogs hold ----------------------------------------------------------------

GrantTablesDialog::GrantTablesDialog(QWidget* owner, const window::DialogResource& resource,
                                     data::GrantKind kind)
    : DataDialog(owner, resource), kind_(kind), lists_(std::make_unique<ListReader>()) {}

GrantTablesDialog::~GrantTablesDialog() {
    closeTables();
}

void GrantTablesDialog::BUTTON_CLOSE() {
    endDialog(0);
}

ListSource GrantTablesDialog::openEmployees() {
    // The grants listed are those of the user as their row is now: an id another program has
    // given to someone else lists nobody's.
    user_.clear();
    return signedInUserNow(this, employees_, [this](const SignedInUser& me) {
        user_ = me ? data::employeeIdKey(me.nameId) : std::string();
    });
}

data::OfficeServer* GrantTablesDialog::grants() {
    if (!grants_) grants_ = openGrants(kind_);
    return grants_.get();
}

ListSource GrantTablesDialog::grantsOfUser(const char* side, window::ListBox* list,
                                           std::function<void(const std::string& other)> found) {
    list->clear();
    const std::string field = side;
    const std::string otherField = field == "NAME_ID" ? "ACCESS_ID" : "NAME_ID";
    ListSource source;
    source.use = [this]() -> table::DBSERVER* {
        if (!employees_ || !employees_->isOpen() || user_.empty()) return nullptr;
        employees_->SETORDER(std::string("NAME_ID"));
        return grants();
    };
    source.order = field;
    source.range = [this](table::DBSERVER&) { return table::KeyRange(table::Value(user_)); };
    source.list = list;
    source.row = [this, field, otherField, found = std::move(found)](table::DBSERVER&) {
        if (data::employeeIdKey(grants_->getText(field)) != user_) return;
        const std::string other = data::employeeIdKey(grants_->getText(otherField));
        // Someone who could not be read is not someone who is gone: the list is not whole.
        const table::KeyedRow employee = data::findEmployeeId(*employees_, other);
        if (employee == table::KeyedRow::Unreadable) listNotWhole(employees_->table());
        if (employee == table::KeyedRow::Found) found(other);
    };
    return source;
}

bool GrantTablesDialog::filling() const {
    return lists_->reading();
}

void GrantTablesDialog::closeTables() {
    // No step of the reading may run on a closed table.
    lists_->stop();
    // Each grant and removal committed itself and was looked at where it was made.
    if (grants_) {
        (void)grants_->CLOSE();
        grants_.reset();
    }
    if (employees_) {
        (void)employees_->CLOSE(); // only read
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
    POPULATELISTS();
}

window::ListBox* AccessListDialog::list(const char* name) const {
    return control<window::ListBox>(QString::fromLatin1(name));
}

void AccessListDialog::enableChanges(bool on) {
    for (const char* name : {"BUTTON_GRANT", "BUTTON_REMOVE"})
        control(QString::fromLatin1(name))->setEnabled(on);
}

void AccessListDialog::POPULATELISTS() {
    // A grant or removal acts on what the lists show: not before they are whole.
    enableChanges(false);
    std::vector<ListSource> sources;
    sources.push_back(openEmployees());
    sources.push_back(POPULATEACCESSUSERS());
    sources.push_back(POPULATENOACCESSUSERS());
    // A list a refused read cut short takes no grant or removal (it would act on what it lacks):
    // they read the lists again first (listsForStep).
    lists_->read(std::move(sources), [this] { enableChanges(true); });
}

ListSource AccessListDialog::POPULATEACCESSUSERS() {
    window::ListBox* access = list("LISTBOXACCESS");
    return grantsOfUser("NAME_ID", access, [this, access](const std::string& grantee) {
        access->addItem(window::screenText(employees_->NAME(), table::codePageOf(*employees_), Trim::Right),
                        QString::fromStdString(grantee));
    });
}

ListSource AccessListDialog::POPULATENOACCESSUSERS() {
    window::ListBox* others = list("LISTBOXNOACCESS");
    others->clear();
    ListSource source;
    source.use = [this]() -> table::DBSERVER* {
        return !user_.empty() && grants() ? employees_.get() : nullptr;
    };
    source.order = "NAME";
    source.list = others;
    source.row = [this, others](table::DBSERVER&) {
        const std::string id = data::employeeIdKey(employees_->NAME_ID());
        if (id == user_) return;
        // A grant that could not be read may be there: the list is not whole.
        const table::KeyedRow grant = data::findGrant(*grants_, user_, id);
        if (grant == table::KeyedRow::Unreadable) listNotWhole(grants_->table());
        if (grant == table::KeyedRow::Found) return;
        others->addItem(window::screenText(employees_->NAME(), table::codePageOf(*employees_), Trim::Right),
                        QString::fromStdString(id));
    };
    return source;
}

bool AccessListDialog::listsForStep() {
    if (filling() || writing_.busy()) return false;
    // A grant table that could not be opened is opened again by the write itself, in a turn of
    // the event loop of its own (writeGrants); lists a refused read cut short are read again.
    if (lists_->cut()) POPULATELISTS();
    return !filling() && !lists_->cut();
}

void AccessListDialog::BUTTON_GRANT() {
    if (!listsForStep()) return;
    const QVariant chosen = list("LISTBOXNOACCESS")->value();
    if (!chosen.isValid() || list("LISTBOXNOACCESS")->selectedItems().isEmpty()) {
        ERROR(this, QStringLiteral("Please select an Employee to add to your Access List."));
        return;
    }
    const std::string grantee = data::employeeIdKey(chosen.toString().toStdString());
    const std::string me = stillAsListed(grantee, list("LISTBOXNOACCESS")->currentText());
    if (me.empty()) return;
    writeGrants([this, me, grantee](data::OfficeServer& grants) {
        // Write the ids only into a row that the append made: a refused append leaves the
        // table standing on some existing row.
        data::WriteFailure failure = data::appendOf(grants);
        if (!failure) {
            grants.FIELDPUT("NAME_ID", table::Value(me));
            grants.FIELDPUT("ACCESS_ID", table::Value(grantee));
            // A refused write takes the new row back.
            failure = data::commitOf(grants);
            (void)grants.UNLOCK(); // the commit above wrote the row or said why not
        }
        if (failure) tellNotSaved(this, grantNotSavedWhat(), failure);
    });
}

void AccessListDialog::BUTTON_REMOVE() {
    if (!listsForStep()) return;
    const QVariant chosen = list("LISTBOXACCESS")->value();
    if (!chosen.isValid() || list("LISTBOXACCESS")->selectedItems().isEmpty()) {
        ERROR(this, QStringLiteral("Please select an Employee from the Access List to remove."));
        return;
    }
    const std::string grantee = chosen.toString().toStdString();
    const std::string me = stillAsListed(grantee, list("LISTBOXACCESS")->currentText());
    if (me.empty()) return;
    writeGrants([this, me, grantee](data::OfficeServer& grants) {
        // A grant that is already gone needs no word; one that stays because another
        // workstation holds its row, or because its read was refused, must not look removed.
        switch (data::findGrant(grants, me, grantee)) {
        case table::KeyedRow::Found:
            deleteUnderLock(grants, this);
            break;
        case table::KeyedRow::None:
            break;
        case table::KeyedRow::Unreadable:
            tellNotSaved(this, QStringLiteral("The deletion"), data::writeFailureOf(grants));
            break;
        }
    });
}

QString AccessListDialog::grantNotSavedWhat() {
    return QStringLiteral("The access you granted");
}

std::string AccessListDialog::stillAsListed(const std::string& id, const QString& shownName) {
    // An employee table that could not be opened is opened again, or says why not.
    if (!employees_ || !openedOrTold(this, *employees_)) return {};
    // The grant is the user's own: written under the user's id only while it is still theirs.
    const std::string me = signedInUserId(this, employees_.get());
    if (me.empty()) return {};
    // The lists are of the id they were read under: renumbered since, the user's grants are those
    // under their id now, and what the lists show is not what a grant or removal would change
    // (a removal would find nothing under the new id, while the grant under the old one lets the
    // grantee read the new holder's things).
    const UserNow now = data::employeeIdKey(me) == user_ ? UserNow::Same : UserNow::Changed;
    if (!listStillTheUsers(this, now, [this] { POPULATELISTS(); })) return {};
    std::string refusal;
    const PickedRow picked = seekPickedRow(*employees_, id, shownName, &refusal);
    if (picked == PickedRow::Same) return data::employeeIdKey(me);
    NOTICE(this, pickedRowText(picked, refusal));
    POPULATELISTS();
    return {};
}

bool AccessListDialog::grantsWritable() const {
    return grants_ && grants_->isOpen() && !grants_->table().isReadOnly();
}

void AccessListDialog::writeGrants(std::function<void(data::OfficeServer&)> write) {
    enableChanges(false);
    // The grant table the lists were read from takes the change at once: on a slow file server
    // an opening of its own would hold the program for its whole length.
    if (grantsWritable()) {
        write(*grants_);
        POPULATELISTS();
        return;
    }
    // The reading could not open it: it is opened again, in a turn of the event loop of its
    // own, and the change made there.
    lists_->stop();
    if (grants_) (void)grants_->CLOSE(); // nothing was written through it
    grants_.reset();
    const std::string className = grantClassName(kind_);
    writing_.start({className}, [this, className, write = std::move(write)](OpenedTables& opened) {
        if (isClosed()) return;
        grants_ = opened.take(className);
        if (grants_) write(*grants_);
        POPULATELISTS();
    });
}

// ---- the received-grants dialog -----------------------------------------------------------------

ReceivedGrantsDialog::ReceivedGrantsDialog(QWidget* owner, const window::DialogResource& resource,
                                           data::GrantKind kind)
    : GrantTablesDialog(owner, resource, kind) {
    POPULATEACCESSUSERS();
}

void ReceivedGrantsDialog::POPULATEACCESSUSERS() {
    auto* owners = control<window::ListBox>(QStringLiteral("LISTBOXACCESS"));
    std::vector<ListSource> sources;
    sources.push_back(openEmployees());
    sources.push_back(grantsOfUser("ACCESS_ID", owners, [this, owners](const std::string&) {
        const QString name =
            window::screenText(employees_->NAME(), table::codePageOf(*employees_), Trim::None);
        owners->addItem(name, name);
    }));
    lists_->read(std::move(sources));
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
