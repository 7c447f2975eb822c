#include "platform/table/table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/runtime/text.h"

#include "platform/table/table_internal.h"

namespace tp::table {
using namespace detail;

// ---------------------------------------------------------------- records

bool Table::recount() {
    // With the file to itself, this opening's own count is the truth (and it
    // includes an appended row not yet written back).
    if (!shared_ && countKnown_) return true;
    const int64_t size = file_.size();
    if (size < 0) return fail(Status::IoError, "cannot read the size of " + path_);
    countFrom(size);
    return true;
}

void Table::countFrom(int64_t size) {
    const int64_t data = size - header_.headerLength;
    count_ = data > 0 ? static_cast<long>(data / header_.recordLength) : 0;
    tail_ = data > 0 ? static_cast<long>(data % header_.recordLength) : 0;
    countKnown_ = true;
}

long Table::partialRowBytes() {
    if (!open_) return 0;
    recount();
    return partialTail();
}

// The bytes past the last whole row at the last count, but the end-of-file byte.
long Table::partialTail() {
    if (tail_ == 1) {
        char last = 0;
        const uint64_t at = header_.headerLength + static_cast<uint64_t>(count_) * header_.recordLength;
        if (file_.readAt(at, &last, 1) && last == 0x1A) return 0; // the end-of-file byte
    }
    return tail_;
}

// Where the next row goes: after the last whole row, over what the file holds
// past it (its end-of-file byte, or a row cut short, which is no row: the
// other drivers count the rows by the file's size and put their next row
// there too). Those bytes are kept, so that an append that fails puts the
// file back as it was. False when they cannot be read.
bool Table::noteAppendEnd() {
    const uint64_t off = header_.headerLength + static_cast<uint64_t>(count_) * header_.recordLength;
    appendEnd_ = off + static_cast<uint64_t>(tail_);
    appendTail_.resize(static_cast<size_t>(tail_));
    if (tail_ > 0 && !file_.readAt(off, appendTail_.data(), appendTail_.size()))
        return fail(Status::IoError, "cannot read the end of " + path_ + ": " + file_.error());
    // The header's date and count, which a shared append rewrites at once,
    // where the mapping has them at no cost (elsewhere a row taken back
    // leaves the old count with today's date).
    appendHeader_.clear();
    if (const volatile uint8_t* head = shared_ ? file_.mappedHead() : nullptr) {
        appendHeader_.resize(7);
        for (size_t i = 0; i < appendHeader_.size(); ++i)
            appendHeader_[i] = static_cast<char>(head[1 + i]);
    }
    return true;
}

// Puts the end of the file back as noteAppendEnd found it, once an appended
// row at `rowStart` is to go: cut back to its old length, its last bytes as
// they were (written in place, into blocks the file has, which a full disk
// takes). What cannot be put back leaves the file ending part-way into a
// row, which the next append writes over.
void Table::restoreAppendEnd(uint64_t rowStart) {
    const int64_t size = file_.size();
    if (size < 0 || (static_cast<uint64_t>(size) > appendEnd_ && !file_.truncate(appendEnd_))) return;
    if (appendEnd_ > rowStart && appendTail_.size() == appendEnd_ - rowStart)
        (void)file_.writeAt(rowStart, appendTail_.data(), appendTail_.size()); // see the comment above
}

// A row cut short at the file's end is no row, but the index may still hold
// the entries it had before it was cut (another program's write that a full
// disk or a crash cut short): the row that takes its number must not inherit
// them. They go, in one change of the index, before anything is written to
// the table; a table that ends in a whole row (or its end-of-file byte) is
// not looked at. After noteAppendEnd. False, and nothing written, when the
// index cannot take it.
bool Table::dropEntriesPastEnd() {
    const bool cutRow = tail_ > 1 || (tail_ == 1 && appendTail_.size() == 1 && appendTail_[0] != 0x1A);
    if (!ix_ || ix_->keys.empty() || !cutRow) return true;
    Cdx& cdx = ix_->cdx;
    const auto rows = static_cast<uint32_t>(count_);
    try {
        // Found under the read lock (no writer waits on a walk of every tag
        // under the write lock); nobody adds an entry past the last row
        // meanwhile: that is an append, and this one holds the append lock
        // (or the table for itself). An entry gone since is passed over.
        const std::vector<CdxEntry> strays = cdx.entriesPast(rows);
        if (strays.empty()) {
            ix_->synced = false;
            return true;
        }
        cdx.lockWrite();
        try {
            for (const CdxEntry& s : strays)
                cdx.removeKey(s.tag, s.key, s.recno);
            cdx.prepareCommit();
        } catch (...) {
            // The lock ends whatever dropping the change meets.
            try {
                cdx.discardWrites();
            } catch (...) {
            }
            try {
                cdx.unlockWrite();
            } catch (...) {
            }
            throw;
        }
        cdx.unlockWrite();
    } catch (const std::exception& e) {
        ix_->synced = false;
        return indexFailed(e);
    }
    ix_->synced = false;
    return true;
}

long Table::lastRec() {
    if (!open_) return 0;
    recount();
    return count_;
}

bool Table::readRecord(long recno) {
    rowPending_ = false;
    if (recno > count_) recount();
    const size_t recLen = header_.recordLength;
    const long previous = lastRead_;
    lastRead_ = recno;
    const bool inCache = recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_;
    if (!shared_ && recno >= 1 && recno <= count_ &&
        (inCache || recno == previous + 1 || recno == previous - 1)) {
        // Exclusive use: nobody else writes, so a walk in file order reads
        // rows ahead in blocks (jumps, as in an index order, read one row).
        if (!inCache) {
            const long perBlock = std::max<long>(1, static_cast<long>((size_t(64) << 10) / recLen));
            long first = recno;
            if (recno == previous - 1) first = std::max<long>(1, recno - perBlock + 1); // walking back
            long n = std::min(perBlock, count_ - first + 1);
            cache_.resize(static_cast<size_t>(n) * recLen);
            const long got =
                file_.readSomeAt(header_.headerLength + static_cast<uint64_t>(first - 1) * recLen,
                                 cache_.data(), cache_.size());
            cacheFirst_ = first;
            cacheCount_ = got < 0 ? 0 : got / static_cast<long>(recLen);
        }
        if (recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_) {
            record_.assign(cache_, static_cast<size_t>(recno - cacheFirst_) * recLen, recLen);
            recno_ = recno;
            return true;
        }
    }
    record_.resize(recLen);
    const uint64_t off = header_.headerLength + static_cast<uint64_t>(recno - 1) * header_.recordLength;
    const long got = file_.readSomeAt(off, record_.data(), record_.size());
    if (got != static_cast<long>(record_.size())) {
        setPhantom();
        const std::string what = "cannot read row " + std::to_string(recno) + " of " + path_;
        if (got < 0) return failOs(file_.errorNumber(), what + ": " + file_.error());
        return fail(Status::IoError, what + ": the file ends before it");
    }
    recno_ = recno;
    return true;
}

void Table::readPendingRow() const {
    // The accessors that read the row are const; reading it changes only
    // what this opening holds of the row it stands on.
    auto* self = const_cast<Table*>(this);
    if (!self->readRecord(recno_)) self->eof_ = self->bof_ = true;
}

void Table::setPhantom() {
    rowPending_ = false;
    recno_ = count_ + 1;
    record_.assign(header_.recordLength, ' ');
    dirty_ = false;
}

bool Table::recordVisible() const {
    if (rowPending_) readPendingRow();
    return !tableSettings().deletedHidden || record_[0] != '*';
}

bool Table::deleted() const {
    if (rowPending_) readPendingRow();
    return open_ && !eof_ && !record_.empty() && record_[0] == '*';
}

long Table::recNo() const {
    return open_ ? recno_ : 0;
}

bool Table::flushRecord() {
    if (!dirty_) return true;
    putHeaderCountRight();
    dirty_ = false;
    const bool isNew = newRow_;
    newRow_ = false;
    if (readOnly_ || recno_ < 1 || recno_ > count_) return true;
    const uint64_t off = header_.headerLength + static_cast<uint64_t>(recno_ - 1) * header_.recordLength;
    if (!ix_ || ix_->keys.empty()) return writeRow(off, isNew);
    std::vector<KeyChange> changes;
    if (!keyChanges(isNew, changes)) {
        if (isNew) undoAppend(true);
        return false;
    }
    if (changes.empty()) return writeRow(off, isNew);
    return writeRowAndKeys(off, isNew, changes);
}

// Writes the row alone (no key of it changes). An appended row that cannot be
// written does not stay: its keys never went in.
bool Table::writeRowBytes(uint64_t off) {
    // A synced write that is refused may have been refused its flush alone, its bytes in the
    // file: the row goes again as any other write (the same bytes), and the commit's flush
    // follows it. A row that is in the file is never taken for one that is not.
    const bool written = (syncedRowWrite_ && file_.writeSyncedAt(off, record_.data(), record_.size())) ||
                         file_.writeAt(off, record_.data(), record_.size());
    if (written) rowWrittenAt_ = off;
    return written;
}

bool Table::writeRow(uint64_t off, bool isNew) {
    if (!writeRowBytes(off)) {
        const std::string why = file_.error();
        cacheCount_ = 0;
        const long r = recno_;
        if (isNew) undoAppend(true);
        return fail(Status::IoError, "cannot write row " + std::to_string(r) + " of " + path_ + ": " + why);
    }
    rowWritten();
    return true;
}

// The rows read ahead keep the row as written.
void Table::rowWritten() {
    if (recno_ >= cacheFirst_ && recno_ < cacheFirst_ + cacheCount_)
        cache_.replace(static_cast<size_t>(recno_ - cacheFirst_) * record_.size(), record_.size(), record_);
}

// The tags' changes are made under the index write lock and held in memory,
// then the row is written, then the lock ends and the index pages go out: a
// change that fails at any step before leaves the row and every tag as they
// were, and an appended row is taken back (undoAppend). One guard covers the
// steps; the step that failed says what is undone.
bool Table::writeRowAndKeys(uint64_t off, bool isNew, const std::vector<KeyChange>& changes) {
    Cdx& cdx = ix_->cdx;
    cdx.setFlushOnUnlock(tableSettings().hardCommit);
    const auto r = static_cast<uint32_t>(recno_);
    // Drops what this lock holds; whether the index is as it was.
    auto abandon = [&]() {
        bool absent = false;
        try {
            absent = cdx.discardWrites();
            cdx.unlockWrite();
        } catch (...) {
        }
        return absent;
    };
    enum class Step { Lock, Keys, Row, Unlock } step = Step::Lock;
    try {
        cdx.lockWrite();
        step = Step::Keys;
        for (const KeyChange& c : changes) {
            if (c.remove)
                cdx.removeKey(c.tag, c.key, r);
            else
                cdx.insertKey(c.tag, c.key, r);
        }
        ix_->synced = false;
        // A change that needs a journal has it out before the row: a writer
        // killed between the two leaves a journal that names the row.
        cdx.noteRow(r, record_);
        cdx.prepareCommit();
        step = Step::Row;
        if (!writeRowBytes(off)) {
            const std::string why = file_.error();
            cacheCount_ = 0;
            const bool absent = abandon();
            if (isNew) undoAppend(absent);
            return fail(Status::IoError,
                        "cannot write row " + std::to_string(r) + " of " + path_ + ": " + why);
        }
        step = Step::Unlock;
        cdx.unlockWrite();
        if (cdx.lastChangeEnd() == Cdx::ChangeEnd::Unflushed)
            changeUnflushed(cdx.lastFlushRefusal(), cdx.lastFlushError());
    } catch (const std::exception& e) {
        switch (step) {
        case Step::Lock:
            return keysFailed(e, isNew, true);
        case Step::Keys:
            ix_->synced = false;
            return keysFailed(e, isNew, abandon());
        case Step::Row:
            throw; // not the index's: the row's own failure is handled above
        case Step::Unlock:
            return changeUnfinished(e, off, isNew);
        }
    }
    rowWritten();
    return true;
}

// Reports an index failure of a row's write; an appended row is taken back
// (`keysAbsent`: the index holds none of its keys).
bool Table::keysFailed(const std::exception& e, bool isNew, bool keysAbsent) {
    indexFailed(e);
    const Status s = status_;
    const std::string why = errorText_;
    const int os = osError_;
    if (isNew) undoAppend(keysAbsent);
    fail(s, why);
    osError_ = os;
    return false;
}

// The row is written and its keys' change could not end: what follows depends
// on how far the change got.
bool Table::changeUnfinished(const std::exception& e, uint64_t off, bool isNew) {
    Cdx& cdx = ix_->cdx;
    switch (cdx.lastChangeEnd()) {
    case Cdx::ChangeEnd::Pending: {
        // The change waits whole in its journal, which the next lock
        // completes: this one, if the file lets it now.
        const std::string refused = cdx.lastFlushRefusal();
        const int refusedError = cdx.lastFlushError();
        try {
            cdx.lockWrite();
            cdx.unlockWrite();
            rowWritten();
            return ok();
        } catch (const std::exception&) {
        }
        // Else the next lock of any process of ours completes it: the row is in the file and its
        // keys in the journal beside the index. The change has landed, and names nothing; the
        // disk has not confirmed it.
        rowWritten();
        const auto* cdxError = dynamic_cast<const CdxError*>(&e);
        changeUnflushed(refused.empty() ? std::string(e.what()) : refused,
                        refused.empty() ? (cdxError ? cdxError->osError() : 0) : refusedError);
        return ok();
    }
    case Cdx::ChangeEnd::Absent:
        // The index could not take the change and holds none of it: the
        // row goes back to what the tags still say. Where it cannot (the
        // file takes no write at all now), row and tags disagree.
        if (!isNew && !putRowBack(off))
            nameIndex("row " + std::to_string(recno_) + " of " + baseFileName(path_) +
                      " was changed, and its keys could not be");
        return keysFailed(e, isNew, true);
    default:
        // Part of the change may be in the tags: whichever bytes the row
        // keeps, some of its entries may not fit them, and the index is named either way.
        if (!isNew) {
            (void)putRowBack(off);
            nameIndex("the keys of row " + std::to_string(recno_) + " of " + baseFileName(path_) +
                      " could be changed only in part");
        }
        return keysFailed(e, isNew, false);
    }
}

void Table::changeUnflushed(const std::string& why, int osError) {
    unflushed_ = "the change of " + path_ + " is in the file, but the disk did not confirm it: " + why;
    if (unflushedNoticeHandler()) unflushedNoticeHandler()(path_, osError, unflushed_);
}

bool Table::flushWrites() {
    if (file_.syncWrites()) return true;
    if (rowWrittenAt_ != 0 && !file_.writeAt(rowWrittenAt_, record_.data(), record_.size())) return false;
    return file_.sync();
}

void Table::putHeaderCountRight() {
    if (!headerCountAhead_ || !shared_ || readOnly_) return;
    if (!lockHeader()) return; // the next change tries again
    recount();
    const long stored = headerRecordCount();
    if (stored >= 0 && (stored <= count_ || writeHeaderCount())) headerCountAhead_ = false;
    unlockHeader();
}

// An update's row back as it was read (before this opening changed it).
bool Table::putRowBack(uint64_t off) {
    return orig_.size() == record_.size() && file_.writeAt(off, orig_.data(), orig_.size());
}

// Names the open index for the re-index, and tells the program.
void Table::nameIndex(const std::string& reason) {
    if (!ix_) return;
    try {
        ix_->cdx.markForReindex(reason);
    } catch (const std::exception&) {
    }
    reindexText_ = ix_->cdx.reindexNeeded();
    noticeReindex(ix_->cdx.path(), reindexText_);
}

// The appended row recno_ leaves the file again while it is the last one (in
// shared use under the header lock): the file ends where it ended before the
// append and the header counts the rows before it. False when another program
// has appended since.
bool Table::dropLastRow() {
    const long r = recno_;
    const uint64_t rowStart = header_.headerLength + static_cast<uint64_t>(r - 1) * header_.recordLength;
    if (shared_) {
        recount();
        if (count_ != r || tail_ != 0) return false;
    } else if (count_ != r) {
        return false;
    }
    // The bytes that stood at the row's place (an end-of-file byte, a row cut
    // short) come back with the file's old length; where they cannot, the
    // file ends part-way into the row, which the next append writes over.
    if (appendEnd_ < rowStart) appendEnd_ = rowStart;
    restoreAppendEnd(rowStart);
    const int64_t size = file_.size();
    if (size < 0 || static_cast<uint64_t>(size) >= rowStart + header_.recordLength) return false;
    count_ = r - 1;
    tail_ = static_cast<long>(static_cast<uint64_t>(size) - rowStart);
    if (shared_) {
        // The header as it was before the append (its date too), where it
        // still counts the rows before it. The row is gone either way: a
        // header that cannot be put back still counts it (dbftool check says
        // so; another program that trusts the count would read past the end),
        // our openings count by the file's size, and this opening's next
        // change (putHeaderCountRight), or anyone's next append, writes the
        // count anew.
        const bool putBack = appendHeader_.size() == 7 &&
                                     le32(reinterpret_cast<const unsigned char*>(appendHeader_.data()) + 3) ==
                                         static_cast<uint32_t>(count_)
                                 ? file_.writeHeadAt(1, appendHeader_.data(), appendHeader_.size())
                                 : writeHeaderCount();
        if (!putBack) headerCountAhead_ = true;
    } else if (count_ == exclusiveBase_) {
        // None of this opening's appends stays: the header and the end are as they were.
        headerDirty_ = false;
        appendedExclusive_ = false;
    }
    if (locked_.erase(r) && shared_ && !fileLocked_) file_.unlock(recordLockOffset(r), 1);
    cacheCount_ = 0;
    setPhantom();
    eof_ = bof_ = true;
    return true;
}

void Table::undoAppend(bool keysAbsent) {
    // What the caller reports is why the append failed, not how it was taken back.
    struct KeepStatus {
        Table& t;
        Status s = t.status_;
        std::string text = t.errorText_;
        ~KeepStatus() {
            t.status_ = s;
            t.errorText_ = text;
        }
    } keep{*this};
    const long r = recno_;
    if (keysAbsent) {
        bool gone = false;
        if (!shared_) {
            gone = dropLastRow();
        } else if (lockHeader()) {
            gone = dropLastRow();
            unlockHeader();
        }
        if (gone) return;
    }
    // The row stays, marked deleted: another program appended after it, or the
    // index may hold part of its keys. Where none of its keys went in, the
    // tags are as sound as before (a deleted row without keys harms no
    // search, and the checks take it for sound): the row goes at the next
    // pack, or gets its keys when it is recalled. Where some may have, the
    // index no longer agrees with the rows, and is named for the re-index.
    // Mostly the row on file is still the append's blank one, marked deleted already: the mark
    // is for a row whose values went out. The file has just refused a write of this append, so
    // the mark is tried, not counted on.
    const char mark = '*';
    (void)file_.writeAt(header_.headerLength + static_cast<uint64_t>(r - 1) * header_.recordLength, &mark, 1);
    if (!record_.empty()) record_[0] = '*';
    if (!keysAbsent)
        nameIndex("row " + std::to_string(r) + " of " + baseFileName(path_) +
                  " could not be added to the index; it stays in the table, marked deleted");
}

// What the row's write changes in the tags: old entries out, new ones in.
bool Table::keyChanges(bool isNew, std::vector<KeyChange>& changes) {
    changes.reserve(2 * ix_->keys.size());
    const auto r = static_cast<uint32_t>(recno_);
    // A deleted row that comes back may have no keys (an append refused and
    // not taken back leaves one so): its keys go in again, and where they
    // are already, inserting them changes nothing.
    const bool recalled =
        !isNew && !orig_.empty() && orig_[0] == '*' && !record_.empty() && record_[0] != '*';
    try {
        for (size_t i = 0; i < ix_->keys.size(); ++i) {
            const TagKeys& k = *ix_->keys[i];
            const bool newIn = k.included(record_, r);
            std::string newKey = newIn ? k.key(record_, r) : std::string();
            if (!isNew) {
                const bool oldIn = k.included(orig_, r);
                std::string oldKey = oldIn ? k.key(orig_, r) : std::string();
                if (oldIn == newIn && oldKey == newKey) {
                    if (recalled && newIn) changes.push_back({i, false, std::move(newKey)});
                    continue;
                }
                if (oldIn) changes.push_back({i, true, std::move(oldKey)});
            }
            if (newIn) changes.push_back({i, false, std::move(newKey)});
        }
    } catch (const std::exception& e) {
        return indexFailed(e);
    }
    return true;
}

bool Table::writeHeaderCount() {
    char b[7];
    putToday(b, header_.version);
    putLe32(b + 3, static_cast<uint32_t>(count_));
    if (!file_.writeHeadAt(1, b, sizeof b))
        return fail(Status::IoError, "cannot write the header of " + path_ + ": " + file_.error());
    header_.year = static_cast<uint8_t>(b[0]);
    header_.month = static_cast<uint8_t>(b[1]);
    header_.day = static_cast<uint8_t>(b[2]);
    header_.storedCount = static_cast<uint32_t>(count_);
    headerDirty_ = false;
    return true;
}

// ---------------------------------------------------------------- changes

bool Table::append() {
    if (!open_) return false;
    if (readOnly_) return fail(Status::ReadOnly, "the table " + path_ + " is open read-only");
    if (!flushRecord()) return false;
    ok();
    const std::string blank(header_.recordLength, ' ');
    if (shared_) {
        if (!lockHeader())
            return fail(Status::IoError, "cannot take the append lock of " + path_ + ": " + file_.error());
        recount();
        if (!noteAppendEnd() || !dropEntriesPastEnd()) {
            unlockHeader();
            return false;
        }
        const long newRec = count_ + 1;
        if (!fileLocked_) {
            releaseRecordLocks();
            if (!file_.lock(recordLockOffset(newRec), 1, true)) {
                unlockHeader();
                netErr_ = true;
                setNetErr(true);
                return fail(Status::InUse, "cannot lock the new row of " + path_);
            }
        }
        const uint64_t off = header_.headerLength + static_cast<uint64_t>(count_) * header_.recordLength;
        // Where the row's values and keys follow at its write, its blank goes
        // in marked deleted, named first in the index's note: a writer killed
        // before them leaves a row that no search misses and that the next
        // process of ours keys (the other program, recalling or changing it,
        // would key only what it changes).
        std::string first = blank;
        if (ix_ && !ix_->keys.empty()) {
            first[0] = '*';
            try {
                ix_->cdx.nameNewRow(static_cast<uint32_t>(newRec));
            } catch (const std::exception& e) {
                if (!fileLocked_) file_.unlock(recordLockOffset(newRec), 1);
                unlockHeader();
                return indexFailed(e);
            }
        }
        if (!file_.writeAt(off, first.data(), first.size())) {
            std::string why = file_.error();
            restoreAppendEnd(off); // a part of the row may have gone out
            if (!fileLocked_) file_.unlock(recordLockOffset(newRec), 1);
            unlockHeader();
            return fail(Status::IoError, "cannot append to " + path_ + ": " + why);
        }
        count_ = newRec;
        tail_ = 0;
        if (!fileLocked_) locked_.insert(newRec);
        headerCountAhead_ = false; // written anew here, or put back as it was by the take-back
        if (!writeHeaderCount()) {
            // A header that does not count the row: it goes again. What cannot go stays past the
            // header's count, as an append killed before the count leaves it.
            const Status s = status_;
            const std::string text = errorText_;
            recno_ = newRec;
            (void)dropLastRow();
            unlockHeader();
            return fail(s, text);
        }
        unlockHeader();
    } else {
        // Exclusive: the row is written once, when it is written back.
        if (!noteAppendEnd() || !dropEntriesPastEnd()) return false;
        if (!appendedExclusive_) exclusiveBase_ = count_;
        ++count_;
        tail_ = 0; // what stood past the last row (if anything) is the new row's first bytes
        headerDirty_ = true;
        appendedExclusive_ = true;
    }
    recno_ = count_;
    record_ = blank;
    rowPending_ = false;
    orig_ = blank;
    // The new row's keys go into the index when it is written back.
    dirty_ = !shared_ || (ix_ && !ix_->keys.empty());
    newRow_ = dirty_;
    if (ix_) ix_->synced = false;
    eof_ = bof_ = false;
    return true;
}

bool Table::deleteRecord() {
    return setDeletionMark('*');
}

bool Table::recall() {
    return setDeletionMark(' ');
}

// The row's first byte: '*' marks it deleted, a blank keeps it.
bool Table::setDeletionMark(char mark) {
    if (!open_) return false;
    if (!canWrite()) return false;
    touch();
    record_[0] = mark;
    return ok();
}

bool Table::commit() {
    if (!open_) return false;
    if (readOnly_) return ok();
    // With a hard commit and nothing else of the table waiting for a flush,
    // the row goes to the disk with its write, and the flush below has
    // nothing left to do (an append's header waits for it all the same).
    syncedRowWrite_ = tableSettings().hardCommit && !headerDirty_ && !file_.unsynced();
    unflushed_.clear();
    rowWrittenAt_ = 0;
    bool good = flushRecord();
    syncedRowWrite_ = false;
    if (good && headerDirty_) good = writeHeaderCount();
    // What was written is in the file: a flush refused twice leaves it there, landed and told
    // as the disk not confirming it, never as a change that was not made.
    if (good && tableSettings().hardCommit && !flushWrites())
        changeUnflushed("cannot flush " + path_ + " to disk: " + file_.error(), file_.errorNumber());
    rowWrittenAt_ = 0;
    if (good) ok();
    return good;
}

} // namespace tp::table
