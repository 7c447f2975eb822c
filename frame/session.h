#pragma once
// The logged-in user's session: one instance, written only by the login and the
// preferences dialog, read everywhere else.
#include <string>

#include "platform/runtime/codepage.h"

namespace tp {

struct LoginSession {
    std::string CurrentNameId;   // the user's employee id, four digits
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

// Who may look at an employee's own things (`ownerId`): the employee, a user the employee has
// granted access (data/grants.h), and for phone messages every user but an employee only, for
// a calendar a super user. Every way of opening them asks here.
bool mayReadMessagesOf(const std::string& ownerId);
bool mayViewCalendarOf(const std::string& ownerId);

} // namespace tp
