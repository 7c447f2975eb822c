#pragma once
// One open DBF table: its file, header, fields, current record and locks.
//
// Every opening is a Table object of its own (two objects on one file are two
// openings with their own position and locks). A Table that failed to open, or
// was closed, answers every call safely: end of file, empty values, false from
// the lock calls. Files are byte compatible with the DBFCDX drivers that share
// the data folder; the lock offsets are theirs.
//
// Shared use reads every row from the file at each move and writes a changed row
// back at its commit, unlock or close (a move writes nothing). Exclusive use,
// where nobody else can look, reads rows ahead in blocks and writes an appended
// row once, when it is written back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/runtime/date.h"
#include "platform/table/file.h"

namespace tp::table {

class Cdx;
struct IndexState;

// The run-time settings of the table driver (one per program).
struct TableSettings {
    bool deletedHidden = false;      // navigation passes over rows marked deleted
    bool exclusiveByDefault = false; // an open without an explicit mode is exclusive
    std::string searchPath;          // folders (separated by ';') searched for bare names
    bool hardCommit = true;          // COMMIT flushes the data to the disk
};
TableSettings& tableSettings();

// Called when a table opens whose index is named for the re-index (see
// Cdx::nameForReindex), once per index file and program run, with the text
// that names it. Called with no lock held; the program shows it.
using ReindexNoticeHandler = std::function<void(const std::string& text)>;
void setReindexNoticeHandler(ReindexNoticeHandler handler);

// Called when a change of a table is in the file but the flush that would confirm it on the
// disk was refused, also after its bytes went out once more: the change landed (the write that
// made it answered true) and is not to be made again, but the file server did not say that its
// disk has it. With the file's path, the system's error number and the driver's words. Called
// where it happens, perhaps with a lock held: the program shows it once the code that changed
// the table is done.
using UnflushedNoticeHandler =
    std::function<void(const std::string& path, int osError, const std::string& text)>;
void setUnflushedNoticeHandler(UnflushedNoticeHandler handler);

// The run time's network-error flag: set when an open fails because another
// opening holds the file, or an append cannot get its lock. Cleared by the caller.
bool netErr();
void setNetErr(bool on);

// A field's value: text as its bytes, numbers, dates, logicals. Empty (monostate)
// comes back from a table that is not open or a field that does not exist.
using Value = std::variant<std::monostate, std::string, double, Date, bool>;

struct FieldDef {
    std::string name;
    char type = 'C'; // C N F D L (M only in tables made by others)
    int width = 0;
    int decimals = 0;
};

struct TableField {
    std::string name;  // as stored, upper case
    std::string alias; // second name the field answers to (empty: none)
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;            // inside the record; the deleted flag is byte 0
    uint32_t storedOffset = 0; // bytes 12-15 of the descriptor (Visual FoxPro tables)
    uint8_t flags = 0;         // byte 18 of the descriptor
};

// Raw facts of the file header, as read at open.
struct HeaderInfo {
    uint8_t version = 0;
    uint8_t year = 0, month = 0, day = 0;
    uint32_t storedCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t flags = 0;  // byte 28
    uint8_t langId = 0; // byte 29
};

enum class Status {
    Ok,
    NotOpen,      // the object failed to open or was closed
    NotFound,     // no such file
    Ambiguous,    // two files differ only in case
    InUse,        // another opening holds the file or the lock (network error)
    Corrupt,      // not a table, or a damaged header
    BadIndex,     // the index file is damaged, or named for the re-index (its tags take no change)
    IoError,      // a read or write failed (full disk, ...)
    AccessDenied, // the account may not read or write the file (its rights, not the file, are wrong)
    Exists,       // create: the file is there already
    BadArgument,  // a bad field list or value
    NoField,      // no field of that name or position
    TypeMismatch, // a value of the wrong type for the field
    Overflow,     // a number too wide for its field (stored as asterisks)
    LockRequired, // a write to a row this opening has not locked
    ReadOnly,     // a write to a table opened read-only, or a file on a read-only file system
    AtEof,        // the operation needs a row, and the position is the phantom record
};

enum class ShareMode { Default, Shared, Exclusive };

struct OpenOptions {
    ShareMode share = ShareMode::Default; // Default: exclusive when the setting says so
    bool readOnly = false;
    // The order the opening stands in, at its first row: a tag number of the
    // index (0, or a number the index has no tag of: natural order).
    int order = 0;
};

struct CreateOptions {
    bool overwrite = false; // replace an existing table of that name
};

class Table {
public:
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Writes a new empty table. The name gets ".dbf" when it has no extension;
    // a bare name goes into the first folder of the search path.
    [[nodiscard]] static bool create(const std::string& name, const std::vector<FieldDef>& fields,
                                     std::string* error = nullptr, CreateOptions options = {});
    // Finds a table file: bare names through the search path, names matched
    // without regard to case, ".dbf" added when there is no extension.
    // Empty when there is none (or when two files differ only in case): then
    // *error says so and *status is NotFound (or Ambiguous).
    static std::string resolve(const std::string& name, std::string* error = nullptr,
                               Status* status = nullptr);

