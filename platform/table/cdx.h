#pragma once
// Compound (CDX) index files: a tag directory and any number of B-tree tags in one
// file of 512-byte pages, readable and writable alongside the other DBFCDX drivers
// on a shared folder.
//
// Errors: every failure — a corrupt or truncated file (bad page pointer, loop, key
// count beyond the page, keys out of order), an I/O error, a lock that cannot be
// taken, a misuse such as a key of the wrong length — throws CdxError; a change
// refused because the index is named for the re-index throws CdxReindexRequired,
// a CdxError. A corrupt file never crashes or hangs a caller.
//
// Sharing: opened shared, every read operation takes the index read lock (shared,
// waiting) for its duration and every change the write lock (exclusive, waiting);
// at each lock the file's free-list head and change counter are re-read, and all
// cached pages are dropped when another process moved them. A writer bumps the
// counter and flushes before it unlocks. A read that finds the counter unchanged
// and every page it needs in the cache runs without the byte lock (it reads the
// index as of the last change, which is what the lock would give it); any disk
// read is done under the lock (setLockFreeReads(false) locks every read). Callers may hold ReadLock /
// WriteLock around several operations (the locks nest); a Table commits all tags of a row under one
// WriteLock. Opened exclusive, no byte locks are taken and the counter is left alone.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/date.h"
#include "platform/table/cdx_mark.h"
#include "platform/table/cdx_types.h"
#include "platform/table/file.h"

namespace tp::table {

// Sortable 8-byte forms of numeric and date keys (byte order = value order).
std::string numberKey(double value);
double numberFromKey(std::string_view key);
std::string dateKey(const tp::Date& date); // the empty date sorts first
tp::Date dateFromKey(std::string_view key);

// Keys for a bulk build: every key exactly keyLength bytes (as indexKey() gives).
// Memory stays bounded: the keys are held as flat entries in one buffer of at
// most memoryBytes (kMemoryBytes); parts of it are sorted on worker threads as
// they fill, and a full buffer goes to a temporary file as sorted runs, which
// the build merges with what is still held.
class KeyBatch {
public:
    static constexpr size_t kMemoryBytes = 12u << 20;

    // memoryBytes: how much memory the held keys may take before a run goes to file.
    explicit KeyBatch(size_t keyLength, size_t memoryBytes = kMemoryBytes);
    ~KeyBatch();
    KeyBatch(KeyBatch&&) noexcept;
    KeyBatch& operator=(KeyBatch&&) noexcept;
    void add(std::string_view key, uint32_t recno); // throws CdxError on a wrong length or a full disk
    // The same in two steps, with no copy: the caller writes the key's
    // keyLength bytes at room(), then adds them with commit().
    uint8_t* room();
    void commit(uint32_t recno);
    size_t size() const { return count_; }
    size_t keyLength() const { return keyLength_; }

    struct Store;

private:
    friend class Cdx;
    size_t keyLength_;
    size_t memoryBytes_;
    size_t count_ = 0;
    uint32_t maxRecno_ = 0;
    std::unique_ptr<Store> store_;
};

// One entry of a tag: the tag's number, its key, its row.
struct CdxEntry {
    size_t tag = 0;
    std::string key;
    uint32_t recno = 0;
};

class Cdx {
public:
    Cdx();
    ~Cdx();
    Cdx(const Cdx&) = delete;
    Cdx& operator=(const Cdx&) = delete;

    // Opens an existing index file and reads its tag directory. Shared: a shared
    // whole-file lock (fails while another process has it exclusive); else an
    // exclusive one. Tags start as Character; setKeyType() each other one before use.
    void open(const std::string& path, bool shared, bool readOnly = false);
    // The journal beside an index file: a change that reshapes a tree is written
    // there whole before its pages go in place, and completed from there by the
    // next opening or lock when the process writing it died half-way.
    // Its name: this prefix and the index file's name.
    static constexpr std::string_view kJournalPrefix = cdx::kJournalPrefix;
    static std::string journalPathOf(const std::string& indexPath);
    // Removes an index file that is no longer wanted, and its journal.
    static void removeFiles(const std::string& indexPath);

