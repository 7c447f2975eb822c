#pragma once
// What status an employee row is in. The employee set-up leaves a new employee's STATUS
// blank, and a blank status is In: the board's cells, views and counts and the status
// reports all answer "which status is this row" through this one rule.
#include <string>
#include <string_view>

#include "data/employeeranges.h"

namespace tp::data {

class EMPSERVER;

// The status code a stored STATUS stands for, two characters: a blank or empty code is In
// ("A "); a shorter code gets its trailing blank; anything else stays as stored.
std::string statusCodeOf(std::string_view stored);

// Where the employees whose status counts as the status code `code` (for In also every blank
// status) are in tag "STATUS" of the employee table.
EmployeeRanges statusRanges(std::string_view code);

} // namespace tp::data
