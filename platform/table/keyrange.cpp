/*
 * Walks a key range through RangeRows, which reads index entries in parts of kPart, drops record
 * numbers it has already seen, and reads each row in turn, so a refused read fails the walk
 * instead of ending it. walkRange drives RangeRows for the three key-range callers, which differ
 * only in their visit: go on always, gather record numbers, or stop at the first row. forEachRow
 * skips through the whole order instead. Each reports a RangeWalked whose `whole` flag tells a
 * finished walk from an interrupted one.
 */
#include "platform/table/keyrange.h"

namespace tp::table {

bool rowIsThere(const Table& table) {
    return !table.eof() && !(tableSettings().deletedHidden && table.deleted());
}

RangeRows::RangeRows() : range_(Value()) {
    // Done from the start, so atEnd() is true and standOnRow() finds no row without touching any
    // table.
    place_.done = true;
}

RangeRows::RangeRows(Table& table, KeyRange range) : range_(std::move(range)) {
    readPart(table);
}

bool RangeRows::fail(const Table& table) {
    failed_ = true;
    why_ = table.errorText();
    return false;
}

bool RangeRows::readPart(Table& table) {
    // A part whose record numbers were all seen before leaves rows_ empty, so the loop reads the
    // next part instead of ending the range.
    while (next_ >= rows_.size() && !place_.done) {
        rows_.clear();
        next_ = 0;
        for (const long recno : table.keyRange(range_.key, range_.from, place_, kPart))
            if (seen_.insert(recno).second) rows_.push_back(recno);
        if (place_.failed) return fail(table);
    }
    return next_ < rows_.size();
}

bool RangeRows::standOnRow(Table& table, const std::function<bool()>& belongs) {
    for (; !failed_; ++next_) {
        if (next_ >= rows_.size() && !readPart(table)) return false;
        // Read now, not at the row's first use: a row whose read is refused is not one that is gone.
        if (!table.goTo(rows_[next_]) || !table.readRow()) return fail(table);
        // Returns before ++next_, so a later call reads this same row again until next() moves
        // past it.
        if (rowIsThere(table) && (!belongs || belongs())) return true;
    }
    return false;
}

namespace {

// Walks the range; `visit` answers whether to go on.
RangeWalked walkRange(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs,
                      const std::function<bool()>& visit) {
    RangeWalked walked;
    // A table that is not open has nothing to read (its opening has said why).
    if (!server.isOpen()) return walked;
    RangeRows rows(server.table(), range);
    for (; rows.standOnRow(server.table(), belongs); rows.next()) {
        ++walked.visited;
        if (!visit()) break;
    }
    walked.whole = !rows.failed();
    walked.failure = rows.whyFailed();
    return walked;
}

} // namespace

RangeWalked forEachRowUnderKey(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs,
                               const std::function<void()>& visit) {
    return walkRange(server, range, belongs, [&] {
        visit();
        return true;
    });
}

RangeWalked forEachRow(DBSERVER& server, const std::function<bool()>& visit) {
    RangeWalked walked;
    if (!server.isOpen()) return walked;
    for (bool read = server.GOTOP(); read; read = server.SKIP(1)) {
        if (server.EOF_()) return walked;
        ++walked.visited;
        if (!visit()) return walked;
    }
    // Reaching here means GOTOP or SKIP returned false before EOF_ was seen, which is taken as a
    // refused read.
    walked.whole = false;
    walked.failure = server.table().errorText();
    return walked;
}

std::optional<std::vector<long>> rowsUnderKey(DBSERVER& server, const KeyRange& range,
                                              const std::function<bool()>& belongs) {
    std::vector<long> rows;
    const RangeWalked walked = walkRange(server, range, belongs, [&] {
        rows.push_back(server.RECNO());
        return true;
    });
    if (!walked.whole) return std::nullopt;
    return rows;
}

KeyedRow seekRowUnderKey(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs) {
    // The visit stops at once, so visited is 0 or 1; with 0, `whole` tells an empty range (None)
    // from a refused read (Unreadable).
    const RangeWalked walked = walkRange(server, range, belongs, [] { return false; });
    if (walked.visited == 1) return KeyedRow::Found;
    server.table().standOnNoRow();
    return walked.whole ? KeyedRow::None : KeyedRow::Unreadable;
}

} // namespace tp::table
