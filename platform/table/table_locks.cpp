/*
 * Takes and releases byte-range locks on the table file for the header, single rows and the whole
 * table, at offsets from one of two schemes chosen by cdxLockScheme_. rlock and flock flush any
 * pending change and reread the current row once locked. lockRecord adds rows to locked_, and
 * unlock flushes, then drops every row lock and the table lock. An exclusive opening or a held
 * table lock makes every row count as locked.
 */
#include "platform/table/table.h"

#include <cerrno>

#include "platform/table/table_internal.h"

namespace tp::table {
using namespace detail;

// ---------------------------------------------------------------- locks

uint64_t Table::headerLockOffset() const {
    return cdxLockScheme_ ? 0x7FFFFFFEull : 0x40000000ull;
}

uint64_t Table::recordLockOffset(long recno) const {
    // In the index scheme rows count down from just below the header byte: row 1 locks 0x7FFFFFFD,
    // row 2 locks 0x7FFFFFFC.
    if (cdxLockScheme_) return 0x7FFFFFFEull - static_cast<uint64_t>(recno);
    // Otherwise a row locks its own file position plus 0x40000000: with a header of 130 and rows
    // of 20, row 3 locks 0x40000000 + 170.
    return 0x40000000ull + header_.headerLength + static_cast<uint64_t>(recno - 1) * header_.recordLength;
}

uint64_t Table::fileLockOffset() const {
    // Both table ranges end at 0x7FFFFFFE, just before the header byte: 0x77FFFFFF + 0x07FFFFFF
    // and 0x40000001 + 0x3FFFFFFD.
    return cdxLockScheme_ ? 0x77FFFFFFull : 0x40000001ull;
}
uint64_t Table::fileLockLength() const {
    return cdxLockScheme_ ? 0x07FFFFFFull : 0x3FFFFFFDull;
}

bool Table::lockHeader() {
    return file_.lockWait(headerLockOffset(), 1, true);
}
void Table::unlockHeader() {
    file_.unlock(headerLockOffset(), 1);
}

void Table::releaseRecordLocks() {
    for (long r : locked_)
        file_.unlock(recordLockOffset(r), 1);
    locked_.clear();
}

bool Table::isLocked(long recno) const {
    if (!open_) return false;
    return !shared_ || fileLocked_ || locked_.count(recno) > 0;
}

bool Table::lockedByAnother(long recno) {
    if (!open_ || !shared_ || recno < 1) return false;
    // With an index, the whole-table lock's range covers every row's byte.
    return file_.lockedElsewhere(recordLockOffset(recno), 1) ||
           (!cdxLockScheme_ && file_.lockedElsewhere(fileLockOffset(), fileLockLength()));
}

bool Table::rlock() {
    rowHeldByAnother_ = false;
    if (!open_) return false;
    bool wrote = flushRecord();
    if (eof_ || recno_ < 1 || recno_ > count_) return fail(Status::AtEof, "no current row to lock");
    if (!shared_ || fileLocked_) return wrote && ok();
    // rlock holds one row at a time, unlike lockRecord, which adds to the rows already held.
    releaseRecordLocks();
    if (!lockRecord(recno_)) return false;
    // Another workstation may have changed the row since it was read: a change
    // made on the old copy would write its old fields back and leave the index
    // with that workstation's keys.
    return readRecord(recno_) && wrote;
}

bool Table::lockRecord(long recno) {
    rowHeldByAnother_ = false;
    if (!open_) return false;
    // count_ may lag the file, so it is refreshed before a row past it is refused.
    if (recno > count_) recount();
    if (recno < 1 || recno > count_)
        return fail(Status::AtEof, "no row " + std::to_string(recno) + " to lock");
    if (!shared_ || fileLocked_ || locked_.count(recno)) return ok();
    if (!file_.lock(recordLockOffset(recno), 1, true)) {
        // errno tells contention apart from other lock errors, for callers that ask whether
        // another held the row.
        rowHeldByAnother_ = errno == EAGAIN || errno == EACCES;
        return fail(Status::InUse, "row " + std::to_string(recno) + " of " + path_ + " is locked by another");
    }
    locked_.insert(recno);
    return ok();
}

bool Table::flock() {
    if (!open_) return false;
    bool wrote = flushRecord();
    if (!shared_) return wrote && ok();
    // Row locks are dropped first; the table lock's range covers their bytes.
    releaseRecordLocks();
    if (fileLocked_) return wrote && ok();
    if (!file_.lock(fileLockOffset(), fileLockLength(), true))
        return fail(Status::InUse, "the table " + path_ + " is locked by another");
    fileLocked_ = true;
    // The current row as it stands now (see rlock).
    if (!eof_ && recno_ >= 1 && recno_ <= count_ && !readRecord(recno_)) return false;
    return wrote && ok();
}

bool Table::unlock() {
    if (!open_) return false;
    bool wrote = flushRecord();
    releaseRecordLocks();
    if (fileLocked_) file_.unlock(fileLockOffset(), fileLockLength());
    fileLocked_ = false;
    return wrote;
}

} // namespace tp::table
