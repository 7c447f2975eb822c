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

size_t forEachEmployeeWithStatus(EMPSERVER& employees, std::string_view code,
                                 const std::function<void()>& visit) {
    const std::string wanted = padRight(code, CodeWidth);
    if (!employees.SETORDER(std::string("STATUS"))) return 0;
    // The ranges of the stored codes that count as the wanted one (In is the blank codes and
    // "A "), in the tag's order (status, then the name's bytes): gathered, then put in the
    // program's collation of the names, as people read lists.
    const CodePage cp = table::codePageOf(employees);
    std::vector<std::pair<std::string, long>> rows;
    // Each range is bounded by the tag's keys and every row in it checked: an entry whose row
    // now holds another status (a change made meanwhile, or one a killed writer left half
    // done) is passed over, and the rows after it are still listed.
    auto holdsWanted = [&] {
        const std::string stored = padRight(employees.STATUS_(), CodeWidth);
        return !employees.DELETED() && (wanted == StatusIn ? statusCodeOf(stored) : stored) == wanted;
    };
    std::set<long> listed;
    auto scan = [&](const std::string& key) {
        table::forEachRowUnderKey(employees, table::Value(key), holdsWanted, [&] {
            // A row with entries under both ranges of In is listed once.
            if (listed.insert(employees.RECNO()).second)
                rows.emplace_back(collationKey(toUtf8(trimRight(employees.NAME()), cp)), employees.RECNO());
        });
    };
    if (wanted == StatusIn) scan(BlankStatus);
    scan(wanted);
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
