#pragma once
// Who may read an employee's phone messages: the employee, every user whose security level
// is not "3", and a user the employee has granted access.
#include <string>

namespace tp::messages {

// For the logged-in user (the session's id and level) and the messages of `ownerId`.
bool mayReadMessagesOf(const std::string& ownerId);

} // namespace tp::messages
