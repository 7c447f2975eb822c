/*
 * Builds the ranges of tag DEPT that hold one department's employees, with a check that the stored
 * id matches whole.
 */
#include "data/departmentmembers.h"

#include <string>

#include "data/conventions.h"
#include "data/tables.h"
#include "platform/runtime/text.h"

namespace tp::data {

EmployeeRanges departmentRanges(std::string_view id) {
    EmployeeRanges ranges;
    ranges.order = "DEPT";
    // A blank id leaves keys empty, so the group has nobody.
    if (trim(id).empty()) return ranges;
    const std::string key = deptIdKey(trim(id));
    ranges.keys.push_back(key);
    // The whole stored id: department "1" does not take in "10".
    ranges.belongs = [key](const EMPSERVER& employees) {
        return padRight(trimRight(employees.DEPT()), key.size()) == key;
    };
    return ranges;
}

} // namespace tp::data
