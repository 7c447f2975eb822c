#include "data/employeestatus.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "data/conventions.h"
#include "data/tables.h"
#include "platform/runtime/text.h"

namespace tp::data {

namespace {

constexpr size_t CodeWidth = 2;
const std::string BlankStatus(CodeWidth, ' ');

} // namespace

std::string statusCodeOf(std::string_view stored) {
    if (trim(stored).empty()) return std::string(StatusIn);
    return stored.size() < CodeWidth ? padRight(stored, CodeWidth) : std::string(stored);
}

size_t forEachEmployeeWithStatus(EMPSERVER& employees, std::string_view code, const std::function<void()>& visit) {
    const std::string wanted = padRight(code, CodeWidth);
    if (!employees.SETORDER(std::string("STATUS"))) return 0;
    // The range of one stored code, in the tag's order (status, then name).
    auto scan = [&](const std::string& key, const std::function<void()>& each) {
        if (!employees.SEEK(table::Value(key))) return;
        for (; !employees.EOF_() && padRight(employees.STATUS_(), CodeWidth) == key; employees.SKIP(1))
            each();
    };
    size_t count = 0;
    if (wanted != StatusIn) {
        scan(wanted, [&] {
            visit();
            ++count;
        });
        return count;
    }
    // In is two ranges of the tag, the blank codes and "A ": merged by name, as one range
    // of a single code would come.
    std::vector<std::pair<std::string, long>> rows;
    for (const std::string& key : {BlankStatus, std::string(StatusIn)})
        scan(key, [&] { rows.emplace_back(employees.NAME(), employees.RECNO()); });
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, recno] : rows) {
        // Another workstation may have changed the row since it was listed.
        if (!employees.GOTO(recno) || employees.EOF_() || employees.DELETED() ||
            statusCodeOf(employees.STATUS_()) != StatusIn) continue;
        visit();
        ++count;
    }
    return count;
}

} // namespace tp::data
