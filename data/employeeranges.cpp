#include "data/employeeranges.h"

#include "data/tables.h"
#include "platform/runtime/text.h"

namespace tp::data {

bool isEmployeeYet(const EMPSERVER& row) {
    return !trim(row.NAME_ID()).empty() || !trim(row.NAME()).empty();
}

} // namespace tp::data
