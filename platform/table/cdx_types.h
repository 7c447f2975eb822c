#pragma once
// What the users of compound index files and the index's page store share:
// the errors an index throws, the kinds of keys, what a tag is made of, the
// rows as the index sees them, and how a change of the index ended.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tp::table {

// What went wrong in an index, for the table to tell its callers by kind.
enum class CdxErrorKind {
    Corrupt,         // the file's contents are not a sound index
    Io,              // the system refused a call on the file (see osError)
    Lock,            // a lock could not be had in time, or another opening holds the file
    Misuse,          // asked for what the index cannot do (a wrong key length, a write read-only)
    ReindexRequired, // the index is named for the re-index and takes no change
};

// Every failure of an index. Thrown as one of the kinds below; a bare
// CdxError counts as a corrupt file.
class CdxError : public std::runtime_error {
public:
    explicit CdxError(const std::string& what, CdxErrorKind kind = CdxErrorKind::Corrupt, int osError = 0)
        : std::runtime_error(what), kind_(kind), osError_(osError) {}
    CdxErrorKind kind() const { return kind_; }
    // The system's error number of an I/O failure (EACCES, ENOSPC, ...); 0 when none is known.
    int osError() const { return osError_; }

private:
    CdxErrorKind kind_;
    int osError_;
};

class CdxCorrupt : public CdxError {
public:
    explicit CdxCorrupt(const std::string& what) : CdxError(what, CdxErrorKind::Corrupt) {}
};

class CdxIoError : public CdxError {
public:
    CdxIoError(const std::string& what, int osError) : CdxError(what, CdxErrorKind::Io, osError) {}
};

class CdxLockError : public CdxError {
public:
    explicit CdxLockError(const std::string& what) : CdxError(what, CdxErrorKind::Lock) {}
};

class CdxMisuse : public CdxError {
public:
    explicit CdxMisuse(const std::string& what) : CdxError(what, CdxErrorKind::Misuse) {}
};

// A change refused because the index is named for the re-index (a marker
// beside it): its text says so, naming the index file.
class CdxReindexRequired : public CdxError {
public:
    explicit CdxReindexRequired(const std::string& what) : CdxError(what, CdxErrorKind::ReindexRequired) {}
};

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

// What a tag is made of. The key type is not stored in the file: the owner knows
// it from the key expression (evaluated on the blank row) and tells the index.
struct TagSpec {
    std::string name;    // at most 10 characters; stored upper case
    std::string keyExpr; // stored as given
    std::string forExpr; // empty: every row has an entry
    KeyType type = KeyType::Character;
    size_t keyLength = 0; // 1..240
    bool unique = false;
    bool descending = false;
};

struct TagInfo : TagSpec {
    uint32_t headerOffset = 0;
};

// What the owner of an index (its table) knows of the rows. A change that a
// writer killed half-way left in its journal is checked against the rows
// where it cannot be completed (another program wrote meanwhile, or the
// journal is none of ours): every row's keys in every tag, read from the row
// as the table holds it. A row whose keys are wrong is keyed again under its
// lock, as an update would key it; where that cannot be done the index is
// named for the re-index.
class IndexRows {
public:
    virtual ~IndexRows() = default;
    // The number of rows the table file holds now.
    virtual uint32_t rowCount() = 0;
    // The row's bytes as the file holds them; false when there is no such row
    // or it cannot be read.
    virtual bool readRow(uint32_t recno, std::string& bytes) = 0;
    // Rows first .. first + count - 1, one after the other in `out` (each as
    // readRow gives it); how many were read, fewer at the table's end or
    // where one cannot be read. Read one at a time unless the owner does better.
    virtual uint32_t readRows(uint32_t first, uint32_t count, std::string& out) {
        out.clear();
        std::string row;
        uint32_t got = 0;
        for (; got < count && readRow(first + got, row); ++got)
            out += row;
        return got;
    }
    // The type of a tag's keys, as its expression gives them; none when the
    // owner cannot evaluate the expression.
    virtual std::optional<KeyType> keyType(const TagInfo& tag) = 0;
    // The key a row (bytes as readRow gives them) has in a tag, keyLength
    // bytes; none when its condition leaves it out of the tag. Throws
    // std::exception when the expression fails on the row.
    virtual std::optional<std::string> keyOf(const TagInfo& tag, const std::string& row, uint32_t recno) = 0;
    // Takes the row's lock for its new keys, without waiting (true as well
    // when this opening holds it already); unlockRow gives back only a lock
    // that lockRow took.
    virtual bool lockRow(uint32_t recno) = 0;
    virtual void unlockRow(uint32_t recno) = 0;
    // Whether this opening holds the row's lock itself: the row is its own
    // to write (an append's blank row before its values), and its keys come
    // with that write.
    virtual bool heldHere(uint32_t) { return false; }
    // Marks a row deleted in the table file (its first byte), under the lock
    // lockRow took: an append killed before its values leaves its blank row
    // so. False when it cannot be written.
    virtual bool markDeleted(uint32_t) { return false; }
};

// The moments where a check of rows may meet a change that is still on its
// way (a test hook runs at each: Cdx::setRowMomentHook).
enum class RowMoment {
    PastTheEnd,  // a row it names was past the table's end: the table's size is looked at again next
    RowsCounted, // a check of every row counted the rows: they are read next
    LockBusy,    // a wrong row's lock is taken by another: the check waits for it next
};

// How the last write lock's change ended: in the file (or nothing to write),
// not in the file at all, waiting in its journal (the next lock of any
// process completes it), partly in the file, or whole in the file with its
// flush to the disk refused (also once its pages went out again).
enum class ChangeEnd { Written, Absent, Pending, Unknown, Unflushed };

} // namespace tp::table
