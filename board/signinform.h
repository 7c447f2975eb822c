#pragma once
// The sign in/out dialog "Sign In/Out": one employee's status, expected return and comments,
// written by Apply through StatusChange. Opened by the main window on the logged-in user's own
// row (LOGINNAME) and by the status board on the selected employee (EDITFROMLISTVIEW, after
// the board has set FROMEXPLORER). It also counts the shown employee's unread phone messages
// on its own message table, at every show, expose and activation and at each tick of its
// message timer, and comes to the front at a tick that finds some.
//
// The board opens it like this:
//     SIGNINFORM dialog(board);
//     dialog.FROMEXPLORER(true);
//     dialog.EDITFROMLISTVIEW(nameId);
//     dialog.SHOW();
#include <QString>

#include <memory>
#include <string>

#include "board/remarks.h"
#include "frame/timeboxes.h"
#include "platform/window/dialog.h"

class QLabel;
class QPushButton;

namespace tp::data {
class EMPSERVER;
class MESSAGESERVER;
} // namespace tp::data

namespace tp::window {
class ComboBox;
class DatePicker;
class MultiLineEdit;
} // namespace tp::window

namespace tp::board {

// The layout half: the controls of "_SignInForm" and the dialog's employee table.
class SIGNINFORM_ : public window::DataDialog {
    Q_OBJECT
public:
    // Opens its own employee table unless one is given.
    explicit SIGNINFORM_(QWidget* owner, std::unique_ptr<data::EMPSERVER> employees = {});
    ~SIGNINFORM_() override;

    data::EMPSERVER& server() const { return *server_; }

    QLabel* MUSER() const;
    window::ComboBox* COMBOBOXSTATUS() const;
    window::ComboBox* LBHOUR() const;
    window::ComboBox* LBMIN() const;
    window::ComboBox* LBAMPM() const;
    window::MultiLineEdit* MCOMMENTS() const;
    window::DatePicker* MDATE() const;
    QLabel* MESSAGECOUNT() const;
    QLabel* TXTDATE() const;
    QLabel* TXTAMPM() const;
    // The messages button (its operation BUTTON_MESSAGES is the logic half's) and the status icon.
    QPushButton* messagesButton() const;
    QPushButton* BUTTON_STATUS() const;

protected:
    void closing() override; // closes the employee table

private:
    std::unique_ptr<data::EMPSERVER> server_;
};

class SIGNINFORM : public SIGNINFORM_, public RemarksOwner {
    Q_OBJECT
public:
    // The window timer that counts the shown employee's unread messages.
    static constexpr int SignInMessageTimer = 1;
    // The timer that keeps the header's date the day's while the dialog stays open over
    // midnight.
    static constexpr int DateTimer = 2;

    // Opens its own employee and message tables unless they are given (tables the start has
    // open already).
    explicit SIGNINFORM(QWidget* owner, std::unique_ptr<data::EMPSERVER> employees = {},
                        std::unique_ptr<data::MESSAGESERVER> messages = {});
    ~SIGNINFORM() override;

    // Places the dialog on the logged-in user's own row, found by the user's employee id.
    SIGNINFORM& LOGINNAME();
    // Places the dialog on the employee of that id (the board's selected row); with `shownName`
    // (as the board listed it), only while that row still carries the name.
    SIGNINFORM& EDITFROMLISTVIEW(const std::string& nameId, const QString& shownName = {});
    // Replaces the comment with a picked remark.
    void REMARKSSELECTED(const QString& text) override;

    bool FROMEXPLORER() const { return fromExplorer_; }
    void FROMEXPLORER(bool fromBoard) { fromExplorer_ = fromBoard; }
    const std::string& THISEMPID() const { return thisEmpId_; }
    long RECORDNUMBER() const { return recordNumber_; }
    // Whether the dialog stands on an employee's row (false when placing found none).
    bool hasEmployee() const { return placed_; }
    // Whether the dialog could not tell the user's own row apart, or could not read it (and said
    // so at LOGINNAME).
    bool ownRowLost() const { return ownRowLost_ || ownRowRefused_; }
    int LASTMESSAGECOUNT() const { return lastMessageCount_; }
    bool SUSPENDTIMER() const { return suspendTimer_; }
    TimeBoxes& timeBoxes() { return boxes_; }

