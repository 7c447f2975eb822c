/*
 * Tells whether a row holds an employee and lists each record number at most once per reading.
 */
#include "data/employeeranges.h"

#include "data/tables.h"
#include "platform/runtime/text.h"

namespace tp::data {

bool isEmployeeYet(const EMPSERVER& row) {
    return !trim(row.NAME_ID()).empty() || !trim(row.NAME()).empty();
}

bool EmployeesListed::take(const EMPSERVER& row) {
    if (row.EOF_() || row.DELETED() || !isEmployeeYet(row)) return false;
    // The set's insert reports false for a record number already listed.
    return listed_.insert(row.RECNO()).second;
}

} // namespace tp::data