    // Opens the table and stands on its first row. False when it cannot; then
    // status() and errorText() say why, and the object stays safely not open.
    bool open(const std::string& name, OpenOptions options = {});
    // Writes back the pending row, releases the locks and closes the files.
    // False when a final write failed (status() and errorText() say which); the
    // table is closed either way.
    [[nodiscard]] bool close();

    bool isOpen() const { return open_; }
    bool isShared() const { return open_ && shared_; }
    bool isReadOnly() const { return open_ && readOnly_; }
    Status status() const { return status_; }
    const std::string& errorText() const { return errorText_; }
    // The system's error number behind the last refused operation, of the index or else of the
    // table file (ENOSPC, ETIMEDOUT for a lock held past the wait, ...; 0: none known), for
    // telling the user why a write failed.
    int osError() const { return osError_ ? osError_ : file_.errorNumber(); }
    bool netErr() const { return netErr_; }
    const std::string& path() const { return path_; }
    const HeaderInfo& header() const { return header_; }

    // ---- fields (positions are 1-based) ----
    int fieldCount() const { return open_ ? static_cast<int>(fields_.size()) : 0; }
    const TableField* fieldInfo(int pos) const;
    // The position of a field by name (or alias), case-insensitive; 0 when there is none.
    int fieldPos(const std::string& name) const;
    bool setFieldAlias(int pos, const std::string& alias);

    Value fieldGet(int pos) const;
    Value fieldGet(const std::string& name) const { return fieldGet(fieldPos(name)); }
    // The field's bytes as stored.
    std::string fieldBytes(int pos) const;
    std::string fieldBytes(const std::string& name) const { return fieldBytes(fieldPos(name)); }
    std::string getString(const std::string& name) const;
    double getNumber(const std::string& name) const;
    Date getDate(const std::string& name) const;
    bool getLogical(const std::string& name) const;

    // Stores a value in the current row (written back when it is committed,
    // unlocked or closed, or by the next append). Refused, and nothing stored, without a lock in
    // shared mode, on a read-only table, on a value of the wrong type; a number
    // too wide is stored as asterisks and reported as an error.
    bool fieldPut(int pos, const Value& value);
    bool fieldPut(const std::string& name, const Value& value) { return fieldPut(fieldPos(name), value); }
    // Stores bytes as they are, padded with blanks or cut to the field width.
    bool fieldPutBytes(int pos, const std::string& bytes);