    // Counts the shown employee's unread messages and shows the count; returns it.
    int COUNTMESSAGES();
    // One tick of the message timer.
    void messageTimerTick();
    // Shows today's date in the header when the day has changed since it was shown; arms the
    // next look, a little after the coming midnight and at most a minute away.
    void dateTimerTick();

    static QString noStatusText();   // Apply with no status chosen
    static QString badDateText();    // a return date of an earlier year
    static QString noEmployeeText(); // the dialog stands on no employee
    // The board's employee is gone: deleted on another workstation since the board was built
    // (pickedRowText(PickedRow::Gone)).
    static QString employeeGoneText();
    // The shown employee's id names someone else now (another program renumbered employees), or
    // the name shown was changed, while the dialog was open: the row is not written.
    static QString employeeChangedText();

public slots:
    virtual void BUTTON_OK();
    void BUTTON_CANCEL();
    void BUTTON_CLEAR();
    void BUTTON_REMARKS();
    void BUTTON_MESSAGES();

protected:
    void DATAINIT();
    // Shows the stored values of the row: status and its icon, return time and date, comments.
    void SCATTER();
    // Proposes the time of day `seconds` after now; returns the days it carried past today.
    long TIMETOLISTBOXES(long seconds);

    void buttonClick(QAbstractButton* button) override;
    void listBoxSelect(QWidget* list) override;
    void editFocusChange(QWidget* control, bool gained) override;
    void windowTimer(int id) override;
    void closing() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Goes back to the shown employee's row; false (after a notice) when it is gone.
    bool backToEmployee();
    // The main window the dialog's icon step and messages button reach: the owner when the
    // main window opened the dialog, the board's owner when the board did.
    QWidget* mainWindow() const;

private:
    // Shows the row the table stands on when `found`, else no employee (with the notice).
    bool showPlaced(bool found);
    // Looks for the shown employee's row again by id (the table's order stays); false when it
    // is gone, or when the id now names someone else.
    bool findEmployeeAgain();
    // On the user's own row (LOGINNAME): the row the user is found on now, as every window of the
    // user's own things finds them (another program may have renumbered them since the dialog
    // opened: the dialog then counts and writes under their new id); the table's order stays.
    // False, standing on no employee, when they are gone, cannot be told apart or their row could
    // not be read. On the board's employee: whether the dialog stands on one.
    bool followUser();
    // Whether the row at the shown id and row number is still the shown employee's.
    bool isShownEmployee() const;
    // Says that the dialog stands on no employee, naming whose row is missing.
    void sayNoEmployee(QWidget* owner);

    std::unique_ptr<data::MESSAGESERVER> messages_;
    TimeBoxes boxes_;
    long recordNumber_ = 0;
    std::string thisEmpId_;
    std::string thisEmpName_; // the shown name as table text, trimmed
    bool idNowSomeoneElses_ = false;
    bool ownRow_ = false;        // placed on the user's own row (LOGINNAME)
    bool ownRowLost_ = false;    // the user's own row cannot be told apart any more
    bool ownRowRefused_ = false; // the user's own row could not be read ...
    std::string ownRefusal_;     // ... and the driver's words for it
    bool pickedChanged_ = false; // the board's row holds someone else now
    std::string pickedUnread_;   // the driver's words for a refused read of the board's row
    bool fromExplorer_ = false;
    bool placed_ = false;
    int lastMessageCount_ = 0;
    bool suspendTimer_ = false;
    bool watchingExposure_ = false;
};

} // namespace tp::board
