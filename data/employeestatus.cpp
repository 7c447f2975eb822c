#include "data/employeestatus.h"

#include <algorithm>
#include <set>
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

namespace {

constexpr size_t CodeWidth = 2;
const std::string BlankStatus(CodeWidth, ' ');

} // namespace

std::string statusCodeOf(std::string_view stored) {
    if (trim(stored).empty()) return std::string(StatusIn);
    return stored.size() < CodeWidth ? padRight(stored, CodeWidth) : std::string(stored);
}

EmployeeRanges statusRanges(std::string_view code) {
    const std::string wanted = padRight(code, CodeWidth);
    EmployeeRanges ranges;
    ranges.order = "STATUS";
    // The ranges of the stored codes that count as the wanted one (In is the blank codes and
    // "A "), in the tag's order (status, then the name's bytes).
    if (wanted == StatusIn) ranges.keys.push_back(BlankStatus);
    ranges.keys.push_back(wanted);
    // Every row checked: an entry whose row now holds another status (a change made meanwhile,
    // or one a killed writer left half done) is passed over.
    ranges.belongs = [wanted](const EMPSERVER& employees) {
        const std::string stored = padRight(employees.STATUS_(), CodeWidth);
        return !employees.DELETED() && (wanted == StatusIn ? statusCodeOf(stored) : stored) == wanted;
    };
    return ranges;
}

size_t forEachEmployeeWithStatus(EMPSERVER& employees, std::string_view code,
                                 const std::function<void()>& visit) {
    const EmployeeRanges ranges = statusRanges(code);
    if (!employees.SETORDER(ranges.order)) return 0;
    // Gathered, then put in the program's collation of the names, as people read lists.
    const CodePage cp = table::codePageOf(employees);
    std::vector<std::pair<std::string, long>> rows;
    auto holdsWanted = [&] { return ranges.belongs(employees); };
    std::set<long> listed;
    auto scan = [&](const std::string& key) {
        table::forEachRowUnderKey(employees, table::Value(key), holdsWanted, [&] {
            // A row with entries under both ranges of In is listed once.
            if (listed.insert(employees.RECNO()).second)
                rows.emplace_back(collationKey(toUtf8(trimRight(employees.NAME()), cp)), employees.RECNO());
        });
    };
    for (const std::string& key : ranges.keys)
        scan(key);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t count = 0;
    for (const auto& [name, recno] : rows) {
        // Another workstation may have changed the row since it was listed.
        if (!employees.GOTO(recno) || employees.EOF_() || !holdsWanted()) continue;
        visit();
        ++count;
    }
    return count;
}

} // namespace tp::data