    // ---- position ----
    // A move reads: the row it comes to and, in an index order, the index. It writes nothing: a
    // move while the current row holds a change not yet written (fieldPut, deleteRecord, an
    // append) is refused (false, BadArgument, the table where it stood), and the change's own
    // commit(), unlock() or close() writes it and says whether it landed.
    //
    // A move whose read the file server refuses is false, and status() and errorText() say why
    // (IoError, BadIndex, ...): never the end. A walk tells "no more rows" (skip true, eof())
    // from "the next row could not be read" (skip false, eof() still false, the table on the row
    // it stood on): a list read to that point is not whole. The other moves that cannot read
    // leave the table on no row (the phantom record).
    bool goTop();
    bool goBottom();
    [[nodiscard]] bool skip(long n = 1);
    // In shared use the row is read at its first use (or by readRow()): a read refused then
    // leaves the table on no row, with status() saying why.
    bool goTo(long recno);
    // Reads now the row goTo left to be read at its first use: false when the read is refused
    // (status() says why; the table then stands on no row). True at once when there is nothing
    // to read (the row was read, or the table is on the phantom record).
    [[nodiscard]] bool readRow();
    // Stands on the phantom record, reading nothing; status() stays as the last operation left it
    // (a lookup that a refused read ended still says why). False, not moved, while the row
    // holds a change not yet written.
    bool standOnNoRow();
    long recNo() const;
    bool eof() const { return !open_ || eof_; }
    bool bof() const { return !open_ || bof_; }
    bool deleted() const;
    // Number of records: in shared use by the file size (so rows that others
    // appended appear); in exclusive use this opening's own count.
    long lastRec();

    // ---- orders: the tags of the structural index (same base name, ".cdx") ----
    bool hasIndex() const;
    // The index file this opening has open (empty: none).
    std::string indexPath() const;
    int orderCount() const;
    // Tag name, key and condition of order n (1-based); empty when there is none.
    std::string orderName(int order) const;
    std::string orderKey(int order) const;
    std::string orderFor(int order) const;
    // Number of the order of a tag name (case-insensitive); 0 when there is none.
    int orderPos(const std::string& tag) const;
    // Selects the order (0: natural order); the current row stays. False, and the
    // order unchanged, when there is no such order.
    bool setOrder(int order);
    bool setOrder(const std::string& tag);
    int indexOrd() const { return open_ ? order_ : 0; }
    // Finds the first row (in the current order) whose key begins with the value
    // (text) or equals it (number, date, logical). Not found: the phantom record,
    // or with `soft` the next row in order. Rows hidden as deleted are passed over.
    // Returns whether it was found (as found() does afterwards).
    bool seek(const Value& value, bool soft = false);
    bool found() const { return open_ && found_; }
    // Where a reading of a key range stands (keyRange): past the entry it read last.
    struct RangePlace {
        int order = 0;      // the order it is read in: the current one at its first part
        std::string key;    // of the entry read last (empty: none yet)
        uint32_t recno = 0; // its row
        bool done = false;  // the range has no entry after it, or it cannot be read (failed)
        // The range could not be read on from here (a read refused, an index found damaged, the
        // order gone): status() says why. Never the range's end: the entries after it are unread.
        bool failed = false;
    };
    // The record numbers of the current order's entries whose keys begin with the value (as
    // seek() takes it), in the order's order: read from the index alone, so the range ends
    // where the keys leave it, whatever the rows say. A row whose contents changed since its
    // entry was written (by another workstation meanwhile, or a writer killed in the middle) is
    // in the range all the same, a row with two entries in it comes twice, and a row that ought
    // to be in it may not be: the caller reads and checks each row, and lists it once. With
    // `from` (text orders only) the walk begins at the first entry at or after the value
    // followed by it. The position does not move.
    //
    // A part at a time, so that a walk that reads in steps never reads a long range in one: at
    // most `most` entries, those after `place`, which moves on past them (done once the range
    // is read; done and failed when it cannot be: then status() says why). A part reads the
    // entries as they are then: one that another workstation adds before `place` meanwhile is not
    // read. The parts after the first are read in its order, whatever order the table stands in
    // since. A part that brings no entry past `place` (the tag holds the entry read last more
    // than `most` times, which a sound tag never does) fails, and names the index for the
    // re-index: the next part would read the same entries again.
    std::vector<long> keyRange(const Value& value, std::string_view from, RangePlace& place, size_t most);
    // The key of the entry of the current order through which the table came to stand on its
    // row (a seek, a skip, the top), as the index holds it; nullopt when it did not come through
    // one (a goTo, the natural order, the phantom record). A walk that moves on by blocks of
    // entries names the block by this key, never by the row's values, which may have changed
    // since the entry was written.
    std::optional<std::string> entryKey() const;
    // Whether that entry is not the one the row's values give now: another workstation changed
    // the row since, or a writer was killed between the row and its keys. A walk that ends where
    // the rows stop meeting a condition must not end at such a row: the rows after it may still
    // meet it. False when the table did not come to the row through an entry.
    bool entryIsStale() const;
    // Builds a tag in bulk (creating the structural index with the first tag) and
    // makes it the current order, standing on its first row.
    [[nodiscard]] bool createOrder(const std::string& tag, const std::string& keyExpr,
                                   const std::string& forExpr = {}, bool unique = false,
                                   bool descending = false);
    // Builds several tags in one pass over the rows and makes the first the
    // current order. With the table exclusive, the whole index (the tags it
    // keeps and the new ones) is written under a temporary name and renamed over
    // the old one in one step: a build that stops part-way leaves the old index.
    struct OrderRequest {
        std::string tag, keyExpr, forExpr;
        bool unique = false, descending = false;
    };
    [[nodiscard]] bool createOrders(const std::vector<OrderRequest>& orders);
    // Exclusive use only: removes the rows marked deleted and rebuilds every tag.
    // The new table and index are written beside the old ones and moved over them
    // only when complete.
    [[nodiscard]] bool pack();
    // The open structural index (null when there is none), for tools and checks.
    Cdx* index();
    // The key that row `recno` should have in tag `order` (1-based); nullopt when
    // the row should have no entry (its condition is false). Moves the position.
    std::optional<std::string> expectedKey(int order, long recno);
    // The length of the key that order n's expression gives on a blank row (what
    // a new tag of that expression gets); 0 when there is no such order.
    size_t orderExprLength(int order) const;
    // Not empty while the table's index is named for the re-index (see
    // Cdx::nameForReindex): the text that says so. Its tags take no change.
    const std::string& reindexNeeded() const;
    // How many bytes the file holds past its last whole row: a row cut short
    // (0 when the rows are whole; the end-of-file byte does not count).
    long partialRowBytes();
    // The record count the file's header holds now (read again in shared use);
    // -1 when it cannot be read, or in exclusive use while this opening's
    // appends wait for the header it writes at close.
    long headerRecordCount();

