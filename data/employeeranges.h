#pragma once
// Where a group of employees stands in one tag of the employee table: the ranges of the tag
// that hold them, and the check each row of those ranges must pass. The tag's entries bound
// the reading, the rows decide: an entry left for a row that has changed since (another
// workstation, or a writer killed between the row and its index) is passed over, and the rows
// after it are still read.
#include <functional>
#include <string>
#include <vector>

namespace tp::data {

class EMPSERVER;

struct EmployeeRanges {
    // The tag the ranges are in.
    std::string order;
    // The keys of the ranges, read one after the other (none: nobody is in the group). A row
    // with entries under two of them is one employee.
    std::vector<std::string> keys;
    // Whether the row the table stands on, in a range, is one of the group.
    std::function<bool(const EMPSERVER&)> belongs;
};

} // namespace tp::data
