#pragma once
// What status an employee row is in. The employee set-up leaves a new employee's STATUS
// blank, and a blank status is In: the board's cells, views and counts and the status
// reports all answer "which status is this row" through this one rule.
#include <cstddef>
#include <functional>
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

// Calls `visit` with `employees` standing on each employee whose status counts as the status
// code `code` (for In also every blank status), in the collation order of their names, as the
// lists people read. Reads only the matching ranges of tag "STATUS", which the table is left
// in. Returns the number of employees visited.
size_t forEachEmployeeWithStatus(EMPSERVER& employees, std::string_view code,
                                 const std::function<void()>& visit);

} // namespace tp::data