    // ---- changes ----
    // A change's result is always looked at: one that did not land must not be shown as done.
    // One that is in the file answers true, also where its flush to the disk was refused (then
    // once more after its bytes went out again): unflushed() says so, and the program is told
    // (setUnflushedNoticeHandler). Such a change landed, and is not to be made again.
    [[nodiscard]] bool append();
    [[nodiscard]] bool deleteRecord();
    [[nodiscard]] bool recall();
    [[nodiscard]] bool commit();
    // Not empty when a change of this opening since its last commit began is in the file but
    // the disk did not confirm it (see above): the driver's words.
    const std::string& unflushed() const { return unflushed_; }

    // ---- locks ----
    // Releases this opening's record locks, then tries once to lock the current row.
    [[nodiscard]] bool rlock();
    // Adds a lock on row `recno` without releasing others.
    [[nodiscard]] bool lockRecord(long recno);
    // Whether the last rlock or lockRecord was refused because another opening holds the row's
    // lock (not for a failed write of the pending row, nor for want of a row): a refusal that
    // passes once that opening lets go.
    bool rowHeldByAnother() const { return rowHeldByAnother_; }
    [[nodiscard]] bool flock();
    // Writes back the pending row and releases every lock of this opening.
    [[nodiscard]] bool unlock();
    bool isLocked(long recno) const;
    // Whether another opening (another program's, or another of this one)
    // holds row `recno` locked now: it may be in the middle of changing it.
    bool lockedByAnother(long recno);
    bool hasFileLock() const { return open_ && fileLocked_; }
    std::vector<long> lockedRecords() const { return {locked_.begin(), locked_.end()}; }

