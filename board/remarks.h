#pragma once
// The saved remarks: each user's own list of comments to drop into the sign in/out dialog's
// comments box. "Frequently Used Remarks" (REMARKSADMIN) lists the user's remarks and adds,
// edits, deletes and picks them; "Remarks" (EDITREMARKS) edits one. Each operation opens a
// remarks table of its own and closes it when it ends; the list dialog holds none open.
#include <QString>

#include <string>

#include "data/writefailure.h"
#include "frame/session.h"
#include "platform/window/dialog.h"

namespace tp::data {
class REMARKS;
}

namespace tp::window {
class ListBox;
class MultiLineEdit;
} // namespace tp::window

namespace tp::board {

// A window that takes a picked remark (the sign in/out dialog and the batch dialog).
class RemarksOwner {
public:
    virtual ~RemarksOwner() = default;
    // Replaces the window's comment with the remark.
    virtual void REMARKSSELECTED(const QString& text) = 0;
};

// The edited remark is no longer the user's, or gone: nothing was written.
QString remarkGoneText();
// Shown when a remark's row cannot be locked, with why.
QString remarkLockedText(const data::WriteFailure& refused);

// ---- the list ----

class REMARKSADMIN_ : public window::DialogWindow {
    Q_OBJECT
public:
    explicit REMARKSADMIN_(QWidget* owner);
    window::ListBox* LBREMARKS() const;
};

class REMARKSADMIN : public REMARKSADMIN_ {
    Q_OBJECT
public:
    // Lists the logged-in user's remarks. A picked remark goes to `owner` when it is a
    // RemarksOwner.
    explicit REMARKSADMIN(QWidget* owner);

    // The user whose remarks are listed (the signed-in user as their row was when the dialog
    // opened or last checked; empty when they could not be told apart).
    const std::string& NAME_ID() const { return nameId_; }
    // Reads the user's remarks afresh into the list, in the order of their first 15
    // characters, and makes the first one current.
    void BUILDLISTBOX();

    static QString deleteTitle();    // "Delete Item"
    static QString deleteQuestion(); // "Ok to delete item?"

public slots:
    void BUTTON_SELECT();
    void BUTTON_ADD();
    void BUTTON_EDIT();
    void BUTTON_DELETE();
    void BUTTON_EXIT();

private:
    // The current entry's record number and text; false when the list has none.
    bool currentEntry(long& recordNumber, QString& text) const;
    // Where the signed-in user stands now against the id the list was read under: the dialog
    // follows them to the id they were found again under; when they cannot be told apart a box
    // has said so, and the list shows nothing.
    UserNow followUser();
    // Whether the list is still the user's before a step on one of its remarks: when they were
    // renumbered since it was read, says so and reads it again under their id (listStillTheUsers).
    bool listStillTheUsers();

    std::string nameId_;
};

// ---- the editor ----

// What the editor works on: the caller's open remarks table (the caller opens and closes it),
// the row to change (0 when adding) and its text as listed.
struct RemarkToEdit {
    data::REMARKS* table = nullptr;
    long recordNumber = 0;
    QString text;
};

class EDITREMARKS_ : public window::DialogWindow {
    Q_OBJECT
public:
    explicit EDITREMARKS_(QWidget* owner);
    window::MultiLineEdit* MREMARKS() const;
};

class EDITREMARKS : public EDITREMARKS_ {
    Q_OBJECT
public:
    EDITREMARKS(QWidget* owner, const RemarkToEdit& remark);

    // Adding appends a new remark of the logged-in user; otherwise the remembered row changes.
    void setAdding(bool adding) { adding_ = adding; }
    bool adding() const { return adding_; }

public slots:
    void BUTTON_OK();
    void BUTTON_CANCEL();

private:
    RemarkToEdit remark_;
    bool adding_ = false;
};

// Goes to a remembered remark row and tells whether it is still there and still belongs to
// `ownerId` (another workstation of the same user may have deleted it meanwhile, or a re-index
// renumbered the rows).
bool goToOwnRemark(data::REMARKS& remarks, long recordNumber, const std::string& ownerId);

} // namespace tp::board
