#pragma once
// The logged-in user's session: one instance, written only by the login and the
// preferences dialog, read everywhere else.
#include <QString>

#include <string>

#include "platform/runtime/codepage.h"

class QWidget;

namespace tp {

namespace data {
class EMPSERVER;
}

struct LoginSession {
    std::string CurrentNameId; // the user's employee id, four digits
    // The user's name as logged in (table text, trimmed) and the row it was read from. Another
    // program may give the user's id to someone else, or the re-index may renumber the rows:
    // the id alone does not say that a row is still the user's.
    std::string CurrentName;
    long CurrentRecno = 0;
    std::string CurrentUserKey;  // the password the user logged in with, upper case, trimmed; never shown
    std::string SecurityLevel;   // "1" super user, "2" manager or receptionist, "3" employee
    int MessageCheckMinutes = 0; // 0 to 9; 0 = no check
    std::string SmtpAccount;     // the user's sender address, trimmed (table text)
    std::string SmtpServer;      // the user's mail server, trimmed (table text)
    // The code page of the employee table those two were read from.
    CodePage EmployeeCodePage = CodePage::CP437;
};

LoginSession& loginSession();

// Whether the logged-in user is a super user (level "1"), who alone may change what every
// workstation shares. The level is read as the login reads the stored one: its first
// character, a blank level counting as "1".
bool isSuperUser();
// Whether the logged-in user is an employee only (level "3"), who may not change another
// employee's status and reads only the messages of those who granted access; read as
// isSuperUser reads the level.
bool isEmployeeOnly();

// Whether the signed-in user's own row is the one a step read or writes.
enum class OwnRow {
    Same,       // the row at the user's id still carries the name logged in with
    FoundAgain, // the id now names someone else or nobody, and exactly one row carries the
                // user's name and password: the session now holds that row's id
    Gone,       // no row holds the user's id, nor the name and password: deleted
    Lost,       // the id now names someone else, or the user's row was renamed, and the user
                // cannot be told apart: nothing may be done in their name
    Unread,     // the employee table is not open (its opening has said why)
};
// Stands `employees` on the signed-in user's own row (any order may be left set): the row noted
// at the login when it still holds the id and name, else the row of the id when it holds the
// name, else the one row with the name and the password the user logged in with. When none of
// those is, the table stands on no row (Gone or Lost).
OwnRow seekOwnRow(data::EMPSERVER& employees);
// Whether the employee of `nameId` and `name` (table text) is the signed-in user as logged in.
bool isSignedInUser(const std::string& nameId, const std::string& name);
// Stands on the employee of `nameId` when that row still carries `shownName` (screen text, as
// the list the employee was picked from showed it; blanks around it do not count); false when
// no row holds the id, or the row of the id carries another name now (another program gave the
// id to someone else, or changed the name). Moves the table to its NAME_ID order.
bool seekEmployeeAsShown(data::EMPSERVER& employees, const std::string& nameId, const QString& shownName);
// Whether the employee row the table stands on carries `shownName` (as for seekEmployeeAsShown),
// for a caller that has sought the id already.
bool holdsShownName(data::EMPSERVER& employees, const QString& shownName);
// The box when the own row is Lost.
QString ownRowLostText();
// The id to act under as the signed-in user, checked on `employees` (its order and row are put
// back) or, without one, on a table of its own; after the box of
// ownRowLostText() (or when the table cannot be read) an empty id, and the step does nothing.
// A user whose row is Gone keeps the id: it names nobody else.
std::string signedInUserId(QWidget* owner, data::EMPSERVER* employees = nullptr);

// Who may look at an employee's own things (`ownerId`): the employee, a user the employee has
// granted access (data/grants.h), and for phone messages every user but an employee only, for
// a calendar a super user. Every way of opening them asks here.
bool mayReadMessagesOf(const std::string& ownerId);
bool mayViewCalendarOf(const std::string& ownerId);

} // namespace tp
