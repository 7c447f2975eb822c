#pragma once
// The employees of one department, as the lists people read give them.
#include <cstddef>
#include <functional>
#include <string_view>

#include "data/employeeranges.h"

namespace tp::data {

class EMPSERVER;

// Where department `id`'s employees (trailing blanks aside) are in tag "DEPT" of the employee
// table: a blank id is nobody's department.
EmployeeRanges departmentRanges(std::string_view id);

// Calls `visit` with `employees` standing on each employee of department `id` (trailing
// blanks aside), in the collation order of their names: the tag "DEPT" orders the names' bytes
// ("Zoë" before "bob"). Reads only the department's range of that tag, which the table is left
// in. Returns the number of employees visited.
size_t forEachEmployeeInDepartment(EMPSERVER& employees, std::string_view id,
                                   const std::function<void()>& visit);

} // namespace tp::data
