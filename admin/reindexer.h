#pragma once
// The table work of the re-index of all thirteen tables, without any window: for each
// table, get it to ourselves first (exclusive open), then build the packed, cleaned rows
// and every tag of the table into new files in the data folder, and move them over the old
// ones only when they are complete. A table that cannot be had is left exactly as it was.
#include <functional>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "platform/table/table.h"

namespace tp::admin {

// Why one table could not be re-indexed.
struct ReindexFailure {
    const data::TableLayout* table = nullptr;
    std::string reason; // the driver's words (no row contents)
    // InUse when another opening held the table; Corrupt when the table file is damaged;
    // NotFound when it is missing; else what went wrong reading or writing.
    table::Status status = table::Status::IoError;
};

// Whether the clean-up removes an employee row: an empty name, or an id whose numeric value
// is 0 (blank, all zeros, or not beginning with a digit).
bool dropEmployeeRow(const std::string& name, const std::string& nameId);
// Whether the clean-up removes a status-code row: an empty code or an empty description.
bool dropStatusCodeRow(const std::string& code, const std::string& description);

// Re-indexes one table, found through the table search path. Empty on success; otherwise
// the reason, and the table's files are unchanged; `status` (when given) then says what
// kind of failure it was.
std::string reindexTable(const data::TableLayout& table, table::Status* status = nullptr);

// Removes what an interrupted re-index or layout upgrade left in `folder`: new table files
// that nobody holds any more, with their index files.
void removeLeftovers(const std::string& folder);

// Progress of a whole run: `starting` before a table is touched, `finished` after it has
// been closed, whether it succeeded or not (index into data::officeTables()).
struct ReindexProgress {
    std::function<void(size_t table)> starting;
    std::function<void(size_t table, bool ok)> finished;
    // A table that could not be re-indexed, before `finished`.
    std::function<void(const ReindexFailure& failure)> failed;
};

// Re-indexes the thirteen tables in their fixed order; the tables that failed, in order.
std::vector<ReindexFailure> reindexAll(const ReindexProgress& progress = {});

} // namespace tp::admin
