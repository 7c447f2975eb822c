#include "data/employeestatus.h"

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
        return (wanted == StatusIn ? statusCodeOf(stored) : stored) == wanted;
    };
    return ranges;
}

} // namespace tp::data
