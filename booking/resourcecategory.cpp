#include "booking/resourcecategory.h"

#include <QLineEdit>
#include <QPushButton>

#include "booking/common.h"
#include "data/ids.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/storedvalues.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/booking.h"

namespace tp::booking {

using table::Value;

RESOURCECATEGORY_::RESOURCECATEGORY_(QWidget* owner)
    : window::DataDialog(owner, resources::ResourceCategoryDialog()) {}

QString RESOURCECATEGORY::addFailedText() {
    return QStringLiteral("There was an error attempting to add a new record.  Try again later.");
}
QString RESOURCECATEGORY::lockFailedText() {
    return QStringLiteral(
        "There was an error attempting to lock the record for the change. Please try again later.");
}
QString RESOURCECATEGORY::deletedElsewhereText() {
    return QStringLiteral("This resource category has been deleted at another workstation.");
}
QString RESOURCECATEGORY::renamedElsewhereText() {
    return QStringLiteral("This resource category has been renamed at another workstation since it was shown "
                          "here.  Nothing was saved: the name shown now is the stored one.");
}
QString RESOURCECATEGORY::notSavedWhat() {
    return QStringLiteral("The resource category");
}

QString RESOURCECATEGORY::noFreeIdText() {
    return QStringLiteral("No more resource category numbers are free.");
}
QString RESOURCECATEGORY::hasResourcesText() {
    return QStringLiteral(
        "There are Resources in this Resource Category.  Please delete those resources before "
        "deleting this Resource Category.");
}

RESOURCECATEGORY::RESOURCECATEGORY(QWidget* owner) : RESOURCECATEGORY_(owner) {
    refused_ = refuseBelowSuperUser(*this, owner);
    if (refused_) return;
    // The name typed here goes to the category table: its code page says what it may hold.
    data::RESTYPESSERVER types;
    window::useTableCodePage(this, table::codePageOf(types));
    (void)types.CLOSE(); // only read
}

QString RESOURCECATEGORY::MRESOURCECATEGORY() const {
    return control<QLineEdit>(QStringLiteral("MRESOURCECATEGORY"))->text();
}

void RESOURCECATEGORY::MRESOURCECATEGORY(const QString& text) {
    control<QLineEdit>(QStringLiteral("MRESOURCECATEGORY"))->setText(text);
}

RESOURCECATEGORY& RESOURCECATEGORY::ADDCATEGORY() {
    ISADDING_ = true;
    THISID_.clear();
    control<QPushButton>(QStringLiteral("BUTTON_SAVE"))->setText(QStringLiteral("Add"));
    control(QStringLiteral("BUTTON_DELETE"))->hide();
    MRESOURCECATEGORY(QString());
    return *this;
}

RESOURCECATEGORY& RESOURCECATEGORY::EDITCATEGORY(const std::string& id) {
    THISID_ = id;
    readStored();
    return *this;
}

data::FormValues RESOURCECATEGORY::formValues(CodePage cp) const {
    return {{"RT_DESC", window::tableText(MRESOURCECATEGORY(), cp, Trim::Both)}};
}

void RESOURCECATEGORY::readStored() {
    edited_.forget();
    data::RESTYPESSERVER types;
    types.SETORDER(std::string("RESTYPE_ID"));
    if (data::seekKeyedRow(types, "RESTYPE_ID", "RESTYPE_ID", THISID_)) {
        MRESOURCECATEGORY(window::screenText(types.RT_DESC(), table::codePageOf(types), Trim::Both));
        edited_.read(types, formValues(table::codePageOf(types)));
    }
    (void)types.CLOSE(); // only read
}

void RESOURCECATEGORY::BUTTON_SAVE() {
    if (refused_) return;
    data::RESTYPESSERVER types;
    types.SETORDER(std::string("RESTYPE_ID"));
    const std::string name = window::tableText(MRESOURCECATEGORY(), table::codePageOf(types), Trim::Both);
    QString refusal;
    data::WriteFailure failure;
    if (ISADDING_) {
        // The id is chosen and the row appended under the table's id lock, so that two
        // workstations adding at once never share an id, and a deleted category's id is
        // never handed out again.
        data::NewIdError why = data::NewIdError::None;
        const bool appended = [&] {
            IdLockWaitFeedback waiting;
            return !data::appendWithNewId(types, data::IdRule::Padded, "RESTYPE_ID", &why, &failure).empty();
        }();
        if (!appended) {
            (void)types.CLOSE(); // nothing was appended
            if (failure)
                tellNotSaved(this, notSavedWhat(), failure);
            else
                NOTICE(this, why == data::NewIdError::NoFreeId ? noFreeIdText() : addFailedText());
            return;
        }
        types.RT_DESC(name);
        failure = data::commitOf(types);
        // The new row without its name goes again; where that is refused too it stays nameless.
        if (failure) [[maybe_unused]]
            const data::WriteFailure left = data::deleteOf(types);
        (void)types.UNLOCK(); // the commits above wrote the row or said why not
    } else if (!THISID_.empty()) {
        // Deleted at another workstation since the dialog read it: the rename would be lost.
        const bool found = data::seekKeyedRow(types, "RESTYPE_ID", "RESTYPE_ID", THISID_);
        // A seek the table could not make (its index held elsewhere past the wait, say) does
        // not mean the category is gone: the rename is not saved, for that cause.
        if (!found) failure = data::writeFailureOf(types);
        switch (found     ? data::lockRowWithId(types, types.RECNO(), "RESTYPE_ID", THISID_)
                : failure ? data::RowLock::Refused
                          : data::RowLock::Gone) {
        case data::RowLock::Held: {
            // A name another administrator gave it meanwhile is not put back: the dialog stays,
            // with the stored name, for the user to decide again.
            const data::EditedRow::Changes changes =
                edited_.changes(types, formValues(table::codePageOf(types)));
            if (changes.conflict) {
                // Nothing was changed under the lock.
                (void)types.UNLOCK();
                (void)types.CLOSE();
                readStored();
                NOTICE(this, renamedElsewhereText());
                return;
            }
            if (changes.has("RT_DESC")) {
                types.RT_DESC(name);
                failure = data::commitOf(types);
            }
            (void)types.UNLOCK(); // the commit above wrote the row or said why not
            break;
        }
        case data::RowLock::Refused:
            if (!failure) refusal = textWithCause(lockFailedText(), data::lockRefusalOf(types));
            break;
        case data::RowLock::Gone:
            refusal = deletedElsewhereText();
            break;
        }
    }
    (void)types.CLOSE(); // its change committed itself above
    if (failure) {
        // The dialog stays with the name typed, for another try.
        tellNotSaved(this, notSavedWhat(), failure);
        return;
    }
    if (!refusal.isEmpty()) NOTICE(this, refusal);
    endDialog(1);
}

void RESOURCECATEGORY::BUTTON_CANCEL() {
    endDialog(0);
}

namespace {

// True when a resource (not marked deleted) belongs to the category, as the table is now.
bool categoryHasResources(const std::string& categoryId) {
    data::RESOURCESERVER resources;
    resources.SETORDER(std::string("RESTYPE_ID"));
    const bool has = data::seekKeyedRow(resources, "RESTYPE_ID", "RESTYPE_ID", categoryId);
    (void)resources.CLOSE(); // only read
    return has;
}

} // namespace

void RESOURCECATEGORY::BUTTON_DELETE() {
    if (refused_ || ISADDING_ || THISID_.empty()) return;
    // A category with resources is kept: its resources would vanish from every view. Asked
    // first only to spare a useless question; the answer counts after the check below.
    if (categoryHasResources(THISID_)) {
        ERROR(this, hasResourcesText());
        return;
    }
    if (!YESORNO(this, QStringLiteral("Delete Resource Category"),
                 QStringLiteral("Ok to Delete resource category ") + MRESOURCECATEGORY().trimmed() +
                     QStringLiteral("?")))
        return;
    // Another workstation may have added a resource to it while the question was up. Checked
    // again with the category's row locked: the resource administration locks that row too
    // while it adds a resource to the category.
    data::RESTYPESSERVER types;
    types.SETORDER(std::string("RESTYPE_ID"));
    const bool found = data::seekKeyedRow(types, "RESTYPE_ID", "RESTYPE_ID", THISID_);
    bool hasResources = false;
    data::WriteFailure notDeleted;
    const data::RowLock lock =
        found ? data::deleteRowWithId(
                    types, types.RECNO(), "RESTYPE_ID", THISID_,
                    [&] { return categoryHasResources(THISID_); }, &hasResources, {}, {}, &notDeleted)
              : data::RowLock::Gone;
    const data::WriteFailure refused =
        lock == data::RowLock::Refused ? data::lockRefusalOf(types) : data::WriteFailure{};
    (void)types.CLOSE(); // the delete committed itself above
    if (lock == data::RowLock::Refused) {
        ERROR(this, lockToUpdateText(refused));
        return;
    }
    if (notDeleted) {
        tellNotSaved(this, QStringLiteral("The deletion of the category"), notDeleted);
        return;
    }
    if (hasResources) {
        ERROR(this, hasResourcesText());
        return;
    }
    endDialog(1);
}

} // namespace tp::booking