    // An index found damaged where a journal could not be applied is named
    // for the re-index: a marker beside it (this prefix and the index file's
    // name; other programs ignore it), which makes every write into its tags
    // fail with reindexTextFor() until a new index has replaced it. The
    // marker names the index as it was (its size, change counter and a
    // digest of its head and tag directory): where another program has
    // rebuilt the index since, the next opening checks the new one (every
    // tree, every row's keys) and removes the marker when it is sound.
    static constexpr std::string_view kReindexPrefix = cdx::kMarkPrefix;
    static std::string reindexMarkerPathOf(const std::string& indexPath);
    // The text the refusal and the notices give: it names the index file.
    static std::string reindexTextFor(const std::string& indexPath);
    // Puts the marker beside the index (also when the index file is missing),
    // naming the index file as it stands now; `reason` is written into it
    // for whoever looks at the folder.
    static void nameForReindex(const std::string& indexPath, const std::string& reason);
    // A new index has been put in place of the old one (a re-index, a pack):
    // the old one's journal and marker go (names matched without regard to
    // case). Returns what stands at one of those names and cannot be removed
    // (a folder that is not empty), with what to remove; empty when nothing
    // is left.
    static std::string indexReplaced(const std::string& indexPath);
    // Not empty while this index is named for the re-index (as of the last lock).
    const std::string& reindexNeeded() const;
    // Names this index for the re-index and tells the other processes (they
    // read the file afresh at their next lock): every write fails from now on.
    void markForReindex(const std::string& reason);
    // The rows a journal that cannot be completed is checked against (null:
    // none, the trees alone are checked). Kept across open() and close();
    // set it before open(), which settles a journal it finds.
    void setRowSource(IndexRows* rows);
    // Creates (or truncates) an index file with an empty tag directory.
    void create(const std::string& path, bool shared);
    void close();
    // Closes an index this opening built (create, addTag) but hands back its
    // file, written and still open with its share lock: a work file that must
    // stay held until it is renamed into place. Throws when the last writes fail.
    File closeKeepingFile();
    bool isOpen() const;
    const std::string& path() const;

    // Tags in order 1..n (creation order = ascending header offset). The list is read
    // again when another process changed the index; numbers shift only when tags
    // were added or dropped meanwhile (which needs the table for itself).
    size_t tagCount() const;
    // A copy: the list may be read again at any lock, and a reader keeps what it was given.
    TagInfo tag(size_t index) const;
    int findTag(std::string_view name) const; // case-insensitive; -1 when absent
    void setKeyType(size_t index, KeyType type);

    // Bulk build of a tag from its keys (sorted here; for a unique tag the lowest
    // record number of each key stays). Replaces a tag of the same name. Returns
    // the new tag's index. Takes the write lock.
    size_t addTag(const TagSpec& tagSpec, KeyBatch& keys);
    // Removes a tag from the directory; its pages go to the free list.
    void dropTag(size_t index);

    // Key upkeep, one entry at a time; each takes the write lock when the caller
    // holds none. insertKey: false when a unique tag already has the key (nothing
    // added) or the entry exists. removeKey: false when the entry is not there.
    bool insertKey(size_t tag, std::string_view key, uint32_t recno);
    bool removeKey(size_t tag, std::string_view key, uint32_t recno);

    // Number of entries of a tag (walks its leaves).
    uint64_t keyCount(size_t tag);
    // The entries of every tag whose record number is past `lastRow` (rows
    // the table does not have), found under the read lock: the index read
    // in a few large calls (or through its mapping), not a call a page.
    std::vector<CdxEntry> entriesPast(uint32_t lastRow);

