#pragma once
// The preferences dialog "User Settings": the logged-in user's own settings on five tab
// pages. What it stores goes to the user's employee row, to the per-user registry values
// "TIME_FORMAT" and "STARTUP", and at once to the session and the program options. Only OK
// stores anything, and only what belongs to the selected tab plus the start view, the alert
// addresses and the mail settings. Passwords typed here are masked and never shown, kept or
// written anywhere but the employee row and the session key.
#include <QString>

#include <memory>
#include <string>

#include "data/rowedit.h"
#include "data/writefailure.h"
#include "frame/session.h"
#include "platform/runtime/codepage.h"
#include "platform/system/profile.h"
#include "platform/window/dialog.h"

class QTabWidget;

namespace tp {

namespace data {
class EMPSERVER;
}

// ---- the pages ---------------------------------------------------------------------------------

class TABCONTROL1_GENERAL : public window::TabPage {
    Q_OBJECT
public:
    explicit TABCONTROL1_GENERAL(QTabWidget* tabs);
    // The minutes as the combo box holds them (the typed text of its edit field).
    QString CBMINUTES() const;
    void CBMINUTES(const QString& value);
    // The text shown in the minutes combo box.
    QString MYCBMINUTES() const;
    void MYCBMINUTES(const QString& text);
    bool RBAMPM() const;
    bool RBMILITARY() const;
    // Presses "24-hour (military)" when the value holds "24HOUR" anywhere, else "AM / PM".
    void showTimeFormat(const std::string& registryValue);
};

class TABCONTROL1_STARTUP : public window::TabPage {
    Q_OBJECT
public:
    explicit TABCONTROL1_STARTUP(QTabWidget* tabs);
    // "1" to "4", the value of the pressed button; empty when none is pressed.
    QString RBG_STARTUP() const;
    // Presses the button of that value; a value of no button presses none.
    void RBG_STARTUP(const QString& value);
};

class TABCONTROL1_PASSWORD : public window::TabPage {
    Q_OBJECT
public:
    explicit TABCONTROL1_PASSWORD(QTabWidget* tabs);
    QString MOLD() const;
    void MOLD(const QString& text);
    QString MNEW1() const;
    void MNEW1(const QString& text);
    QString MNEW2() const;
    void MNEW2(const QString& text);
};

class TABCONTROL1_ALERTS : public window::TabPage {
    Q_OBJECT
public:
    explicit TABCONTROL1_ALERTS(QTabWidget* tabs);
    QString MNTFY_EMAIL() const;
    void MNTFY_EMAIL(const QString& text);
    QString MNTFY_PAGER() const;
    void MNTFY_PAGER(const QString& text);
    QString MNTFY_CELL() const;
    void MNTFY_CELL(const QString& text);
};

class TABCONTROL1_SMTP : public window::TabPage {
    Q_OBJECT
public:
    explicit TABCONTROL1_SMTP(QTabWidget* tabs);
    QString MSMTP_SVR() const;
    void MSMTP_SVR(const QString& text);
    QString MSMTP_ACCT() const;
    void MSMTP_ACCT(const QString& text);
};

// ---- the dialog ----------------------------------------------------------------------------------

// The layout half: the buttons of dialog resource "UserSettings", the tab control
// `TABCONTROL1` and its five pages in tab order, "General" selected.
class USERSETTINGS_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit USERSETTINGS_(QWidget* owner);

    QTabWidget* TABCONTROL1() const { return tabs_; }
    TABCONTROL1_GENERAL* general() const { return general_; }
    TABCONTROL1_STARTUP* startup() const { return startup_; }
    TABCONTROL1_PASSWORD* password() const { return password_; }
    TABCONTROL1_ALERTS* alerts() const { return alerts_; }
    TABCONTROL1_SMTP* smtp() const { return smtp_; }

    enum Tab { General = 0, Startup = 1, Password = 2, Alerts = 3, Smtp = 4 };

private:
    QTabWidget* tabs_;
    TABCONTROL1_GENERAL* general_;
    TABCONTROL1_STARTUP* startup_;
    TABCONTROL1_PASSWORD* password_;
    TABCONTROL1_ALERTS* alerts_;
    TABCONTROL1_SMTP* smtp_;
};

class USERSETTINGS : public USERSETTINGS_ {
    Q_OBJECT
public:
    // Reads the registry values and the session, opens its own employee table and fills the
    // pages from the user's row.
    explicit USERSETTINGS(QWidget* owner);
    ~USERSETTINGS() override;

    // The texts the dialog shows.
    static QString oldPasswordMismatchText();
    static QString confirmationMismatchText();
    static QString passwordTooLongText();
    static QString passwordMissingText();
    static QString passwordInUseText();
    // The box of a time format or start-up view the user's settings file did not take.
    static QString notKeptText(const std::string& path, const sys::ProfileFailure& failure);
    static QString passwordChangedText();
    // The user's row held elsewhere: the program's words and why.
    static QString rowLockedText(const data::WriteFailure& refused);
    // An OK refused because an address or mail setting changed here was changed at another
    // workstation too since the dialog showed it.
    // OK in a dialog whose employee table could not be opened when it opened (another program
    // held it alone): the settings as stored are shown now, and nothing was saved.
    static QString readLateText();
    static QString changedElsewhereText();

public slots:
    void BUTTON_OK();
    void BUTTON_CANCEL();

protected:
    void closing() override; // closes the employee table

private:
    // Stands on the user's own row; false when there is none or it cannot be told apart.
    bool seekUser();
    // Where the last look for the own row found it, and the driver's words when it was refused.
    OwnRow own_ = OwnRow::Unread;
    std::string ownRefusal_;
    // The own row cannot be told apart, or could not be read: nothing is shown or written.
    bool userUnknown() const { return own_ == OwnRow::Lost || own_ == OwnRow::Refused; }
    // That of the employee table's text, which the edits hold to.
    CodePage codePage() const;
    // Runs the password tests in their order on the user's row (made current again after the
    // lookup among the other rows); shows the first refusal and returns false, else true.
    bool passwordAccepted(const std::string& newPassword);
    // The alert addresses and mail settings as the employee row would store them.
    data::FormValues addressValues() const;
    // The message-check interval as the employee row would store it.
    data::FormValues::value_type intervalValue() const;
    // Fills the alert and mail pages from the user's row (the current one) and keeps them, with
    // the interval on view, as read. `storedInterval`: the interval page shows the row's too
    // (else it keeps the one in force, which may differ from the stored one).
    void showAddresses(bool storedInterval = false);

    std::unique_ptr<data::EMPSERVER> employees_;
    // The alert and mail pages and the interval as read, so that OK writes only what was changed
    // here and never puts back what the same user changed at another workstation meanwhile.
    data::EditedRow edited_;
};

} // namespace tp
