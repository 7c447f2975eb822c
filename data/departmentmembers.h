#pragma once
// Where the employees of one department are in the employee table.
#include <string_view>

#include "data/employeeranges.h"

namespace tp::data {

class EMPSERVER;

// Where department `id`'s employees (trailing blanks aside) are in tag "DEPT" of the employee
// table: a blank id is nobody's department.
EmployeeRanges departmentRanges(std::string_view id);

} // namespace tp::data
