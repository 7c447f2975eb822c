#include "frame/session.h"

#include <memory>
#include <optional>

#include "data/conventions.h"
#include "data/grants.h"
#include "data/keyedrow.h"
#include "data/tables.h"
#include "frame/helpers.h"
#include "frame/writefailure.h"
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

namespace {

// Whether the employee table refused its last read (a read error, another program holding the
// index past the wait, a missing order); then `refusal` takes the driver's words.
bool readRefused(const data::EMPSERVER& employees, std::string* refusal) {
    if (employees.table().status() == table::Status::Ok) return false;
    if (refusal) *refusal = employees.table().errorText();
    return true;
}

// The rows not marked deleted whose id is `id` (table text, blanks after it dropped), in the
// NAME_ID order: every entry under the id is read and each row checked. False when the table
// refused a read of them: then nobody can say who holds the id.
bool rowsHoldingId(data::EMPSERVER& employees, const std::string& id, std::vector<long>& rows,
                   std::string* refusal) {
    rows.clear();
    if (!employees.SETORDER(std::string("NAME_ID"))) return !readRefused(employees, refusal);
    const std::optional<std::vector<long>> holding =
        table::rowsUnderKey(employees, table::Value(data::employeeIdKey(id)),
                            [&] { return !employees.DELETED() && trimRight(employees.NAME_ID()) == id; });
    if (!holding) {
        if (refusal) *refusal = employees.table().errorText();
        return false;
    }
    rows = *holding;
    return true;
}

// Stands on row `recno` and reads it; false, with the driver's words in `refusal`, when the read
// was refused. A row the check stands on already was read by it a moment ago: on a slow file
// server each read again is a wait of its own.
bool standOnRow(data::EMPSERVER& employees, long recno, std::string* refusal) {
    if ((employees.RECNO() == recno || employees.GOTO(recno)) && employees.table().readRow()) return true;
    if (refusal) *refusal = employees.table().errorText();
    return false;
}

} // namespace

OwnRow seekOwnRow(data::EMPSERVER& employees, std::string* refusal) {
    LoginSession& s = loginSession();
    const std::string id = trimRight(s.nameId_);
    if (!employees.isOpen()) return OwnRow::Unread;
    if (trim(id).empty()) return OwnRow::Gone;
    const auto onNoRow = [&employees](OwnRow row) {
        employees.table().standOnNoRow();
        return row;
    };
    // Every row that holds the id: it is the user's only while it names them alone. Two rows of
    // one id (another program gave the id to a second employee, or moved the user onto an id
    // another row holds) cannot be told apart by it, and everything kept under it is both's.
    std::vector<long> held;
    if (!rowsHoldingId(employees, id, held, refusal)) return onNoRow(OwnRow::Refused);
    long mine = 0;
    for (const long recno : held) {
        if (!standOnRow(employees, recno, refusal)) return onNoRow(OwnRow::Refused);
        if (holdsName(employees, s.name_)) mine = recno;
    }
    if (mine > 0) {
        if (held.size() > 1) return onNoRow(OwnRow::Lost);
        if (!standOnRow(employees, mine, refusal)) return onNoRow(OwnRow::Refused);
        s.recno_ = mine;
        return OwnRow::Same;
    }
    // Renumbered: taken back only when one row alone carries both the name and the password
    // the user logged in with, and its id names that row alone. Two such rows, or none, and the
    // program cannot say which person is at this workstation.
    std::vector<long> rows;
    const std::string key = trimRight(s.key_);
    if (!key.empty() && !s.name_.empty()) {
        std::optional<std::vector<long>> carrying;
        if (employees.SETORDER(std::string("PASSWORD")))
            carrying = table::rowsUnderKey(employees, table::Value(key), [&] {
                return trimRight(employees.PASSWORD()) == key && holdsName(employees, s.name_) &&
                       !trim(employees.NAME_ID()).empty();
            });
        if (carrying) rows = *carrying;
        if (!carrying || readRefused(employees, refusal)) {
            if (refusal && refusal->empty()) *refusal = employees.table().errorText();
            return onNoRow(OwnRow::Refused);
        }
    }
    if (rows.size() == 1) {
        if (!standOnRow(employees, rows.front(), refusal)) return onNoRow(OwnRow::Refused);
        const std::string newId = trimRight(employees.NAME_ID());
        std::vector<long> holders;
        if (!rowsHoldingId(employees, newId, holders, refusal)) return onNoRow(OwnRow::Refused);
        if (holders != rows) return onNoRow(OwnRow::Lost);
        if (!standOnRow(employees, rows.front(), refusal)) return onNoRow(OwnRow::Refused);
        s.nameId_ = employees.NAME_ID();
        s.recno_ = rows.front();
        return OwnRow::FoundAgain;
    }
    return onNoRow(!held.empty() || !rows.empty() ? OwnRow::Lost : OwnRow::Gone);
}

