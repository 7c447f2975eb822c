#include "board/remarks.h"

#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/listreader.h"
#include "frame/session.h"
#include "frame/sharedwindows.h"
#include "frame/writefailure.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/controls.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/remarks.h"

namespace tp::board {

QString remarkLockedText(const data::WriteFailure& refused) {
    return lockToUpdateText(refused);
}

QString remarkGoneText() {
    return QStringLiteral("This remark was deleted or changed at another workstation; your change was not "
                          "saved.");
}

bool goToOwnRemark(data::REMARKS& remarks, long recordNumber, const std::string& ownerId) {
    if (recordNumber <= 0 || !remarks.GOTO(recordNumber)) return false;
    return !remarks.EOF_() && !remarks.DELETED() && remarks.RECNO() == recordNumber &&
           trim(remarks.NAME_ID()) == trim(ownerId);
}

// ---- the list ----

REMARKSADMIN_::REMARKSADMIN_(QWidget* owner) : DialogWindow(owner, resources::RemarksAdminDialog()) {}

window::ListBox* REMARKSADMIN_::LBREMARKS() const {
    return control<window::ListBox>(QStringLiteral("LBREMARKS"));
}

REMARKSADMIN::REMARKSADMIN(QWidget* owner) : REMARKSADMIN_(owner) {
    // The remarks of the user as their row is now; nobody's when they cannot be told apart.
    nameId_ = signedInUserId(owner);
    BUILDLISTBOX();
}

UserNow REMARKSADMIN::followUser() {
    const std::string me = signedInUserId(this);
    if (me.empty()) {
        // Nobody's remarks.
        nameId_.clear();
        LBREMARKS()->clear();
        return UserNow::Lost;
    }
    const bool same = trim(me) == trim(nameId_);
    nameId_ = me;
    return same ? UserNow::Same : UserNow::Changed;
}

bool REMARKSADMIN::listStillTheUsers() {
    return tp::listStillTheUsers(this, followUser(), [this] { BUILDLISTBOX(); });
}

QString REMARKSADMIN::deleteTitle() {
    return QStringLiteral("Delete Item");
}

QString REMARKSADMIN::deleteQuestion() {
    return QStringLiteral("Ok to delete item?");
}

void REMARKSADMIN::BUILDLISTBOX() {
    window::ListBox* list = LBREMARKS();
    list->clear();
    const std::string id = trim(nameId_);
    data::REMARKS remarks;
    // The tag leads with the owner's id: the user's remarks lie together. Ids are compared
    // whole, so another user's remarks never join the list.
    table::RangeWalked walked;
    if (!id.empty() && remarks.isOpen() && remarks.SETORDER(std::string("NAME_ID")))
        walked = table::forEachRowUnderKey(
            remarks, table::Value(padRight(id, 4)), [&] { return trim(remarks.NAME_ID()) == id; },
            [&] {
                list->addItem(window::screenText(remarks.COMMENTS(), table::codePageOf(remarks), Trim::Both),
                              QVariant::fromValue<qlonglong>(remarks.RECNO()));
            });
    const std::string path = remarks.table().path();
    (void)remarks.CLOSE(); // only read
    if (list->count() > 0) list->setCurrentRow(0);
    if (!walked.whole) ERROR(this, listNotWholeText(path, walked.failure));
}

bool REMARKSADMIN::currentEntry(long& recordNumber, QString& text) const {
    const window::ListBox* list = LBREMARKS();
    const QVariant value = list->value();
    if (!value.isValid()) return false;
    recordNumber = static_cast<long>(value.toLongLong());
    text = list->currentText();
    return true;
}

void REMARKSADMIN::BUTTON_SELECT() {
    long recordNumber = 0;
    QString text;
    if (currentEntry(recordNumber, text)) {
        // A remark of a list read under an id that is no longer the user's is not handed on.
        if (!listStillTheUsers()) return;
        if (auto* receiver = dynamic_cast<RemarksOwner*>(owner())) receiver->REMARKSSELECTED(text);
    }
    endDialog(1);
}

void REMARKSADMIN::BUTTON_EXIT() {
    endDialog(0);
}

void REMARKSADMIN::BUTTON_ADD() {
    // Under the id the user has now; the list is read again afterwards either way.
    if (followUser() == UserNow::Lost) return;
    data::REMARKS remarks;
    {
        EDITREMARKS editor(this, {&remarks, 0, QString()});
        editor.setAdding(true);
        editor.SHOW();
    }
    (void)remarks.CLOSE(); // the editor committed its change and looked at it
    BUILDLISTBOX();
}

void REMARKSADMIN::BUTTON_EDIT() {
    long recordNumber = 0;
    QString text;
    if (!currentEntry(recordNumber, text)) return;
    if (!listStillTheUsers()) return;
    data::REMARKS remarks;
    remarks.GOTO(recordNumber);
    {
        EDITREMARKS editor(this, {&remarks, recordNumber, text});
        editor.SHOW();
    }
    (void)remarks.CLOSE(); // the editor committed its change and looked at it
    BUILDLISTBOX();
}

void REMARKSADMIN::BUTTON_DELETE() {
    long recordNumber = 0;
    QString text;
    if (!currentEntry(recordNumber, text)) return;
    if (!YESORNO(this, deleteTitle(), deleteQuestion())) return;
    // Checked after the question: the user may have been renumbered while it was up.
    if (!listStillTheUsers()) return;
    data::REMARKS remarks;
    data::WriteFailure failure;
    if (goToOwnRemark(remarks, recordNumber, nameId_)) {
        data::WriteFailure refused;
        if (remarks.RLOCK())
            failure = data::deleteOf(remarks);
        else
            refused = data::lockRefusalOf(remarks);
        (void)remarks.UNLOCK(); // the delete committed itself or said why not
        if (refused) NOTICE(this, remarkLockedText(refused));
    }
    (void)remarks.CLOSE();
    if (failure) tellNotSaved(this, QStringLiteral("The deletion of the remark"), failure);
    BUILDLISTBOX();
}

// ---- the editor ----

EDITREMARKS_::EDITREMARKS_(QWidget* owner) : DialogWindow(owner, resources::EditRemarksDialog()) {}

window::MultiLineEdit* EDITREMARKS_::MREMARKS() const {
    return control<window::MultiLineEdit>(QStringLiteral("MREMARKS"));
}

EDITREMARKS::EDITREMARKS(QWidget* owner, const RemarkToEdit& remark) : EDITREMARKS_(owner), remark_(remark) {
    if (remark_.table) window::useTableCodePage(this, table::codePageOf(*remark_.table));
    MREMARKS()->setText(remark_.text.trimmed());
    MREMARKS()->setFocus();
}

void EDITREMARKS::BUTTON_OK() {
    data::REMARKS* remarks = remark_.table;
    const std::string text = window::tableText(
        MREMARKS()->text(), remarks ? table::codePageOf(*remarks) : CodePage::CP437, Trim::Both);
    data::WriteFailure failure;
    if (remarks) {
        // A remark is written under the user's id only while that id is still the user's.
        const std::string user = signedInUserId(this);
        if (user.empty()) return;
        if (adding_) {
            failure = data::appendOf(*remarks);
            if (!failure) {
                remarks->NAME_ID(user);
                remarks->COMMENTS(text);
                failure = data::commitOf(*remarks);
            }
        } else if (!goToOwnRemark(*remarks, remark_.recordNumber, user)) {
            // Only the user's own remark, still where the list saw it, is changed; one that is
            // gone or another's now is not written, and the user is told so, not shown a save.
            NOTICE(this, remarkGoneText());
            endDialog(0);
            return;
        } else if (remarks->RLOCK()) {
            remarks->COMMENTS(text);
            failure = data::commitOf(*remarks);
        } else {
            // The editor keeps the text for another try.
            NOTICE(this, remarkLockedText(data::lockRefusalOf(*remarks)));
            return;
        }
        (void)remarks->UNLOCK(); // the commits above wrote the row or said why not
    }
    if (failure) {
        // The editor keeps the text for another try.
        tellNotSaved(this, QStringLiteral("The remark"), failure);
        return;
    }
    endDialog(1);
}

void EDITREMARKS::BUTTON_CANCEL() {
    endDialog(0);
}

} // namespace tp::board
