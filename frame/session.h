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
    Lost,       // the id now names someone else, or another row too, or the user's row was
                // renamed, and the user cannot be told apart: nothing may be done in their name
    Refused,    // the employee table refused a read (a read error, another program holding its
                // index past the wait): nobody can say now who holds the id, and nothing may be
                // done in the user's name; the caller says so
    Unread,     // the employee table is not open (its opening has said why)
};

// The signed-in user as their row is now.
struct SignedInUser {
    OwnRow row = OwnRow::Unread;
    // The id as stored, blanks after it dropped: the row's when Same or FoundAgain; the one
    // logged in with when Gone (it names nobody else); empty when Lost, Refused or Unread.
    std::string nameId;
    // The name (table text, trimmed): the row's, or when Gone the one logged in with.
    std::string name;
    // The row (0 when Gone, Lost, Refused or Unread).
    long recno = 0;
    // When Refused: the driver's words for the refused read.
    std::string refusal;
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
    friend OwnRow seekOwnRow(data::EMPSERVER& employees, std::string* refusal);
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

// A box's words for something the file server would not let the program read just now:
// `words`, the advice to try again, then the driver's words `why` (when there are any).
QString readRefusedNowText(const QString& words, const std::string& why);

// Stands `employees` on the signed-in user's own row (any order may be left set): the row of the
// id when it holds the name logged in with, else the one row with the name and the password the
// user logged in with; either only while no other row holds its id. When none of those is, the
// table stands on no row (Gone, Lost, or Refused with the driver's words in `refusal`: a refused
// read is never taken for an id nobody holds).
OwnRow seekOwnRow(data::EMPSERVER& employees, std::string* refusal = nullptr);
// The signed-in user as they are now, checked (seekOwnRow) on `employees`, whose order and row
// are put back, or, without one, on a table of its own. Says nothing: for a check that runs
// from a timer or while a list is read.
SignedInUser checkSignedInUser(data::EMPSERVER* employees = nullptr);
// The same, for a window's opening or a step in the user's name: a user who cannot be told
// apart (Lost) gets the box of ownRowLostText() over `owner`, and a refused read that of
// ownRowRefusedText() (tellOwnRow); then nothing of anyone is shown, read or written. An employee
// table another program holds alone past the wait (Unread) gets a box that says so
// (heldAloneText).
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
// The box when the own row could not be read (Refused), with the driver's words `why`.
QString ownRowRefusedText(const std::string& why);
// The box, over `owner`, that says why nothing may be done in the user's name: Lost and Refused
// have one; the others say nothing.
void tellOwnRow(QWidget* owner, OwnRow row, const std::string& refusal);
// The box when a list of the user's own things was read under an id that is no longer theirs
// (another program renumbered them): nothing was done, and the list is read again under the id
// they have now.
QString ownIdChangedText();
// Where a window of the user's own things stands after looking the user up again: the same id,
// renumbered (the window now reads under the new id), or not to be told apart (or their row not
// to be read just now): no step.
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
    Unreadable,  // the file server refused a read on the way: whether the row is there is unknown
};
// Stands on the employee of `nameId` (picked from a list that showed `shownName`, screen text;
// blanks around it do not count, and an empty one is not compared) and says whether it is still
// the person shown. Moves the table to its NAME_ID order; on Gone and SomeoneElse it stands on no
// row (on Unreadable too, with the driver's words in `refusal`). The one check every action on a
// picked employee makes.
PickedRow seekPickedRow(data::EMPSERVER& employees, const std::string& nameId, const QString& shownName,
                        std::string* refusal = nullptr);
// The box for a picked employee that is not Same: nothing was done; pick again (Gone,
// SomeoneElse), or try again (Unreadable, with the driver's words `refusal`).
QString pickedRowText(PickedRow how, const std::string& refusal = {});

// Who may look at an employee's own things (`ownerId`): the employee, a user the employee has
// granted access (data/grants.h), and for phone messages every user but an employee only, for
// a calendar a super user. `viewer` is the signed-in user as checked (signedInUser); nobody when
// they cannot be told apart. Every way of opening them asks here.
bool mayReadMessagesOf(const SignedInUser& viewer, const std::string& ownerId);
bool mayViewCalendarOf(const SignedInUser& viewer, const std::string& ownerId);

} // namespace tp
