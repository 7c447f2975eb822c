#include "frame/session.h"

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

bool isSuperUser() {
    return data::securityLevel(loginSession().SecurityLevel) == '1';
}

bool isEmployeeOnly() {
    return data::securityLevel(loginSession().SecurityLevel) == '3';
}

namespace {

bool mayLookAt(data::GrantKind kind, const std::string& ownerId, bool byLevel) {
    const std::string owner = trim(ownerId);
    const std::string viewer = trim(loginSession().CurrentNameId);
    if (!owner.empty() && owner == viewer) return true;
    if (byLevel) return true;
    return data::hasGrant(kind, owner, viewer);
}

} // namespace

bool mayReadMessagesOf(const std::string& ownerId) {
    return mayLookAt(data::GrantKind::Messages, ownerId, !isEmployeeOnly());
}

bool mayViewCalendarOf(const std::string& ownerId) {
    return mayLookAt(data::GrantKind::Calendar, ownerId, isSuperUser());
}

namespace {

bool holdsOwnName(data::EMPSERVER& employees) {
    return !employees.EOF_() && !employees.DELETED() && trim(employees.NAME()) == loginSession().CurrentName;
}

} // namespace

OwnRow seekOwnRow(data::EMPSERVER& employees) {
    LoginSession& s = loginSession();
    const std::string id = trim(s.CurrentNameId);
    if (!employees.isOpen()) return OwnRow::Unread;
    if (id.empty()) return OwnRow::Gone;
    // The row read at the login: one read, no index, on the common path.
    if (s.CurrentRecno > 0 && employees.GOTO(s.CurrentRecno) && holdsOwnName(employees) &&
        trim(employees.NAME_ID()) == id)
        return OwnRow::Same;
    // Moved by the re-index's pack: the id still leads to it.
    const bool idHeld = data::seekEmployeeId(employees, id);
    if (idHeld && holdsOwnName(employees)) {
        s.CurrentRecno = employees.RECNO();
        return OwnRow::Same;
    }
    // Renumbered: taken back only when one row alone carries both the name and the password
    // the user logged in with. Two such rows, or none, and the program cannot say which
    // person is at this workstation.
    std::vector<long> rows;
    const std::string key = trimRight(s.CurrentUserKey);
    if (!key.empty() && !s.CurrentName.empty() && employees.SETORDER(std::string("PASSWORD")))
        rows = table::rowsUnderKey(employees, table::Value(key), [&] {
            return trimRight(employees.PASSWORD()) == key && holdsOwnName(employees) &&
                   !trim(employees.NAME_ID()).empty();
        });
    if (rows.size() == 1 && employees.GOTO(rows.front())) {
        s.CurrentNameId = employees.NAME_ID();
        s.CurrentRecno = rows.front();
        return OwnRow::FoundAgain;
    }
    employees.GOBOTTOM();
    employees.SKIP(1);
    return idHeld || !rows.empty() ? OwnRow::Lost : OwnRow::Gone;
}

bool isSignedInUser(const std::string& nameId, const std::string& name) {
    const LoginSession& s = loginSession();
    return !trim(nameId).empty() && trim(nameId) == trim(s.CurrentNameId) && trim(name) == s.CurrentName;
}

bool holdsShownName(data::EMPSERVER& employees, const QString& shownName) {
    return trim(employees.NAME()) == window::tableText(shownName, table::codePageOf(employees), Trim::Both);
}

bool seekEmployeeAsShown(data::EMPSERVER& employees, const std::string& nameId, const QString& shownName) {
    return data::seekEmployeeId(employees, nameId) && holdsShownName(employees, shownName);
}

QString ownRowLostText() {
    return QStringLiteral(
        "Your employee record is no longer the one you logged in with: another workstation or "
        "program has given your id to someone else, or changed your name or password.  Nothing "
        "was done in your name.  Please close Tallyport and log in again.");
}

std::string signedInUserId(QWidget* owner, data::EMPSERVER* employees) {
    OwnRow own = OwnRow::Unread;
    if (employees) {
        table::PositionKeeper keep(*employees);
        own = seekOwnRow(*employees);
    } else {
        data::EMPSERVER opened;
        own = seekOwnRow(opened);
        (void)opened.CLOSE(); // only read
    }
    if (own == OwnRow::Lost) ERROR(owner, ownRowLostText());
    if (own == OwnRow::Lost || own == OwnRow::Unread) return {};
    return trim(loginSession().CurrentNameId);
}

} // namespace tp
