#include "frame/login.h"

#include <QLineEdit>

#include "data/conventions.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/options.h"
#include "frame/session.h"
#include "frame/startupcheck.h"
#include "frame/writefailure.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"
#include "platform/system/environment.h"
#include "platform/table/dbserver.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/window/tabletext.h"
#include "resources/dialogs/login.h"
#include "resources/icons/icons.h"

namespace tp {

namespace {

// Passwords are held in the employee table at this width.
constexpr size_t PasswordWidth = 12;

// A password from the outside world (command line, environment, the edit) as the table
// holds it: every letter upper-cased by one rule, wherever the text came from, then in
// the table's code page, without blanks around it.
std::string passwordText(const std::string& utf8, CodePage cp) {
    return tableText(QString::fromStdString(utf8).toUpper().toStdString(), cp, Trim::Both);
}

// Seeks `key` in order "PASSWORD" and stays on the row when the stored password, without
// its trailing blanks, is exactly the key. Unreadable: the file server refused a read on the
// way, and whether the password is there is unknown.
table::KeyedRow seekPassword(data::EMPSERVER& employees, const std::string& key) {
    if (trim(key).empty()) return table::KeyedRow::None;
    // Every entry under the key is tried: one left for a row whose password has changed
    // since must not refuse the row that holds it now.
    return data::findKeyedRow(employees, "PASSWORD", "PASSWORD", key);
}

// An environment value as the login tries it: cut or padded to the password width,
// upper-cased.
std::string environmentKey(const std::string& value, CodePage cp) {
    std::string key = tableText(QString::fromStdString(value).toUpper().toStdString(), cp, Trim::None);
    if (key.size() > PasswordWidth) key.resize(PasswordWidth);
    return padRight(key, PasswordWidth);
}

// The employee table in order "PASSWORD" (the one kept in `opened`, then `fromOpened` is set);
// null, with what went wrong, its likely cause and the file that failed (empty: not known), when
// it cannot be had.
std::unique_ptr<data::EMPSERVER> openEmployees(std::string& why, StartupCause& cause, std::string& file,
                                               OpenedTables* opened, bool& fromOpened) {
    try {
        GuardedOpen guard;
        std::unique_ptr<data::EMPSERVER> employees;
        if (opened) employees = opened->take<data::EMPSERVER>("EMPSERVER");
        fromOpened = employees != nullptr;
        if (!employees) employees = std::make_unique<data::EMPSERVER>();
        if (!employees->isOpen()) {
            if (guard.failure()) {
                why = guard.failure()->text;
                cause = causeOf(*guard.failure());
                file = guard.failure()->file;
            } else {
                // Held alone past the wait (a re-index that takes long, another program's own use).
                why = heldAloneReason(employees->table().path()).toStdString();
                cause = StartupCause::InUse;
            }
            return nullptr;
        }
        if (!employees->SETORDER(std::string("PASSWORD"))) {
            why = "the employee index has no tag PASSWORD (it is missing or damaged)";
            cause = StartupCause::Index;
            return nullptr;
        }
        return employees;
    } catch (const std::exception& e) {
        why = e.what();
        cause = StartupCause::Other;
        return nullptr;
    } catch (...) {
        why = "the employee table could not be opened";
        cause = StartupCause::Other;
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
    return startupErrorHeading(QStringLiteral("the Employee file"));
}

void fillSessionFromRow(const data::EMPSERVER& employee, const std::string& key) {
    LoginSession& s = loginSession();
    s.key_ = key;
    s.nameId_ = employee.NAME_ID();
    s.name_ = trim(employee.NAME());
    s.recno_ = employee.RECNO();
    s.MessageCheckMinutes = data::messageCheckMinutes(employee.OPTION1());
    s.SecurityLevel = std::string(1, data::securityLevel(employee.OPTION2()));
    s.SmtpAccount = trim(employee.SMTP_ACCT());
    s.SmtpServer = trim(employee.SMTP_SVR());
    s.EmployeeCodePage = table::codePageOf(employee);
}

// ---- the dialog ------------------------------------------------------------------------------

LOGINSCREEN_::LOGINSCREEN_(QWidget* owner) : window::DataDialog(owner, resources::LoginScreenDialog()) {}

LOGINSCREEN::LOGINSCREEN(QWidget* owner, std::unique_ptr<data::EMPSERVER> employees)
    : LOGINSCREEN_(owner), employees_(std::move(employees)) {
    setWindowTitle(
        QStringLiteral("Tallyport %1 Login").arg(QString::fromStdString(programOptions().ProgramVersion)));
    AAAICON icon;
    setIcons(icon.icon(), icon.icon());
    if (employees_) window::useTableCodePage(this, table::codePageOf(*employees_));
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

QString LOGINSCREEN::invalidPasswordText() {
    return QStringLiteral("Password invalid.  Please enter a valid password.");
}

QString LOGINSCREEN::passwordUnreadText(const std::string& why) {
    return readRefusedNowText(
        QStringLiteral("Your password could not be checked just now: the employee file could not be read."),
        why);
}

QString LOGINSCREEN::lastAttemptText() {
    return QStringLiteral("Password invalid.  That was the fourth wrong password: Tallyport will now close.");
}

void LOGINSCREEN::BUTTON_OK() {
    const std::string key = passwordText(MPASSWORD().toStdString(),
                                         employees_ ? table::codePageOf(*employees_) : CodePage::CP437);
    const table::KeyedRow found = employees_ ? seekPassword(*employees_, key) : table::KeyedRow::None;
    if (found == table::KeyedRow::Found) {
        fillSessionFromRow(*employees_, key);
        endDialog(1);
        return;
    }
    if (found == table::KeyedRow::Unreadable) {
        // Not a wrong password: no attempt is counted, and the password stays for another try.
        NOTICE(this, passwordUnreadText(employees_->table().errorText()));
        return;
    }
    ++failedAttempts_;
    if (failedAttempts_ >= MaxAttempts) {
        // The program ends once the dialog does: the one box says why, rather than a box that
        // asks for another password nobody can enter.
        NOTICE(this, lastAttemptText());
        forgetLogin();
        table::DBCLOSEALL();
        endDialog(0);
        return;
    }
    NOTICE(this, invalidPasswordText());
    // The wrong password stays, selected: the next one typed takes its place instead of being
    // added to its end.
    auto* edit = control<QLineEdit>(QStringLiteral("MPASSWORD"));
    edit->setFocus();
    edit->selectAll();
}

void LOGINSCREEN::BUTTON_CANCEL() {
    forgetLogin();
    endDialog(0);
}

void LOGINSCREEN::closing() {
    if (employees_) (void)employees_->CLOSE(); // only read
}

// ---- the whole login ---------------------------------------------------------------------------

LoginOutcome runLogin(QWidget* owner, const LoginInputs& inputs, OpenedTables* opened) {
    // Index mode is how a missing or damaged index gets rebuilt: it needs nothing of the
    // employee table, and nobody is there to answer a box.
    if (programOptions().IndexMode) return LoginOutcome::IndexMode;

    std::string why;
    StartupCause cause = StartupCause::Other;
    std::string file;
    bool fromOpened = false;
    std::unique_ptr<data::EMPSERVER> employees = openEmployees(why, cause, file, opened, fromOpened);
    if (!employees) {
        if (opened) opened->closeAll();
        reportStartupError(
            owner, startupErrorText(QStringLiteral("the Employee file"), why, cause, tableFolder(), file));
        return LoginOutcome::NoEmployeeTable;
    }

    std::string accepted;
    bool found = false;
    const CodePage cp = table::codePageOf(*employees);
    const std::string candidate = passwordText(inputs.commandLine.password, cp);
    if (!candidate.empty()) {
        const table::KeyedRow seek = seekPassword(*employees, candidate);
        found = seek == table::KeyedRow::Found;
        if (found) {
            accepted = candidate;
        } else { // the candidate itself is never shown
            const std::string why = employees->table().errorText();
            if (opened) opened->closeAll();
            NOTICE(owner, seek == table::KeyedRow::Unreadable
                              ? LOGINSCREEN::passwordUnreadText(why)
                              : QStringLiteral("The command line password was not found!"));
        }
    }
    for (const std::string* variable : {&inputs.userVariable, &inputs.dbuserVariable}) {
        if (found || variable->empty()) continue;
        const std::string key = environmentKey(*variable, cp);
        if (data::seekKeyedRow(*employees, "PASSWORD", "PASSWORD", key)) {
            found = true;
            accepted = key;
        }
    }
    if (found) {
        fillSessionFromRow(*employees, accepted);
        // One the start had open goes back for its later steps.
        if (opened && fromOpened)
            opened->keep(std::move(employees));
        else
            (void)employees->CLOSE(); // only read
        return LoginOutcome::LoggedIn;
    }

    if (opened) opened->closeAll();
    LOGINSCREEN dialog(owner, std::move(employees));
    dialog.SHOW();
    return loginSession().loggedIn() ? LoginOutcome::LoggedIn : LoginOutcome::NobodyLoggedIn;
}

} // namespace tp