SignedInUser checkSignedInUser(data::EMPSERVER* employees) {
    SignedInUser user;
    const auto check = [&user](data::EMPSERVER& table) {
        user.row = seekOwnRow(table, &user.refusal);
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
        case OwnRow::Refused:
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

void tellOwnRow(QWidget* owner, OwnRow row, const std::string& refusal) {
    if (row == OwnRow::Lost) ERROR(owner, ownRowLostText());
    if (row == OwnRow::Refused) ERROR(owner, ownRowRefusedText(refusal));
}

SignedInUser signedInUser(QWidget* owner, data::EMPSERVER* employees) {
    // Opened here rather than in the check, so that an opening refused can be named.
    std::unique_ptr<data::EMPSERVER> opened;
    if (!employees) employees = (opened = std::make_unique<data::EMPSERVER>()).get();
    SignedInUser user = checkSignedInUser(employees);
    tellOwnRow(owner, user.row, user.refusal);
    // Another program held the table alone past the wait: the step that asked does nothing, and
    // says why (any other failure of the opening has said so itself).
    if (user.row == OwnRow::Unread && !employees->isOpen())
        if (const data::WriteFailure why = data::writeFailureOf(*employees);
            why.cause == data::WriteCause::HeldAlone)
            ERROR(owner, heldAloneText(why.path));
    if (opened) (void)opened->CLOSE(); // only read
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

QString readRefusedNowText(const QString& words, const std::string& why) {
    return words +
           QStringLiteral(
               "  Please try again in a moment; if this goes on, check that the file server can be "
               "reached.") +
           (why.empty() ? QString() : QStringLiteral("\r\n \r\n") + QString::fromStdString(why));
}

QString ownRowRefusedText(const std::string& why) {
    return readRefusedNowText(
        QStringLiteral("Your employee record could not be read just now, so nothing was done in your name."),
        why);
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

PickedRow seekPickedRow(data::EMPSERVER& employees, const std::string& nameId, const QString& shownName,
                        std::string* refusal) {
    switch (data::findEmployeeId(employees, nameId)) {
    case table::KeyedRow::Found:
        break;
    case table::KeyedRow::None:
        return PickedRow::Gone;
    case table::KeyedRow::Unreadable:
        // A read refused on the way is no sign that the employee is gone.
        if (refusal) *refusal = employees.table().errorText();
        return PickedRow::Unreadable;
    }
    if (shownName.trimmed().isEmpty() || holdsShownName(employees, shownName)) return PickedRow::Same;
    employees.table().standOnNoRow();
    return PickedRow::SomeoneElse;
}

QString pickedRowText(PickedRow how, const std::string& refusal) {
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
    case PickedRow::Unreadable:
        return readRefusedNowText(
            QStringLiteral("The employee you picked could not be read just now, so nothing was saved."),
            refusal);
    }
    return {};
}

} // namespace tp
