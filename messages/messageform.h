#pragma once
// The message form: takes a new phone message for an employee (ADDMESSAGE) and sends its
// alerts, or shows a stored one (EDITMESSAGE) to mark it read, save changes, delete or print
// it. It works on its caller's open message table and never closes it; because the caller's
// timer may move that table while the form is open, every read, lock and write first goes
// back to the form's own record.
#include <memory>
#include <string>

#include "data/tables.h"
#include "frame/session.h"
#include "platform/runtime/date.h"
#include "platform/window/dialog.h"

namespace tp::report {
class RpReport;
}

namespace tp::messages {

// Points the layout "message.rpt" at every message of one recipient (the seek and the while
// on ID_TO, with the id pasted as a literal) and names the recipient in its heading.
void selectRecipient(report::RpReport& report, const std::string& idTo, const QString& recipientName);

// The layout half: the controls of dialog resource "_MessageForm".
class MESSAGEFORM_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit MESSAGEFORM_(QWidget* owner);
};

class MESSAGEFORM : public MESSAGEFORM_ {
    Q_OBJECT
public:
    // `messages` is the caller's open message table; it must outlive the form.
    MESSAGEFORM(QWidget* owner, data::MESSAGESERVER& messages);
    ~MESSAGEFORM() override;

    // New-message mode for the recipient `nameId`; with `shownName` (as the list the recipient was
    // picked from showed it), only while the row of that id still carries the name.
    MESSAGEFORM& ADDMESSAGE(const std::string& nameId, const QString& shownName = {});
    // What a box names when a new message or a change to one did not land.
    static QString notSavedWhat();
    static QString moveNotSavedWhat();
    // Reading mode on the message of record number `recno`.
    MESSAGEFORM& EDITMESSAGE(long recno);
    // The message is one of the signed-in user's own list: Ok marks it read, saves or deletes it
    // only while its recipient is still the user as their row is now.
    MESSAGEFORM& OWNMESSAGE();
    // The box when an own message's recipient is no longer the user.
    static QString notYoursText();
    // The box when the message the form shows was deleted, or its recipient's id changed, since
    // it was opened: nothing of it is changed.
    static QString goneText();
    // OK on a new message whose form opened while another program held the employee table alone:
    // the people are shown now, and nothing was saved yet.
    static QString readLateText();

    void SCATTER();
    void GATHER();

    bool ISADDING() const { return adding_; }
    // True while the alerts of a new message go out: the form is inert until they are done.
    bool alerting() const { return alerting_; }
    const std::string& OID_TO() const { return idTo_; }
    long recordNumber() const { return recno_; }
    // The accepted alert addresses (empty when none).
    const std::string& ALERT_EMAIL() const { return alertEmail_; }
    const std::string& ALERT_PAGER() const { return alertPager_; }
    const std::string& ALERT_CELL() const { return alertCell_; }

public slots:
    void BUTTON_OK();
    void BUTTON_DELETE();
    void BUTTON_CANCEL();
    void BUTTON_PRINT();
    // The close box and Escape; refused while the alerts go out.
    void reject() override;

protected:
    void editFocusChange(QWidget* control, bool gained) override;
    void closing() override;

private:
    // Goes back to the form's record; true when it still holds the message the form was
    // opened on (not deleted, same recipient).
    bool backToMessage();
    QString text(const char* name) const;
    void setText(const char* name, const QString& value);
    bool ticked(const char* name) const;
    void setTicked(const char* name, bool on);
    QString employeeName(const std::string& nameId, bool* found = nullptr);
    void showCallTime();
    // A new message's recipient (idTo_, as shownTo_ showed them) and who takes it, looked up in
    // the open employee table, with the recipient's alert boxes.
    void showPeople();
    // Says why the message's row could not be locked (right after the refusal).
    void lockRefused();
    void sendAlerts();

    data::MESSAGESERVER& messages_;
    std::unique_ptr<data::EMPSERVER> employees_;
    std::string toName_; // the new message's recipient as shown (table text, trimmed)
    QString shownTo_;    // the new message's recipient as the list that asked for it showed them
    // What the picked recipient's row held at the opening (Gone: the message keeps the id asked for).
    PickedRow recipient_ = PickedRow::Same;
    std::string recipientUnread_; // the driver's words for a refused read of the recipient's row
    bool own_ = false;            // reading one of the user's own messages
    // Whether an own message is still addressed to the user as they are now; else says so (or
    // the user cannot be told apart, after its box) and ends the form.
    bool stillTheUsers();
    // Whether the row of the new message's recipient id still carries the name shown.
    PickedRow recipientAsShown();
    // Writes the locked message's changes and releases its lock; false, with the box said, when
    // they did not land.
    [[nodiscard]] bool storedUnlocked(const QString& what);
    bool adding_ = false;
    bool alerting_ = false;
    std::string idTo_;     // new message: the recipient; reading: the message's ID_TO
    long recno_ = 0;       // reading: the record given to EDITMESSAGE
    Date callDate_;        // what MDATE shows
    std::string callTime_; // what MTIME shows, stored as HH:MM
    std::string alertEmail_, alertPager_, alertCell_;
};

} // namespace tp::messages
