#include "platform/table/keyrange.h"

namespace tp::table {

bool rowIsThere(const Table& table) {
    return !table.eof() && !(tableSettings().deletedHidden && table.deleted());
}

RangeRows::RangeRows() : range_(Value()) {
    place_.done = true;
}

RangeRows::RangeRows(Table& table, KeyRange range) : range_(std::move(range)) {
    readPart(table);
}

bool RangeRows::readPart(Table& table) {
    while (next_ >= rows_.size() && !place_.done) {
        rows_.clear();
        next_ = 0;
        for (const long recno : table.keyRange(range_.key, range_.from, place_, kPart))
            if (seen_.insert(recno).second) rows_.push_back(recno);
    }
    return next_ < rows_.size();
}

bool RangeRows::standOnRow(Table& table, const std::function<bool()>& belongs) {
    for (;; ++next_) {
        if (next_ >= rows_.size() && !readPart(table)) return false;
        table.goTo(rows_[next_]);
        if (rowIsThere(table) && (!belongs || belongs())) return true;
    }
}

namespace {

// Walks the range; `visit` answers whether to go on.
size_t walkRange(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs,
                 const std::function<bool()>& visit) {
    size_t count = 0;
    RangeRows rows(server.table(), range);
    for (; rows.standOnRow(server.table(), belongs); rows.next()) {
        ++count;
        if (!visit()) break;
    }
    return count;
}

} // namespace

size_t forEachRowUnderKey(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs,
                          const std::function<void()>& visit) {
    return walkRange(server, range, belongs, [&] {
        visit();
        return true;
    });
}

std::vector<long> rowsUnderKey(DBSERVER& server, const KeyRange& range,
                               const std::function<bool()>& belongs) {
    std::vector<long> rows;
    walkRange(server, range, belongs, [&] {
        rows.push_back(server.RECNO());
        return true;
    });
    return rows;
}

bool seekRowUnderKey(DBSERVER& server, const KeyRange& range, const std::function<bool()>& belongs) {
    if (walkRange(server, range, belongs, [] { return false; }) == 1) return true;
    server.GOBOTTOM();
    server.SKIP(1);
    return false;
}

} // namespace tp::table
