#pragma once
// The login: the user is known by the password alone. "INDEX" on the command line selects
// index mode; otherwise a password from the command line, then the environment variables
// USER and DBUSER, are tried; otherwise the login dialog asks, four times at most.
#include <QString>

#include <memory>
#include <string>

#include "frame/startup.h"
#include "platform/window/dialog.h"

namespace tp {

namespace data {
class EMPSERVER;
}
class OpenedTables;

// What the login takes from outside the program.
struct LoginInputs {
    CommandLine commandLine;
    std::string userVariable;   // USER
    std::string dbuserVariable; // DBUSER
    // The command line as given, with the process environment's USER and DBUSER.
    static LoginInputs fromEnvironment(const CommandLine& commandLine);
};

enum class LoginOutcome {
    LoggedIn,       // the session is filled
    IndexMode,      // IndexMode is set; nobody is logged in
    NobodyLoggedIn, // cancelled, or four wrong passwords: the program ends
    NoEmployeeTable // the employee table could not be opened: error shown, the program ends
};

// The heading of the error shown when the employee table cannot be opened (then the cause).
QString employeeTableErrorText();

// Fills the login session from the employee row the table stands on; `key` is the
// password as it was sought.
void fillSessionFromRow(const data::EMPSERVER& employee, const std::string& key);

// The layout half of the login dialog: the controls of dialog resource "_LoginScreen".
class LOGINSCREEN_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit LOGINSCREEN_(QWidget* owner);
};

// The login dialog's logic, on an open employee table in order "PASSWORD", which it closes
// when it closes.
class LOGINSCREEN : public LOGINSCREEN_ {
    Q_OBJECT
public:
    LOGINSCREEN(QWidget* owner, std::unique_ptr<data::EMPSERVER> employees);
    ~LOGINSCREEN() override;

    QString MPASSWORD() const;
    void MPASSWORD(const QString& text);
    int failedAttempts() const { return failedAttempts_; }

    // After this many wrong passwords the dialog closes with nobody logged in.
    static constexpr int MaxAttempts = 4;
    // The box after each wrong password but the last, and after the last one, which ends the
    // program.
    static QString invalidPasswordText();
    static QString lastAttemptText();
    // A password that could not be looked up (the file server refused a read): `why`, the
    // driver's words, follows; the password itself never does.
    static QString passwordUnreadText(const std::string& why);

public slots:
    void BUTTON_OK();
    void BUTTON_CANCEL();

protected:
    void closing() override; // closes the employee table

private:
    std::unique_ptr<data::EMPSERVER> employees_;
    int failedAttempts_ = 0;
};

// Runs the whole login: index mode, the automatic attempts and, when they give nobody, the
// modal dialog on `owner`. Notices and errors go through the message-box service. With
// `opened` (the start's open tables), its employee table serves and goes back there after an
// automatic login; before a box waits for the user, every table kept there is closed.
LoginOutcome runLogin(QWidget* owner, const LoginInputs& inputs, OpenedTables* opened = nullptr);

} // namespace tp
