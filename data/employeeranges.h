#pragma once
// Which rows of the employee table are employees, and where a group of them stands in one tag:
// the ranges of the tag that hold them, and the check each row of those ranges must pass. The
// tag's entries bound the reading, the rows decide: an entry left for a row that has changed
// since (another workstation, or a writer killed between the row and its index) is passed over,
// and the rows after it are still read. The board's views and the reports read the groups
// through these, with frame/listreader.h's employeesIn().
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tp::data {

class EMPSERVER;

// Whether the row the table stands on is an employee yet. Another program adds an employee by
// appending a blank row while its user types, and writes the values and the keys only when the
// user saves: until then the row is on file and live but holds neither an id nor a name, and
// it is nobody. A walk by a tag never reaches such a row (it has no keys yet); a walk in the
// order of the file passes it over by this rule.
bool isEmployeeYet(const EMPSERVER& row);

// The check every list of employees makes on a row it reads, whatever walk brought it there (a
// group's ranges, the file's order, a watch list's ids): the row is not marked deleted, it is an
// employee yet, and it is not in the list already (a row with entries under two keys of a group,
// or reached again through a second entry, is one employee). One for each reading.
class EmployeesListed {
public:
    // Whether the row `row` stands on goes into the list; from then on it counts as listed.
    bool take(const EMPSERVER& row);

private:
    std::set<long> listed_;
};

struct EmployeeRanges {
    // The tag the ranges are in.
    std::string order;
    // The keys of the ranges, read one after the other (none: nobody is in the group). A row
    // with entries under two of them is one employee.
    std::vector<std::string> keys;
    // Whether the row the table stands on, in a range, is one of the group (deleted rows and
    // rows that are nobody yet aside: the reading passes over those itself).
    std::function<bool(const EMPSERVER&)> belongs;
};

} // namespace tp::data
