#pragma once
// Walks the rows of one key range of a server's current order.
//
// The range is the index's: it ends where the entries' keys leave the sought value, never at
// the first row whose contents say otherwise. An entry can disagree with its row (another
// workstation changed the row since the entry was read, or a writer killed between the row
// and its index left an old key, or two entries for one row); stopping there would drop every
// row after it with no word. So each row of the range is read and checked against what the
// caller wants, and listed once.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/table/dbserver.h"

namespace tp::table {

// The entries whose keys begin with `key`; with `from` (text keys only), those of them at or
// after `key` followed by `from`.
struct KeyRange {
    // Not explicit: a bare value stands for the whole range under it.
    KeyRange(Value value, std::string start = {}) : key(std::move(value)), from(std::move(start)) {}
    Value key;
    std::string from;
};

// Stands on each row whose entry in the current order lies in `range`, in the order's
// order, each record number once; passes over a row that is gone (end of file, deleted while
// deleted rows are hidden) or that `belongs` (called standing on it) refuses, and calls
// `visit` on the others. `visit` may move the server: the walk goes on from its own list.
// Returns the number of rows visited.
size_t forEachRowUnderKey(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs,
                          const std::function<void()>& visit);
// The record numbers of the rows forEachRowUnderKey would visit.
std::vector<long> rowsUnderKey(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs);
// Stands on the first of those rows (true), or on the phantom record when there is none.
bool seekRowUnderKey(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs);

} // namespace tp::table
