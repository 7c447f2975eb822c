#pragma once
// The logged-in user's session: one instance. Who the user is (their row, id, name and the
// password they logged in with) is written only by the login and by the session's own follow-up
// (the user found again under a new id, or their own rename saved), and no window reads it:
// another program may give the user's id to someone else, or the re-index renumber the rows, so
// a window gets the user through signedInUser(), which checks their row first.
#include <QString>

#include <functional>
#include <string>

#include "platform/runtime/codepage.h"

class QWidget;

namespace tp {

namespace data {
class EMPSERVER;
}
namespace test {
struct SessionAccess; // the tests' way in (tests/support/signedin.h)
}

// Whether the signed-in user's own row is the one a step read or writes.
enum class OwnRow {
    Same,       // the row at the user's id still carries the name logged in with
    FoundAgain, // the id now names someone else or nobody, and exactly one row carries the
                // user's name and password: the session now holds that row's id
    Gone,       // no row holds the user's id, nor the name and password: deleted
    Lost,       // the id now names someone else, or the user's row was renamed, and the user
                // cannot be told apart: nothing may be done in their name
    Unread,     // the employee table is not open (its opening has said why), or a read of it was
                // refused: who the user is cannot be told now
};

// The signed-in user as their row is now.
struct SignedInUser {
    OwnRow row = OwnRow::Unread;
    // The id as stored, blanks after it dropped: the row's when Same or FoundAgain; the one
    // logged in with when Gone (it names nobody else); empty when Lost or Unread.
    std::string nameId;
    // The name (table text, trimmed): the row's, or when Gone the one logged in with.
    std::string name;
    // The row (0 when Gone, Lost or Unread).
    long recno = 0;
    // Unread by a refused read: the table's words for it (empty when the table is not open).
    std::string unreadWhy;
    // Whether anything may be shown, read or written in the user's name.
    explicit operator bool() const { return !nameId.empty(); }
};

class LoginSession {
public:
    std::string SecurityLevel;   // "1" super user, "2" manager or receptionist, "3" employee
    int MessageCheckMinutes = 0; // 0 to 9; 0 = no check
    std::string SmtpAccount;     // the user's sender address, trimmed (table text)
    std::string SmtpServer;      // the user's mail server, trimmed (table text)
    // The code page of the employee table those two were read from.
    CodePage EmployeeCodePage = CodePage::CP437;

    // Whether somebody is logged in: the login took a password.
    bool loggedIn() const;

private:
    std::string nameId_; // the user's employee id as stored, four characters
    std::string name_;   // table text, trimmed
    long recno_ = 0;     // the row the login (or the last check) found the user on
    std::string key_;    // the password the user logged in with, upper case, trimmed; never shown