    // Structural check of a tag: order, interior entries, sibling chains, leaf
    // parameters and free counts. Returns the problems found (empty = sound).
    std::vector<std::string> verifyTag(size_t tag);
    // Check of the file beyond the trees: the free list (range, page bounds,
    // loops, pages also in use) and tag headers the directory does not list.
    std::vector<std::string> verifyFile();

    // Nestable index locks (no-ops when opened exclusive).
    void lockRead();
    void unlockRead();
    void lockWrite();
    void unlockWrite(); // writes the counter and flushes when something changed
    // How the last write lock's change ended (see ChangeEnd).
    using ChangeEnd = table::ChangeEnd;
    ChangeEnd lastChangeEnd() const;
    // Why the last change's flush to the disk was refused (twice), with the
    // system's error number: for Unflushed, and for a Pending change whose
    // flush was what failed. Empty otherwise.
    const std::string& lastFlushRefusal() const;
    int lastFlushError() const;
    // Test hook, process-wide: act as another DBFCDX program would, knowing no
    // journal and no re-index marker and writing without checking the pages
    // it changes.
    static void actAsOtherProgram(bool on);
    // Test hook, process-wide: runs inside every check of the rows against the
    // tags (after a change left half done, or of a named index that changed),
    // once the rows are read and before the tags are walked; no lock of the
    // index is held then. An empty function switches it off.
    static void setRowCheckHook(std::function<void()> hook);
    // Test hook, process-wide: runs inside every such check that found rows
    // to look at again, once their entries are gathered and before each is
    // looked at afresh; no lock of the index is held then.
    static void setRowLookHook(std::function<void()> hook);
    // Test hook, process-wide: runs where a check of rows (of a change note,
    // or of every row) may meet a change still on its way (see RowMoment),
    // with the row's number, or for RowsCounted the rows counted. An empty
    // function switches it off.
    static void setRowMomentHook(std::function<void(RowMoment, uint32_t)> hook);
    // Test hook, process-wide: the serial in the name of the next claim of a
    // row check (else the serials start at a random number).
    static void setClaimSerial(unsigned serial);

    // Inside a write lock: drops every change made since the lock was taken
    // (held in memory until the lock ends), so that the file stays as it was.
    // False when part of it had to reach the file already (a change larger
    // than what is held back).
    bool discardWrites();
    // Inside a write lock: the change is for this row, which holds (or is
    // about to hold) these bytes. Its journal names the row with the keys
    // the bytes give, so that the change is completed only while the row
    // still has them, and else the row is checked (see IndexRows).
    void noteRow(uint32_t recno, std::string_view bytes);
    // Outside any lock, before an append writes its blank row (marked
    // deleted) at `recno`: the row is named in a note of its own, so that a
    // writer killed before the row's values and keys leaves it for the next
    // process to key. Takes the write lock for the note's one write.
    void nameNewRow(uint32_t recno);
    // Inside a write lock, before the row of the change is written: writes
    // what can go out before the row does, the new pages of the change made
    // so far (those past the end of the file, which nothing on disk points to
    // yet) and, for a change that reshapes a tree, its journal. A failure
    // here (a full disk) throws and leaves the index as it was; the pages in
    // place follow when the lock ends. No key may change after it.
    void prepareCommit();
    class ReadLock {
    public:
        explicit ReadLock(Cdx& c) : c_(c) { c_.lockRead(); }
        ~ReadLock() { c_.unlockRead(); }
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        Cdx& c_;
    };
    class WriteLock {
    public:
        explicit WriteLock(Cdx& c) : c_(c) { c_.lockWrite(); }
        // Throws a failed final write, unless the scope is already left by an exception.
        ~WriteLock() noexcept(false) {
            if (std::uncaught_exceptions() == 0) {
                c_.unlockWrite();
                return;
            }
            try {
                c_.unlockWrite();
            } catch (...) {
            }
        }
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;

    private:
        Cdx& c_;
    };