    // Program-wide: every open table. commitAll and unlockAll write back each opening's pending
    // row and are false when one of those writes failed. closeAll is for the end of the
    // program's (or a test's) use of the tables: each change has committed and checked its own
    // writes by then, and an opening whose close still writes (an exclusive opening's appends)
    // is closed by its owner, who looks at the result; what a close here may still fail to
    // write has nobody left to be told.
    static void closeAll();
    [[nodiscard]] static bool commitAll();
    [[nodiscard]] static bool unlockAll();
    static int openCount();

private:
    bool fail(Status s, const std::string& text);
    // Fails with the status of a refused system call's error number (`osError`).
    bool failOs(int osError, const std::string& text);
    bool indexFailed(const std::exception& e);
    bool attachIndex();
    void loadTagKeys();
    [[nodiscard]] bool putIndexInPlace(std::string& tmp, File& held, const std::string& cdxPath,
                                       const std::string& failure);
    void detachIndex();
    struct KeyChange {
        size_t tag;
        bool remove;
        std::string key;
    };
    bool keyChanges(bool isNew, std::vector<KeyChange>& changes);
    void touch();
    bool syncCursor(long recno, bool* exact);
    bool ok();
    // Reads and checks the header; `size`: the file's size it was read at.
    bool readHeader(int64_t* size = nullptr);
    bool recount();
    // The row count of a file of `size` bytes.
    void countFrom(int64_t size);
    // Stands on the first visible row in the current order, as the count stands.
    void standOnTop();
    bool readRecord(long recno);
    // Reads the current row when goTo left it to be read at its first use.
    void readPendingRow() const;
    void setPhantom();
    [[nodiscard]] bool flushRecord();
    // The steps of a row's write (flushRecord).
    [[nodiscard]] bool writeRow(uint64_t off, bool isNew);
    // The row's bytes to the file, carrying their flush when a hard commit asked for it.
    [[nodiscard]] bool writeRowBytes(uint64_t off);
    void rowWritten();
    [[nodiscard]] bool writeRowAndKeys(uint64_t off, bool isNew, const std::vector<KeyChange>& changes);
    bool keysFailed(const std::exception& e, bool isNew, bool keysAbsent);
    bool changeUnfinished(const std::exception& e, uint64_t off, bool isNew);
    // A change in the file whose flush the disk refused: noted, and the program told.
    void changeUnflushed(const std::string& why, int osError);
    // The table's writes flushed at a commit; where the flush is refused, the row this commit
    // wrote goes again (the same bytes) and the flush once more. False when that is refused too.
    [[nodiscard]] bool flushWrites();
    // After an append taken back whose header could not be put back (it counts the row that
    // left): the count written anew under the append lock, by the next change.
    void putHeaderCountRight();
    [[nodiscard]] bool putRowBack(uint64_t off);
    void nameIndex(const std::string& reason);
    // Takes back an appended row whose keys could not be written (see flushRecord).
    // The append has failed whatever this leaves (the row gone, or kept marked deleted), and its
    // caller reports why: there is nothing to return.
    void undoAppend(bool keysAbsent);
    [[nodiscard]] bool dropLastRow();
    [[nodiscard]] bool noteAppendEnd();
    [[nodiscard]] bool dropEntriesPastEnd();
    void restoreAppendEnd(uint64_t rowStart);
    long partialTail();
    [[nodiscard]] bool writeHeaderCount();
    bool canWrite();
    [[nodiscard]] bool setDeletionMark(char mark);
    bool recordVisible() const;
    // The bytes a seek by `value` looks for in the current order; false (and status() says
    // why) when the value is not of the order's type.
    bool seekBytes(int order, const Value& value, std::string& bytes);

