#pragma once
// The calendar windows that the main window opens by class name.

namespace tp::calendar {

// "SCHEDULERBROWSER": the future-status calendar of request.employeeId (empty: the logged-in
// user's), opened only for a user who may view it.
void registerWindows();

} // namespace tp::calendar
