#include "frame/login.h"

#include <QLineEdit>

#include "data/conventions.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/options.h"
#include "frame/session.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/table/dbserver.h"
#include "resources/dialogs/login.h"
#include "resources/icons/icons.h"

namespace tp {

namespace {

// Passwords are held in the employee table at this width.
constexpr size_t PasswordWidth = 12;

// Text of the outside world (command line, environment, the edit) as table text.
std::string tableText(const std::string& utf8) {
    return fromUtf8(utf8);
}

// Seeks `key` in order "PASSWORD" and stays on the row when the stored password, without
// its trailing blanks, is exactly the key.
bool seekPassword(data::EMPSERVER& employees, const std::string& key) {
    if (trim(key).empty()) return false;
    if (!employees.SEEK(table::Value(key))) return false;
    return trimRight(employees.PASSWORD()) == trimRight(key);
}

// An environment value as the login tries it: cut or padded to the password width,
// upper-cased.
std::string environmentKey(const std::string& value) {
    std::string key = upper(tableText(value));
    if (key.size() > PasswordWidth) key.resize(PasswordWidth);
    return padRight(key, PasswordWidth);
}

std::unique_ptr<data::EMPSERVER> openEmployees() {
    try {
        auto employees = std::make_unique<data::EMPSERVER>();
        if (!employees->isOpen() || !employees->SETORDER(std::string("PASSWORD"))) return nullptr;
        return employees;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

LoginInputs LoginInputs::fromEnvironment(const CommandLine& commandLine) {
    LoginInputs in;
    in.commandLine = commandLine;
    in.userVariable = sys::environmentVariable("USER");
    in.dbuserVariable = sys::environmentVariable("DBUSER");
    return in;
}

QString employeeTableErrorText() {
    return shortcutErrorText(QStringLiteral("the Employee file"));
}

void fillSessionFromRow(const data::EMPSERVER& employee, const std::string& key) {
    LoginSession& s = loginSession();
    s.CurrentUserKey = key;
    s.CurrentNameId = employee.NAME_ID();
    s.MessageCheckMinutes = data::messageCheckMinutes(employee.OPTION1());
    s.SecurityLevel = std::string(1, data::securityLevel(employee.OPTION2()));
    s.SmtpAccount = trim(employee.SMTP_ACCT());
    s.SmtpServer = trim(employee.SMTP_SVR());
}

// ---- the dialog ------------------------------------------------------------------------------

LOGINSCREEN_::LOGINSCREEN_(QWidget* owner) : window::DataDialog(owner, resources::LoginScreenDialog()) {}

LOGINSCREEN::LOGINSCREEN(QWidget* owner, std::unique_ptr<data::EMPSERVER> employees)
    : LOGINSCREEN_(owner), employees_(std::move(employees)) {
    setWindowTitle(
        QStringLiteral("Tallyport %1 Login").arg(QString::fromStdString(programOptions().ProgramVersion)));
    AAAICON icon;
    setIcons(icon.icon(), icon.icon());
    control<QLineEdit>(QStringLiteral("MPASSWORD"))->setFocus();
    centerOnScreen();
}

LOGINSCREEN::~LOGINSCREEN() = default;

QString LOGINSCREEN::MPASSWORD() const {
    return control<QLineEdit>(QStringLiteral("MPASSWORD"))->text();
}

void LOGINSCREEN::MPASSWORD(const QString& text) {
    control<QLineEdit>(QStringLiteral("MPASSWORD"))->setText(text);
}

void LOGINSCREEN::BUTTON_OK() {
    const std::string key = trim(tableText(MPASSWORD().toUpper().toStdString()));
    if (employees_ && seekPassword(*employees_, key)) {
        fillSessionFromRow(*employees_, key);
        endDialog(1);
        return;
    }
    NOTICE(this, QStringLiteral("Password invalid.  Please enter a valid password."));
    ++failedAttempts_;
    control<QLineEdit>(QStringLiteral("MPASSWORD"))->setFocus();
    if (failedAttempts_ >= MaxAttempts) {
        loginSession().CurrentUserKey.clear();
        table::DBCLOSEALL();
        endDialog(0);
    }
}

void LOGINSCREEN::BUTTON_CANCEL() {
    loginSession().CurrentUserKey.clear();
    endDialog(0);
}

void LOGINSCREEN::closing() {
    if (employees_) employees_->CLOSE();
}

// ---- the whole login ---------------------------------------------------------------------------

LoginOutcome runLogin(QWidget* owner, const LoginInputs& inputs) {
    std::unique_ptr<data::EMPSERVER> employees = openEmployees();
    if (!employees) {
        ERROR(owner, employeeTableErrorText());
        return LoginOutcome::NoEmployeeTable;
    }

    if (inputs.commandLine.indexMode) {
        employees->CLOSE();
        programOptions().IndexMode = true;
        return LoginOutcome::IndexMode;
    }

    std::string accepted;
    bool found = false;
    const std::string candidate = trim(upper(tableText(inputs.commandLine.password)));
    if (!candidate.empty()) {
        found = seekPassword(*employees, candidate);
        if (found)
            accepted = candidate;
        else // the candidate itself is never shown
            NOTICE(owner, QStringLiteral("The command line password was not found!"));
    }
    for (const std::string* variable : {&inputs.userVariable, &inputs.dbuserVariable}) {
        if (found || variable->empty()) continue;
        const std::string key = environmentKey(*variable);
        if (employees->SEEK(table::Value(key)) && employees->PASSWORD() == key) {
            found = true;
            accepted = key;
        }
    }
    if (found) {
        fillSessionFromRow(*employees, accepted);
        employees->CLOSE();
        return LoginOutcome::LoggedIn;
    }

    LOGINSCREEN dialog(owner, std::move(employees));
    dialog.SHOW();
    return trim(loginSession().CurrentUserKey).empty() ? LoginOutcome::NobodyLoggedIn
                                                       : LoginOutcome::LoggedIn;
}

} // namespace tp
