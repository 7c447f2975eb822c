#include "frame/session.h"

#include <optional>

#include "data/conventions.h"
#include "data/grants.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/window/tabletext.h"

namespace tp {

LoginSession& loginSession() {
    static LoginSession session;
    return session;
}

bool LoginSession::loggedIn() const {
    return !trim(key_).empty();
}

void forgetLogin() {
    LoginSession& s = loginSession();
    s.key_.clear();
    s.nameId_.clear();
    s.name_.clear();
    s.recno_ = 0;
}

void followOwnRow(const data::EMPSERVER& row, bool keyWritten) {
    LoginSession& s = loginSession();
    // The id is not what a save of one's own row changes; a row of another id is someone else's.
    if (row.EOF_() || trimRight(row.NAME_ID()) != trimRight(s.nameId_) || trimRight(s.nameId_).empty())
        return;
    s.name_ = trim(row.NAME());
    s.recno_ = row.RECNO();
    if (keyWritten) s.key_ = trimRight(row.PASSWORD());
}

bool isSuperUser() {
    return data::securityLevel(loginSession().SecurityLevel) == '1';
}

bool isEmployeeOnly() {
    return data::securityLevel(loginSession().SecurityLevel) == '3';
}

namespace {

bool mayLookAt(const SignedInUser& viewer, data::GrantKind kind, const std::string& ownerId, bool byLevel) {
    if (!viewer) return false;
    const std::string owner = data::employeeIdKey(trim(ownerId));
    const std::string me = data::employeeIdKey(viewer.nameId);
    if (!trim(owner).empty() && owner == me) return true;
    if (byLevel) return true;
    return data::hasGrant(kind, owner, me);
}

} // namespace

bool mayReadMessagesOf(const SignedInUser& viewer, const std::string& ownerId) {
    return mayLookAt(viewer, data::GrantKind::Messages, ownerId, !isEmployeeOnly());
}

bool mayViewCalendarOf(const SignedInUser& viewer, const std::string& ownerId) {
    return mayLookAt(viewer, data::GrantKind::Calendar, ownerId, isSuperUser());
}

namespace {

bool holdsName(data::EMPSERVER& employees, const std::string& name) {
    return !employees.EOF_() && !employees.DELETED() && trim(employees.NAME()) == name;
}

// Whether the employee row the table stands on carries `shownName` (blanks around it do not count).
bool holdsShownName(data::EMPSERVER& employees, const QString& shownName) {
    return trim(employees.NAME()) == window::tableText(shownName, table::codePageOf(employees), Trim::Both);
}

} // namespace

OwnRow seekOwnRow(data::EMPSERVER& employees, std::string* why) {
    LoginSession& s = loginSession();
    const std::string id = trim(s.nameId_);
    if (!employees.isOpen()) return OwnRow::Unread;
    if (id.empty()) return OwnRow::Gone;
    const auto unread = [&] {
        if (why) *why = employees.table().errorText();
        employees.table().standOnNoRow();
        return OwnRow::Unread;
    };
    // The row read at the login: one read, no index, on the common path.
    if (s.recno_ > 0) {
        if (!employees.GOTO(s.recno_) || !employees.table().readRow()) return unread();
        if (holdsName(employees, s.name_) && trim(employees.NAME_ID()) == id) return OwnRow::Same;
    }
    // Moved by the re-index's pack: the id still leads to it.
    const table::KeyedRow byId = data::findEmployeeId(employees, id);
    if (byId == table::KeyedRow::Unreadable) return unread();
    const bool idHeld = byId == table::KeyedRow::Found;
    if (idHeld && holdsName(employees, s.name_)) {
        s.recno_ = employees.RECNO();
        return OwnRow::Same;
    }
    // Renumbered: taken back only when one row alone carries both the name and the password
    // the user logged in with. Two such rows, or none, and the program cannot say which
    // person is at this workstation.
    std::vector<long> rows;
    const std::string key = trimRight(s.key_);
    if (!key.empty() && !s.name_.empty() && employees.SETORDER(std::string("PASSWORD"))) {
        const std::optional<std::vector<long>> carrying =
            table::rowsUnderKey(employees, table::Value(key), [&] {
                return trimRight(employees.PASSWORD()) == key && holdsName(employees, s.name_) &&
                       !trim(employees.NAME_ID()).empty();
            });
        if (!carrying) return unread();
        rows = *carrying;
    }
    if (rows.size() == 1) {
        if (!employees.GOTO(rows.front()) || !employees.table().readRow()) return unread();
        s.nameId_ = employees.NAME_ID();
        s.recno_ = rows.front();
        return OwnRow::FoundAgain;
    }
    employees.table().standOnNoRow();
    return idHeld || !rows.empty() ? OwnRow::Lost : OwnRow::Gone;
}

SignedInUser checkSignedInUser(data::EMPSERVER* employees) {
    SignedInUser user;
    const auto check = [&user](data::EMPSERVER& table) {
        user.row = seekOwnRow(table, &user.unreadWhy);
        switch (user.row) {
        case OwnRow::Same:
        case OwnRow::FoundAgain:
            user.nameId = trimRight(table.NAME_ID());
            user.name = trim(table.NAME());
            user.recno = table.RECNO();
            break;
        case OwnRow::Gone:
            // Nobody else holds the id: what is the user's under it stays theirs.
            user.nameId = trimRight(loginSession().nameId_);
            user.name = loginSession().name_;
            break;
        case OwnRow::Lost:
        case OwnRow::Unread:
            break;
        }
    };
    if (employees) {
        table::PositionKeeper keep(*employees);
        check(*employees);
    } else {
        data::EMPSERVER opened;
        check(opened);
        (void)opened.CLOSE(); // only read
    }
    return user;
}

SignedInUser signedInUser(QWidget* owner, data::EMPSERVER* employees) {
    SignedInUser user = checkSignedInUser(employees);
    if (user.row == OwnRow::Lost) ERROR(owner, ownRowLostText());
    if (user.row == OwnRow::Unread && !user.unreadWhy.empty()) ERROR(owner, ownRowUnreadText(user.unreadWhy));
    return user;
}

std::string signedInUserId(QWidget* owner, data::EMPSERVER* employees) {
    return signedInUser(owner, employees).nameId;
}

bool isSignedInUser(const std::string& nameId, const std::string& name) {
    const LoginSession& s = loginSession();
    return !trim(nameId).empty() && trim(nameId) == trim(s.nameId_) && trim(name) == s.name_;
}

bool isSignedInUserRow(const data::EMPSERVER& row) {
    const LoginSession& s = loginSession();
    return !row.EOF_() && isSignedInUser(row.NAME_ID(), row.NAME()) &&
           (s.recno_ <= 0 || row.RECNO() == s.recno_);
}

QString ownRowLostText() {
    return QStringLiteral(
        "Your employee record is no longer the one you logged in with: another workstation or "
        "program has given your id to someone else, or changed your name or password.  Nothing "
        "was done in your name.  Please close Tallyport and log in again.");
}

QString ownRowUnreadText(const std::string& why) {
    return QStringLiteral("Your employee record could not be read (%1).  Nothing was done in your name; "
                          "please try again.")
        .arg(QString::fromStdString(why));
}

QString ownIdChangedText() {
    return QStringLiteral(
        "Your employee id was changed at another workstation or by another program since this list "
        "was read.  Nothing was done; the list now shows what is yours under your id as it is now, "
        "please pick again.");
}

bool listStillTheUsers(QWidget* owner, UserNow now, const std::function<void()>& reread) {
    switch (now) {
    case UserNow::Same:
        return true;
    case UserNow::Changed:
        NOTICE(owner, ownIdChangedText());
        reread();
        return false;
    case UserNow::Lost:
        break;
    }
    return false;
}

PickedRow seekPickedRow(data::EMPSERVER& employees, const std::string& nameId, const QString& shownName) {
    if (!data::seekEmployeeId(employees, nameId)) return PickedRow::Gone;
    if (shownName.trimmed().isEmpty() || holdsShownName(employees, shownName)) return PickedRow::Same;
    employees.table().standOnNoRow();
    return PickedRow::SomeoneElse;
}

QString pickedRowText(PickedRow how) {
    switch (how) {
    case PickedRow::Same:
        break;
    case PickedRow::Gone:
        return QStringLiteral(
            "The employee you picked is no longer under that id: another workstation or program has "
            "deleted them or given them another id.  Nothing was saved; please pick the employee "
            "again.");
    case PickedRow::SomeoneElse:
        return QStringLiteral(
            "The employee you picked is no longer the one listed: another workstation or program has "
            "given the id to someone else or changed the name.  Nothing was saved; please pick the "
            "employee again.");
    }
    return {};
}

} // namespace tp
