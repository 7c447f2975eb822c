#include "data/departmentmembers.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "data/conventions.h"
#include "data/tables.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"

namespace tp::data {

EmployeeRanges departmentRanges(std::string_view id) {
    EmployeeRanges ranges;
    ranges.order = "DEPT";
    if (trim(id).empty()) return ranges;
    const std::string key = deptIdKey(trim(id));
    ranges.keys.push_back(key);
    // The whole stored id: department "1" does not take in "10".
    ranges.belongs = [key](const EMPSERVER& employees) {
        return padRight(trimRight(employees.DEPT()), key.size()) == key;
    };
    return ranges;
}

size_t forEachEmployeeInDepartment(EMPSERVER& employees, std::string_view id,
                                   const std::function<void()>& visit) {
    const EmployeeRanges ranges = departmentRanges(id);
    if (ranges.keys.empty() || !employees.SETORDER(ranges.order)) return 0;
    auto inDepartment = [&] { return ranges.belongs(employees); };
    const CodePage cp = table::codePageOf(employees);
    std::vector<std::pair<std::string, long>> rows;
    // Bounded by the tag's keys, each row checked: an entry left for a row that has moved to
    // another department is passed over, not taken for the end of this one.
    table::forEachRowUnderKey(employees, table::Value(ranges.keys.front()), inDepartment, [&] {
        rows.emplace_back(collationKey(toUtf8(trimRight(employees.NAME()), cp)), employees.RECNO());
    });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t count = 0;
    for (const auto& [name, recno] : rows) {
        // Another workstation may have changed the row since it was listed.
        if (!employees.GOTO(recno) || employees.EOF_() || employees.DELETED() || !inDepartment()) continue;
        visit();
        ++count;
    }
    return count;
}

} // namespace tp::data