    // Positions in the current order; 0 is "none". Only natural order for now.
    long orderFirst();
    long orderLast();
    long orderNext(long recno);
    long orderPrev(long recno);
    bool skipForwardToVisible(long start);
    bool skipBackToVisible(long start);
    bool rowInFile(long recno);
    // Whether the current row holds a change not yet written: then a move is refused (false,
    // and status() says so).
    bool changeUnwritten();
    // Where a skip stood, to stand there again when it cannot read on (the row's bytes are kept
    // in spare_, whose room a step reuses).
    struct Standing {
        long recno;
        bool eof, bof, rowPending;
    };
    Standing standing();
    bool standAgain(const Standing& before);

    // The steps of a pack (table_pack.cpp).
    struct PackWork;
    void writeKeptRows(PackWork& w);
    void noteSourceRest(PackWork& w);
    void writePackIndex(PackWork& w);
    [[nodiscard]] bool putPackInPlace(PackWork& w);

    // Lock ranges of the scheme in force.
    uint64_t headerLockOffset() const;
    uint64_t recordLockOffset(long recno) const;
    uint64_t fileLockOffset() const;
    uint64_t fileLockLength() const;
    bool lockHeader();
    void unlockHeader();
    void releaseRecordLocks();

    File file_;
    bool open_ = false;
    bool shared_ = false;
    bool readOnly_ = false;
    bool netErr_ = false;
    bool cdxLockScheme_ = false; // true while a structural index is open
    Status status_ = Status::NotOpen;
    std::string errorText_;
    int osError_ = 0; // of the last refused index operation or system call (osError())
    std::string path_;

    HeaderInfo header_;
    std::vector<TableField> fields_;
    std::string rawHeader_; // the header bytes as read at open

    long count_ = 0;           // known record count
    long tail_ = 0;            // bytes past the last whole row at the last count
    uint64_t appendEnd_ = 0;   // where the file ended before this opening's last append
    std::string appendTail_;   // the bytes it held there past its last whole row
    std::string appendHeader_; // shared: header bytes 1-7 (date, count) before that append
    long exclusiveBase_ = 0;   // exclusive: the rows before this opening's first append
    std::string reindexText_;
    bool countKnown_ = false;
    std::string cache_; // exclusive use: a block of rows read ahead
    long cacheFirst_ = 0;
    long cacheCount_ = 0;
    long lastRead_ = 0;
    long recno_ = 0; // current record; count_+1 on the phantom record
    bool eof_ = true;
    bool bof_ = true;
    std::string record_; // current record image
    std::string spare_;  // the row a skip left (standing())
    // Shared use: goTo has not read the row yet (record_ is empty until it does).
    bool rowPending_ = false;
    // commit() writes the row so that it is on the disk when the write returns.
    bool syncedRowWrite_ = false;
    // Where the last commit wrote its row (0: it wrote none), for the flush's second try.
    uint64_t rowWrittenAt_ = 0;
    std::string unflushed_; // see unflushed()
    // The header may count an appended row taken back since (its restore was refused).
    bool headerCountAhead_ = false;
    bool dirty_ = false;
    bool headerDirty_ = false; // exclusive appends not yet in the header
    bool appendedExclusive_ = false;

    std::set<long> locked_;
    bool fileLocked_ = false;
    bool rowHeldByAnother_ = false; // see rowHeldByAnother()

    std::unique_ptr<IndexState> ix_;
    int order_ = 0;
    bool found_ = false;
    std::string orig_;    // the row as read, before this opening changed it
    bool newRow_ = false; // appended, keys not yet in the index
};

// The name of a file as found on disk, without its folder.
std::string baseFileName(const std::string& path);
// The structural index file of a table file, as every DBFCDX driver looks for
// it on a file system that tells case apart: the table file's stem exactly as
// it stands on disk, then ".cdx" ("BOOKINGS.DBF": "BOOKINGS.cdx", "Emp.dbf":
// "Emp.cdx"). Every index this driver writes anew goes under that name.
std::string indexFileFor(const std::string& tablePath);
// The index files beside a table file whose names differ from that one only
// in case, with their folder (the one an opening uses among them).
std::vector<std::string> indexFilesBeside(const std::string& tablePath);

} // namespace tp::table
