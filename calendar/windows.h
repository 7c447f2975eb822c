#pragma once
// The calendar windows that the main window opens by class name.
#include <string>

namespace tp::calendar {

// "SCHEDULERBROWSER": the future-status calendar of request.employeeId (empty: the logged-in
// user's), opened only for a user who may view it.
void registerWindows();

// The view rule of a calendar for the logged-in user: the owner, a user of security level "1"
// (an empty level counts as "1"), or a user the owner has granted access.
bool mayViewCalendarOf(const std::string& ownerId);

} // namespace tp::calendar
