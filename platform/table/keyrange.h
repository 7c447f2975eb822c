#pragma once
// Walks the rows of one key range of a server's current order.
//
// The range is the index's: it ends where the entries' keys leave the sought value, never at
// the first row whose contents say otherwise. An entry can disagree with its row (another
// workstation changed the row since the entry was read, or a writer killed between the row
// and its index left an old key, or two entries for one row); stopping there would drop every
// row after it with no word. So each row of the range is read and checked against what the
// caller wants, and listed once.
//
// Nor does a walk end at a read the file server refuses (of the index or of a row): that is
// "could not read", never "no more rows". A walk that meets one stops and says so (failed(),
// the results below), with the table's words for why; what it gathered is then not the whole
// range, and a caller never gives it as whole (a list says it could not be read whole, a lookup
// is not "not found", a report is not printed).
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/table/dbserver.h"
#include "platform/table/table.h"

namespace tp::table {

// The entries whose keys begin with `key`; with `from` (text keys only), those of them at or
// after `key` followed by `from`.
struct KeyRange {
    // Not explicit: a bare value stands for the whole range under it.
    KeyRange(Value value, std::string start = {}) : key(std::move(value)), from(std::move(start)) {}
    Value key;
    std::string from;
};

// Whether the row the table stands on is there to be read: not the phantom record past the
// end, and not a row marked deleted while deleted rows are hidden (one that another workstation
// deleted after its entry was read).
bool rowIsThere(const Table& table);

// The rows of one key range, a row at a time: for the walks that read in steps (a window's list
// filling from the event loop, a report read between two slices). The entries are read from the
// index a part at a time as the walk comes to them, in the order's order, each record number
// once; each row is read when its turn comes, so a row changed or deleted meanwhile is seen as
// it is then, and no step reads a long range whole.
class RangeRows {
public:
    // The entries read from the index in one part: a few of its pages.
    static constexpr size_t kPart = 128;

    RangeRows();
    // The rows whose entries in `table`'s current order lie in `range`, read in that order to
    // the end whatever order the table stands in later; the first part is read now (the table
    // does not move).
    RangeRows(Table& table, KeyRange range);

    // Stands on the range's current row, passing over those that are gone (rowIsThere) or that
    // `belongs` (called standing on the row) refuses; false, on no row of the range, when none is
    // left, or when a read was refused (failed()). Called again before next(), it stands on the
    // same row: whatever moved the table meanwhile, the walk keeps its own place.
    bool standOnRow(Table& table, const std::function<bool()>& belongs = {});
    // Goes past the row standOnRow stood on.
    void next() { ++next_; }
    // Whether the range is read to its end: true at once for a range with no entries; never
    // after a failure.
    bool atEnd() const { return !failed_ && next_ >= rows_.size() && place_.done; }
    // Whether a read was refused (of the index, or of a row), or the index was found damaged:
    // the walk stops there, and the rows after the last it stood on are unread. whyFailed()
    // gives the table's words for it, as they were then.
    bool failed() const { return failed_; }
    const std::string& whyFailed() const { return why_; }

private:
    // Reads parts until one brings a row not read before; false when the range has no more or
    // cannot be read on.
    bool readPart(Table& table);
    bool fail(const Table& table);

    KeyRange range_;
    Table::RangePlace place_;
    std::vector<long> rows_; // of the part read last
    size_t next_ = 0;
    std::set<long> seen_;
    bool failed_ = false;
    std::string why_;
};

// What a walk of a key range came to (whole and empty on a table that is not open: its opening
// has said why).
struct RangeWalked {
    size_t visited = 0;  // the rows it visited
    bool whole = true;   // false: a read was refused, and the rows after the last visited are unread
    std::string failure; // then the table's words for it
};

// Stands on each row whose entry in the current order lies in `range`, in the order's
// order, each record number once; passes over a row that is gone (end of file, deleted while
// deleted rows are hidden) or that `belongs` (called standing on it) refuses, and calls
// `visit` on the others. `visit` may move the server: the walk goes on from its own list.
[[nodiscard]] RangeWalked forEachRowUnderKey(DBSERVER& server, const KeyRange& range,
                                             const std::function<bool()>& belongs,
                                             const std::function<void()>& visit);
// Stands on each row of the server's current order from the first (rows hidden as deleted
// passed over, as a skip passes them) and calls `visit`, which answers whether to go on and
// leaves the server on the row. What it came to, as forEachRowUnderKey.
[[nodiscard]] RangeWalked forEachRow(DBSERVER& server, const std::function<bool()>& visit);
// The record numbers of the rows forEachRowUnderKey would visit; nullopt when a read was refused
// (the table's status() and errorText() say why).
std::optional<std::vector<long>> rowsUnderKey(DBSERVER& server, const KeyRange& range,
                                              const std::function<bool()>& belongs);
// What a lookup of one row came to. Unreadable is never "not found": the row may be there.
enum class KeyedRow { Found, None, Unreadable };
// Stands on the first of those rows (Found), or on the phantom record when there is none (None)
// or when a read was refused (Unreadable: the table's status() and errorText() say why).
KeyedRow seekRowUnderKey(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs);

} // namespace tp::table