    // Flush (fsync) the file when a write lock ends with changes; on by default.
    void setFlushOnUnlock(bool on);
    // Reads on cached pages without the byte lock while the counter is unchanged; on by default.
    void setLockFreeReads(bool on);
    // How much of a mapped index file this opening may touch through the
    // mapping (6 MiB by default; whole 64 KiB stretches); pages past that are
    // read and written with calls.
    void setMappedHold(size_t bytes);
    // Whether the file is read and written through a mapping (local file
    // systems that write blocks in place).
    bool mapped() const;
    // The change counter as last read or written.
    uint32_t changeCounter() const;

    struct Impl;

private:
    friend class CdxCursor;
    std::unique_ptr<Impl> d_;
};

// A position in one tag. Every move follows the tag's order: ascending key then
// record number, or for a descending tag the exact reverse. A cursor survives
// changes to the index (its own or another process's): it keeps its key and record
// number and finds its place again when the tree changed.
class CdxCursor {
public:
    CdxCursor(Cdx& cdx, size_t tag);

    // Each move returns whether the cursor stands on an entry; false means it
    // moved off the end (or the start), and valid() is then false.
    bool first();
    bool last();
    bool next(); // from an invalid cursor: false
    bool prev();
    // The first entry in tag order whose key, compared on the value's length (a
    // prefix; the value is cut to the key length), is >= the value (<= for a
    // descending tag). Equal keys: the lowest record number first (highest in a
    // descending tag). Returns whether the cursor stands on an entry; found()
    // tells whether that entry's key begins with the value.
    bool seek(std::string_view value);
    // The entry (key, recno) if present (true), else the place it would take:
    // the next entry in tag order (false; valid() tells whether there is one).
    bool seekEntry(std::string_view key, uint32_t recno);

    bool valid() const { return valid_; }
    std::string_view key() const { return key_; }
    uint32_t recno() const { return recno_; }
    bool keyStartsWith(std::string_view value) const;
    void invalidate() { valid_ = false; }

private:
    bool step(bool forward);
    void place(Cdx::Impl& d, size_t tagIndex, uint32_t leaf, int slot);
    Cdx& cdx_;
    size_t tag_;
    bool valid_ = false;
    std::string key_;
    uint32_t recno_ = 0;
    // Cached place in the tree, trusted while the index epoch is unchanged.
    uint64_t epoch_ = 0;
    uint32_t leaf_ = 0;
    int slot_ = -1;
};

// The dump lines another driver's reader prints for an index:
// "INDEX EMP.CDX tags=6", and per tag "TAG <n> <name> key=[..] for=[..] type= len=
// unique= descending= keys=" followed by one line per entry in tag order
// ("<recno, 8 wide> <* or blank> <key>"). With an expected-key function, a
// "KEYCHECK <name> entries=<n> mismatches=<m>" line follows each tag (an entry
// whose key differs from the expected one, or whose row should have no entry,
// is a mismatch). Tags for which `hidden` answers true show their keys masked.
using DeletedFn = std::function<bool(uint32_t recno)>;
using ExpectedKeyFn = std::function<std::optional<std::string>(size_t tag, uint32_t recno)>;
using HiddenKeysFn = std::function<bool(size_t tag)>;
std::string indexDumpLine(const Cdx& cdx);
void dumpTags(Cdx& cdx, std::ostream& out, const DeletedFn& deleted, const ExpectedKeyFn& expected = {},
              const HiddenKeysFn& hidden = {});
// A key as the dump shows it: [chars] with bytes outside 0x20..0x7E as \xNN,
// numbers with two decimals, D[YYYYMMDD], .T./.F.
std::string formatKey(KeyType type, std::string_view key);
// The same key masked: [chars] as one asterisk per key byte, other types as
// asterisks as wide as formatKey() shows them.
std::string maskedKey(KeyType type, std::string_view key);

} // namespace tp::table