    friend void fillSessionFromRow(const data::EMPSERVER& employee, const std::string& key);
    friend void forgetLogin();
    friend void followOwnRow(const data::EMPSERVER& row, bool keyWritten);
    friend OwnRow seekOwnRow(data::EMPSERVER& employees, std::string* why);
    friend bool isSignedInUser(const std::string& nameId, const std::string& name);
    friend bool isSignedInUserRow(const data::EMPSERVER& row);
    friend SignedInUser checkSignedInUser(data::EMPSERVER* employees);
    friend struct test::SessionAccess;
};

LoginSession& loginSession();

// Nobody is logged in any more (the start, a login given up).
void forgetLogin();
// The user saved their own row (`row`, which holds the id the session holds): the session goes
// on knowing them by its name, and with `keyWritten` by its password, as a new login would.
// A row of another id changes nothing.
void followOwnRow(const data::EMPSERVER& row, bool keyWritten);

// Whether the logged-in user is a super user (level "1"), who alone may change what every
// workstation shares. The level is read as the login reads the stored one: its first
// character, a blank level counting as "1".
bool isSuperUser();
// Whether the logged-in user is an employee only (level "3"), who may not change another
// employee's status and reads only the messages of those who granted access; read as
// isSuperUser reads the level.
bool isEmployeeOnly();

// Stands `employees` on the signed-in user's own row (any order may be left set): the row noted
// at the login when it still holds the id and name, else the row of the id when it holds the
// name, else the one row with the name and the password the user logged in with. When none of
// those is, the table stands on no row (Gone or Lost); where a read was refused, there too
// (Unread, with the table's words for it in `why`): a row that could not be read is neither the
// user's nor gone.
OwnRow seekOwnRow(data::EMPSERVER& employees, std::string* why = nullptr);
// The signed-in user as they are now, checked (seekOwnRow) on `employees`, whose order and row
// are put back, or, without one, on a table of its own. Says nothing: for a check that runs
// from a timer or while a list is read.
SignedInUser checkSignedInUser(data::EMPSERVER* employees = nullptr);
// The same, for a window's opening or a step in the user's name: a user who cannot be told
// apart (Lost) gets the box of ownRowLostText() over `owner`, one whose row could not be read
// that of ownRowUnreadText(), and then nothing of anyone is shown, read or written.
SignedInUser signedInUser(QWidget* owner, data::EMPSERVER* employees = nullptr);
// The id to write under as the signed-in user (signedInUser); empty after the box, or when the
// table cannot be read, and the step does nothing.
std::string signedInUserId(QWidget* owner, data::EMPSERVER* employees = nullptr);
// Whether the employee of `nameId` and `name` (table text) is the signed-in user as logged in.
bool isSignedInUser(const std::string& nameId, const std::string& name);
// The same for the row the table stands on, which must also be the row the user was last found
// on (two rows may carry one id and name).
bool isSignedInUserRow(const data::EMPSERVER& row);
// The box when the own row is Lost.
QString ownRowLostText();
// The box when the own row could not be read (Unread by a refused read; `why`: the table's words).
QString ownRowUnreadText(const std::string& why);
// The box when a list of the user's own things was read under an id that is no longer theirs
// (another program renumbered them): nothing was done, and the list is read again under the id
// they have now.
QString ownIdChangedText();
// Where a window of the user's own things stands after looking the user up again: the same id,
// renumbered (the window now reads under the new id), or not to be told apart.
enum class UserNow { Same, Changed, Lost };
// Whether a list of the user's own things is still theirs before a step on one of its rows, given
// where the user now stands: when renumbered, the box of ownIdChangedText() over `owner`, and the
// list is read again through `reread`; no step either way unless Same.
bool listStillTheUsers(QWidget* owner, UserNow now, const std::function<void()>& reread);

// What became of an employee picked from a list by id and shown name.
enum class PickedRow {
    Same,        // the row of the id still carries the name shown
    Gone,        // no row holds the id
    SomeoneElse, // the row of the id carries another name now: another program gave the id to
                 // someone else, or changed the name
};
// Stands on the employee of `nameId` (picked from a list that showed `shownName`, screen text;
// blanks around it do not count, and an empty one is not compared) and says whether it is still
// the person shown. Moves the table to its NAME_ID order; on Gone and SomeoneElse it stands on no
// row. The one check every action on a picked employee makes.
PickedRow seekPickedRow(data::EMPSERVER& employees, const std::string& nameId, const QString& shownName);
// The box for a picked employee that is Gone or SomeoneElse: nothing was done, pick again.
QString pickedRowText(PickedRow how);

// Who may look at an employee's own things (`ownerId`): the employee, a user the employee has
// granted access (data/grants.h), and for phone messages every user but an employee only, for
// a calendar a super user. `viewer` is the signed-in user as checked (signedInUser); nobody when
// they cannot be told apart. Every way of opening them asks here.
bool mayReadMessagesOf(const SignedInUser& viewer, const std::string& ownerId);
bool mayViewCalendarOf(const SignedInUser& viewer, const std::string& ownerId);

} // namespace tp
