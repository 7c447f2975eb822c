#pragma once
// The page store of a compound index file: the file, its pages and the caches
// of them, the index locks and the change counter, page allocation and the
// free list, and the order in which changed pages reach the file. Every page
// it hands out is checked (its pointer first, then its contents as they
// decode); the tree above it edits decoded pages and never touches the file.
//
// A write lock opens a change (Change below); every page the change writes is
// held in memory while it is open and goes out when the lock ends, in an order
// that any other DBFCDX program can walk at every step. A change that reshapes
// a tree is first written whole to a journal beside the index, so that a
// process killed while its pages go out leaves a change the next process
// completes. What a kill at each step leaves, who completes it, and what is
// and is not promised is written down in crash-safety.md beside this file.
//
// A journal that cannot be completed (another program wrote meanwhile, or it
// is not one of ours) is dropped: the trees are checked under the lock, the
// rows after it, without the lock, and the rows whose keys are wrong are keyed
// again, each in a change of its own (IndexRows). An index found damaged is
// named for the re-index (a mark beside it) and takes no change until the
// re-index has built it anew.
//
// The trees over it (cdx_tree.h) reach it through its public operations
// alone: read a page, write a page, take a page, give one back, and the
// change's bookkeeping (the trees and rows a change is for); it asks them
// through its hooks (reload the directory, check trees and rows). Its state is
// its own.
//
// The store's code is in cdx_store.cpp, the journal's in cdx_journal.cpp, the
// re-index mark's in cdx_mark.cpp, the row check in cdx_rows.cpp.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/cdx_internal.h"
#include "platform/table/cdx_journal.h"
#include "platform/table/cdx_mark.h"
#include "platform/table/cdx_note.h"
#include "platform/table/cdx_types.h"
#include "platform/table/digest.h"
#include "platform/table/file.h"
#include "platform/table/pagemap.h"

namespace tp::table::cdx {

constexpr uint64_t kLockOffset = 0x7FFFFFFE;
// What one opening of an index keeps in memory: decoded pages (about 2 KiB
// each), raw pages as read (network file systems), or the stretches of the
// file's mapping it may touch (local ones), together under about 20 MiB.
constexpr size_t kCacheLimit = 6144;                  // decoded pages kept (about 12 MiB)
constexpr size_t kRawCacheLimit = (6u << 20) / kPage; // raw pages kept (6 MiB)
constexpr size_t kMappedHold = 6u << 20;              // mapped bytes touched (6 MiB)

// Pages as read from the file, in fixed frames allocated a block at a time (no
// allocation per page, and no large reallocation while the cache fills).
class RawPages {
public:
    size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    const uint8_t* find(uint32_t off) {
        const uint32_t* f = index_.find(off);
        return f ? frame(*f) : nullptr;
    }
    void put(uint32_t off, const uint8_t* page);
    void erase(uint32_t off) {
        if (const uint32_t* f = index_.find(off)) {
            free_.push_back(*f);
            index_.erase(off);
        }
    }
    void clear() {
        index_.clear();
        free_.clear();
        used_ = 0;
    }

private:
    static constexpr size_t kPerBlock = 256;
    uint8_t* frame(uint32_t fr) { return blocks_[fr / kPerBlock].get() + (fr % kPerBlock) * kPage; }
    PageMap<uint32_t> index_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    std::vector<uint32_t> free_;
    uint32_t used_ = 0;
};

// One write lock's change, from the moment the lock is taken until its pages
// are in the file: what the lock found, what the change took, gave back and
// touched, and how far it has gone. Made anew, in one statement, at each
// write lock; every step checks the one before it (crash-safety.md).
struct Change {
    enum class Step {
        None,     // no change: writes go straight to a file built from nothing
        Open,     // the write lock is held: every write is held in memory
        Prepared, // the writes that go out ahead (new pages, the journal) are out: no page changes any more
        GoingOut, // the held pages go in place, then the file head
    };
    Step step = Step::None;
    bool changed = false;                 // something was written or held
    bool wroteThrough = false;            // a write reached the file before the change's end
    bool reshapes = false;                // the change takes, frees or rewrites more than leaves
    std::vector<uint32_t> created, freed; // pages the change took and gave back
    size_t freedLinked = 0;               // of `freed`, those linked into the free list already
    // Pages of trees the change unlinks from the directory (an exclusive
    // opening's tag drop): nothing reaches them once the change is in place,
    // and they join the free list after it.
    std::vector<uint32_t> unlinked;
    std::vector<std::pair<uint32_t, Digest>> takenBefore; // pages taken from the free list, as they were
    std::vector<uint32_t> trees;                          // tag headers of the trees the change edits
    // The rows the change is for, with the bytes they hold once it is made.
    std::vector<std::pair<uint32_t, std::string>> rows;
    // What the change does to each row's keys: the rows its note names.
    std::vector<NoteRow> noteRows;
    bool journalWritten = false; // the change's journal is in place
    bool headMoved = false;      // the head was written ahead of the change's pages
    bool headFirst = false;      // a change of leaves only: its head (and note) went out before the row
    // The free list without the pages the change took: what the file head
    // names while the change's pages go in place, so that no other writer
    // hands out a page the change already uses.
    uint32_t restHead = 0;
    uint32_t freeHeadAtLock = 0; // as the write lock found them, to undo the change
    uint64_t fileSizeAtLock = 0;
};

class PageStore {
public:
    // The held writes' room is taken once: a vector of them that grew and let
    // go of its blocks would move the C library's threshold for mapped blocks,
    // and later large buffers (index builds) would then stay in the heap.
    PageStore() { pending_.reserve(kMaxPending); }
    virtual ~PageStore() = default;
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // -- the file ------------------------------------------------------------
    // Opens an index file: shared, with a shared whole-file lock (refused
    // while another process has it exclusive), else an exclusive one. Under
    // the read lock a journal left beside it is settled, the directory read
    // (reload) and the re-index mark looked for; a row check that needs no
    // lock follows (runDueCheck).
    void open(const std::string& path, bool shared, bool readOnly);
    // Creates (or truncates) an index file; formatEmpty() writes its empty
    // tag directory, which is on disk when this returns.
    void create(const std::string& path, bool shared);
    // Closes the file (a change still open is dropped); forgetTrees() drops the directory.
    void close();
    // Closes an index this opening built but hands back its file, written and
    // still open with its share lock. Throws when the last writes fail.
    File closeKeepingFile();

    // What the index's users may read of the store, and its settings.
    bool isOpen() const { return file_.isOpen(); }
    const std::string& indexPath() const { return path_; }
    bool isShared() const { return shared_; }
    uint64_t fileEnd() const { return fileSize_; }
    uint32_t freeListHead() const { return freeHead_; }
    uint32_t changeCounter() const { return counter_; }
    bool isMapped() const { return map_ != nullptr; }
    bool holdsWriteLock() const { return locks_.write && locks_.depth > 0; }
    ChangeEnd lastChangeEnd() const { return changeEnd_; }
    const std::string& lastFlushRefusal() const { return unflushed_; }
    int lastFlushError() const { return unflushedError_; }
    const std::string& reindexNeeded() const { return reindexText_; }
    IndexRows* rowSource() const { return rows_; }
    // Moves on whenever cached pages may have changed: a cursor's remembered leaf
    // is trusted only while the epoch it noted stands.
    uint64_t cacheEpoch() const { return epoch_; }
    void noteCacheChange() { ++epoch_; }
    bool isCached(uint32_t off) { return cache_.contains(off); }
    void setOptimisticReads(bool on) { optimisticReads_ = on; }
    void setMappedHold(size_t bytes) { stretchLimit_ = std::max<size_t>(1, bytes >> kStretchShift); }
    void setFlushOnUnlock(bool on) { flushOnUnlock_ = on; }
    void setRowSource(IndexRows* source) { rows_ = source; }
    // Names the row an append is about to write (blank, marked deleted) in
    // a note of its own, under the write lock, before the row is on file
    // (cdx_note.cpp).
    void nameNewRow(uint32_t recno);
    // Test hook: this process acts as another DBFCDX program, which knows no
    // journal, no re-index mark and makes no checks of the pages it writes.
    static void setForeign(bool on) { foreign_ = on; }
    static bool isForeign() { return foreign_; }
    // Test hook: runs inside every row check, once the rows are read and
    // before the tags are walked, with no lock of the index held.
    static void setRowCheckHook(std::function<void()> hook) { rowCheckHook_ = std::move(hook); }
    // Test hook: runs inside every row check that found rows to look at
    // again, once their entries are gathered and before each row is looked
    // at afresh, with no lock of the index held.
    static void setRowLookHook(std::function<void()> hook) { rowLookHook_ = std::move(hook); }
    // Test hook: runs at each RowMoment, with the row's number (the rows
    // counted: the count).
    static void setRowMomentHook(std::function<void(RowMoment, uint32_t)> hook) {
        rowMomentHook_ = std::move(hook);
    }
    // Test hook: the serial of the next claim's name (else it starts at a random one).
    static void setClaimSerial(unsigned serial) { claimSerial_ = serial; }
    // Names the index for the re-index and tells the other processes to read the file afresh.
    void markForReindex(const std::string& reason);

    // The kinds of failure (see CdxErrorKind): a damaged file, a refused system call on the
    // index file (its error number kept), a lock, a misuse.
    [[noreturn]] static void corrupt(const std::string& what) { throw CdxCorrupt(what); }
    [[noreturn]] void failIo(const std::string& what) const { throw CdxIoError(what, file_.errorNumber()); }
    [[noreturn]] static void failIo(const std::string& what, int osError) { throw CdxIoError(what, osError); }
    [[noreturn]] static void failLock(const std::string& what) { throw CdxLockError(what); }
    [[noreturn]] static void failMisuse(const std::string& what) { throw CdxMisuse(what); }
    void requireOpen() const {
        if (!file_.isOpen()) failMisuse("index file is not open");
    }
    // A page a change finds damaged: the change stops, nothing of it written.
    [[noreturn]] void damaged(uint32_t off, const std::string& what) const;

    // -- locks ----------------------------------------------------------------
    // Nestable; at the outermost lock the head is read again and, when
    // another process changed the file, the caches dropped, a journal it left
    // settled and the directory read afresh (revalidate). An index named for
    // the re-index takes no write lock (CdxReindexRequired). The outermost
    // write lock opens a change; its unlock puts the change in the file (commit).
    void lock(bool write);
    void unlock();
    // Whether a lock is held.
    bool locked() const { return locks_.depth > 0; }
    // Whether a write lock's change is open (its writes are held).
    bool changeOpen() const { return change_.step == Change::Step::Open; }
    // Runs a read operation on the trees (cdx.cpp).
    template <class F> auto readOp(F&& f) -> decltype(f());

    // -- pages ----------------------------------------------------------------
    // The page of a tree node, decoded and checked. The pointer is checked
    // before anything else, the cache included: a pointer read from a page is
    // outside input, and some values (0xFFFFFFFF) are no page at all.
    NodePtr page(size_t keyLen, uint8_t fill, uint32_t off) {
        checkNodeOffset(off);
        if (NodePtr* c = cache_.find(off)) {
            if ((*c)->keyLen != keyLen || (*c)->fill != fill)
                corrupt("corrupt index " + path_ + ": one page used by two tags");
            return *c;
        }
        std::array<uint8_t, kPage> buf;
        const uint8_t* bytes = raw_.find(off);
        if (!bytes) {
            if (optimistic_) throw cdx::NeedLock{};
            readMissing(off, buf.data());
            bytes = buf.data();
        }
        NodePtr n = takeNode();
        cdx::decodeNodeInto(*n, bytes, off, keyLen, fill);
        if (bytes == buf.data() && !map_ && image_.size == 0) raw_.put(off, bytes);
        if (changeOpen() && bytes == buf.data() && !overlapsPending(off, kPage)) {
            // A page a change may write: what it held is at hand now, not later.
            const Digest d = digestOf(bytes, kPage);
            n->onDiskLo = d.lo;
            n->onDiskHi = d.hi;
            n->onDiskKnown = true;
        }
        remember(n);
        return n;
    }

    // Writes a tree node's page (held until the change ends); false,
    // with nothing written, when its entries do not fit one page.
    void writePage(size_t kl, uint8_t fill, const NodePtr& n);
    bool writePageIfFits(size_t kl, uint8_t fill, const NodePtr& n);
    // A new page for a node: from the free list as the write lock found it,
    // else past the end of the file.
    NodePtr newPage(size_t kl, uint8_t fill, bool leaf);
    // `count` pages past the end of the file, for a bulk build.
    uint32_t allocAtEnd(size_t count);
    // Gives a page back: it joins the free list when the change goes out
    // (linkFreed), so that the change itself never takes it again.
    void freePage(uint32_t off);
    // Gives back a page that nothing will reach once the change is in place
    // (a page of a tree the change unlinks): it joins the free list after the
    // change, whatever it held meanwhile.
    void freeOnceUnlinked(uint32_t off);
    // A node to change: the cached one itself when nothing holds it but the
    // cache and the change's own path (cursors keep no node between calls, and
    // a change that fails empties the cache), else a copy.
    NodePtr writable(const NodePtr& n) { return n.use_count() <= 2 ? n : copyOf(n); }
    // Sets one sibling pointer of a neighbour in its page as it stands (a
    // split changes only that pointer of the page beside it). `was`: the
    // page the pointer leads back to now (the page whose neighbour it is).
    void relinkLeftOf(uint32_t off, uint32_t was, uint32_t newLeft, bool leaf) {
        relink(off, 4, was, newLeft, leaf);
    }
    void relinkRightOf(uint32_t off, uint32_t was, uint32_t newRight, bool leaf) {
        relink(off, 8, was, newRight, leaf);
    }
    // Bytes of the file as the open change sees them (its held writes over
    // what the file holds), and bytes written (held while a change is open).
    void readRaw(uint64_t off, uint8_t* buf, size_t len);
    void writeRaw(uint64_t off, const uint8_t* buf, size_t len);
    // The two pages of a tag header, its pointer checked first; written whole.
    void readHeaderPages(uint32_t off, uint8_t* h);
    // While the directory is read (reloadAll): the tag headers at `offsets`
    // are read in few calls, neighbours together, for readHeaderPages.
    void readAheadHeaders(std::vector<uint32_t> offsets);
    void writeHeaderPages(uint32_t off, const uint8_t* h) {
        change_.reshapes = true;
        writeRaw(off, h, 1024);
    }
    // Writes the held pages past the end of the file as the change found it
    // now: a new tag is whole on disk before the directory names it.
    void flushGrowth();
    void dropCache() {
        cache_.clear();
        raw_.clear();
        ++epoch_;
    }

    // -- the change's bookkeeping ------------------------------------------------
    // A tree this change edits (its tag header; 0: the directory).
    void noteTree(uint32_t header);
    // The row this change is for, and the bytes it holds once the change is made.
    void noteRow(uint32_t recno, std::string_view bytes);
    // What the change does to a row's key in a tag (the tag's header; `old`:
    // the key it removes, none for a key it adds): named in the change's note.
    void noteKeyChange(uint32_t recno, uint32_t tag, const uint8_t* old, size_t len);
    // What goes out before the table writes the row of the change: the pages
    // given back linked into the free list (held), the new pages past the
    // file's end, and the journal of a change that needs one. No page
    // changes after it.
    void writeAhead();
    // Drops the writes held since the write lock was taken, and the cached
    // pages they touched: the change never happened, when none of it had to
    // reach the file early. The change stays open, empty. Returns whether the
    // file is as it was when the lock was taken.
    bool discardPending();

    // What the row check of cdx_rows.cpp found.
    struct RowsChecked {
        std::vector<std::string> problems; // what could not be put right: the index is named
        std::string unsettled; // a row could not be read or its new keys written: checked again later
        size_t keyedAgain = 0;
    };

protected:
    // Reads what the file says besides its pages (the tag directory) again:
    // at the opening, and at a lock when another process changed the file.
    virtual void reload() = 0;
    // Writes the empty tag directory of a new file (create).
    virtual void formatEmpty() = 0;
    // Forgets the directory (close, or an opening that failed).
    virtual void forgetTrees() = 0;
    // The offsets of the tag headers the directory lists (as last read).
    virtual std::vector<uint32_t> tagHeaders() const = 0;
    // What is wrong with the trees whose headers are given (0: the directory;
    // null: every tree) and the free list; empty when they are sound.
    virtual std::vector<std::string> treeProblems(const std::vector<uint32_t>* trees) = 0;
    // With rows known (IndexRows): the tags' key types as their expressions
    // give them, and a digest of the keys a row's bytes give in every tag.
    virtual void learnKeyTypes() = 0;
    virtual Digest rowKeys(uint32_t recno, const std::string& row) = 0;
    // Checks every row's keys in every tag against the row, taking the index
    // lock only for short stretches of each tag's walk, and (keyAgain) keys
    // again, each in a change of its own, the rows whose keys are wrong
    // (cdx_rows.cpp). Called with no lock held.
    virtual RowsChecked checkRows(bool keyAgain) = 0;
    // The rows a change note names whose entries in the tags it names are not
    // what the rows give, and one such row keyed again inside the open change
    // (true: an append's blank row, whose entries go and which is to be
    // marked deleted once the change's head is out). cdx_note.cpp.
    virtual std::vector<NoteRow> noteRowsWrong(const std::vector<NoteRow>& rows) = 0;
    virtual bool keyNoteRowAgain(const NoteRow& row) = 0;

    // Runs `work` with the index file open for writing where this opening is
    // read-only (through an opening of its own, in the place of the
    // read-only one while it runs); false, with nothing run, when the file
    // cannot be opened for writing.
    bool withWritableFile(const std::function<void()>& work);
    // Where the row check's test hook runs (setRowCheckHook).
    static void rowCheckHookPoint() {
        if (rowCheckHook_) rowCheckHook_();
    }
    static void rowLookHookPoint() {
        if (rowLookHook_) rowLookHook_();
    }
    static void rowMomentHookPoint(RowMoment moment, uint32_t recno) {
        if (rowMomentHook_) rowMomentHook_(moment, recno);
    }
    // Runs `walk` with the file read afresh and whole (through its mapping,
    // or in a few large calls) under the lock the caller holds; what it read
    // is let go after.
    void withWholeFile(const std::function<void()>& walk);

private:
    // -- the file and what is known of it -----------------------------------------
    File file_;
    std::string path_;
    bool shared_ = true;
    bool readOnly_ = false;
    bool flushOnUnlock_ = true;
    // Written without a journal: a file this process is building from nothing
    // (kept whole or dropped whole).
    bool journalOff_ = false;
    // The table's rows, where the owner tells them (null: unknown).
    IndexRows* rows_ = nullptr;
    static inline bool foreign_ = false; // see setForeign
    static inline std::function<void()> rowCheckHook_;
    static inline std::function<void()> rowLookHook_;
    static inline std::function<void(RowMoment, uint32_t)> rowMomentHook_;
    static inline std::atomic<unsigned> claimSerial_{std::random_device{}() % 1000000u};

    uint32_t freeHead_ = 0;
    uint32_t counter_ = 0;
    uint64_t epoch_ = 1;
    uint64_t fileSize_ = 0;
    // The header page through the file's mapping (local file systems), so the
    // change counter is checked at every move without a read call.
    const volatile uint8_t* head_ = nullptr;
    PageMap<NodePtr> cache_;
    // Pages as on disk (or as written by this process), behind the decoded cache,
    // when the file is not mapped.
    RawPages raw_;
    // The whole file mapped (local file systems that write blocks in place):
    // pages are read and written through it with no call, and the kernel's
    // cache of the file serves as the raw page cache. Touched below `onDisk_`
    // only, the bytes the file is known to hold (from its size when the
    // directory was read, and this process's writes since).
    uint8_t* map_ = nullptr;
    uint64_t onDisk_ = 0;
    // The directory is read afresh at the next lock (a change failed, or is being settled).
    bool directoryStale_ = false;

    // -- the change note (cdx_note.h) ----------------------------------------------
    // The head's bytes 4..498 as last read or written under a lock (free list,
    // counter, the directory's own bytes, the note's room).
    std::array<uint8_t, kHeadSpan> headSpan_{};
    bool headKnown_ = false;
    // The note last found sound (or written by this process with nothing
    // else to check): the same bytes at the next write lock need no check.
    std::vector<uint8_t> settledNote_;
    // Rows still to be checked: those of another's note whose row another
    // program held locked (named again in every note of ours until sound),
    // and those of a journal dropped because its writer ended before its row.
    std::vector<NoteRow> carried_, afterJournal_;
    bool noteDue_ = false; // the opening found rows of a note wrong

    // -- locks and the change ----------------------------------------------------
    struct Locks {
        int depth = 0;
        bool write = false;
    };
    Locks locks_;
    Change change_;
    // How the last change ended: in the file, not in it at all, waiting in
    // its journal for the next lock, or part of it written.
    ChangeEnd changeEnd_ = ChangeEnd::Written;
    // Why the last change's flush was refused (Unflushed, or a journalled
    // change left Pending by it), and the system's error number.
    std::string unflushed_;
    int unflushedError_ = 0;
    bool optimisticReads_ = true;
    bool optimistic_ = false; // inside a read that runs on cached pages only

    // Writes held while a change is open (a few per change: kept in place,
    // their buffers reused from one change to the next).
    static constexpr size_t kMaxPendingWrite = 2 * kPage;
    static constexpr size_t kMaxPending = 256;
    struct PendingWrite {
        uint64_t off = 0;
        size_t len = 0;
        Digest before; // of what the file holds there (when beforeKnown)
        bool beforeKnown = false;
        std::array<uint8_t, kMaxPendingWrite> bytes;
    };
    std::vector<PendingWrite> pending_;
    // Scratch of the order the held writes go out in, and of the journal.
    std::vector<uint32_t> pendingOrder_;
    std::vector<uint32_t> createdSorted_, freedSorted_;
    std::vector<uint8_t> runBuffer_;
    std::vector<uint8_t> journalBytes_;

    // -- the re-index mark and the row check -----------------------------------------
    // Not empty while the index is named for the re-index: the refusal's text.
    std::string reindexText_;
    std::vector<std::string> marksSeen_; // the marks the opening found (any case)
    bool namedUnwritten_ = false;        // named by this opening, where no mark could be written
    // A row check that waits until no lock is held: after a dropped journal
    // (its claim beside the index, held while it runs, so that a process
    // killed during it leaves the check to the next opening), or of a named
    // index whose mark names another index than the one in place.
    struct DueCheck {
        bool keyAgain = false;  // a dropped journal's: wrong rows are keyed again
        bool checkMark = false; // a named index's: sound, its marks go
        std::string why;
        File claim;
        IndexIdentity named; // the index as the lock found it (a mark's check)
    };
    std::optional<DueCheck> due_;
    bool checking_ = false; // a row check runs: nested locks do not start another

    // -- caches ---------------------------------------------------------------------
    // Which 64 KiB stretches of the mapping were touched (the kernel maps
    // pages around a read in stretches of that size), and how many may be.
    static constexpr unsigned kStretchShift = 16;
    size_t stretchLimit_ = kMappedHold >> kStretchShift;
    std::vector<uint64_t> touched_;
    size_t touchedCount_ = 0;
    // Decoded nodes nobody holds any more, kept for their buffers.
    std::vector<NodePtr> spare_;
    // The whole file as read for a check of the trees under a lock (see
    // checkTrees), in calls of kImageRead bytes; none past kImageLimit.
    static constexpr size_t kImageRead = 1u << 20;
    static constexpr uint64_t kImageLimit = uint64_t{256} << 20;
    struct Image {
        const uint8_t* bytes = nullptr; // the mapping, or `owned`
        size_t size = 0;
        std::unique_ptr<uint8_t[]> owned; // not cleared first: every byte used is read
        bool mapped = false;
    } image_;
    void loadImage();
    // Lets the image go (and the pages decoded from it) when the walk that needed it ends.
    struct ImageHeld {
        PageStore& store;
        ~ImageHeld();
    };
    // What a reload of the head and directory has read ahead under its lock
    // (the file's first bytes, the tag headers), in calls that serve several
    // reads each: on a file server every call is a round trip. Served only
    // while the reload runs; at the opening the pages among them stay in the
    // raw cache, as pages read under a lock do.
    static constexpr size_t kFirstRead = 8192;
    // Headers closer than this are read together (the bytes between them with them).
    static constexpr uint64_t kHeaderGap = 32u << 10;
    static constexpr uint64_t kHeaderSpan = 256u << 10;
    struct Fetched {
        uint64_t off;
        std::vector<uint8_t> bytes;
    };
    std::vector<Fetched> fetched_;
    bool readingAhead_ = false; // a reload runs that reads ahead
    // One read of [off, off + len) into fetched_ (what the file holds of it).
    void fetch(uint64_t off, size_t len);
    // Copies [off, off + len) from what was fetched; false when not all of it was.
    bool fromFetched(uint64_t off, uint8_t* buf, size_t len) const;
    // The fetched pages into the raw cache.
    void keepFetchedPages();
    // Read ahead on a walk through leaves (readMissing).
    static constexpr size_t kReadAhead = 32;
    uint32_t lastMiss_ = 0;
    std::vector<uint8_t> aheadBuffer_;

    // -- raw I/O ----------------------------------------------------------
    // One write to the file: a store through the mapping below the file's end,
    // else a write call (which also lengthens the file). When every change is
    // flushed to the disk, write calls: the flush leaves the mapped pages
    // clean and write-protected, and a store into one then costs the kernel
    // far more than the call.
    bool writeOut(uint64_t off, const uint8_t* buf, size_t len);
    void writeOutOrFail(uint64_t off, const uint8_t* buf, size_t len) {
        if (!writeOut(off, buf, len)) failIo("cannot write index " + path_ + ": " + file_.error());
    }
    // A write while the change is open: held, or (new pages past the end of
    // the file as the change found it, which nothing on disk points to yet)
    // written now.
    void holdWrite(uint64_t off, const uint8_t* buf, size_t len);

    // Whether a read or write may go through the mapping: the stretches it
    // touches are counted, and once the count reaches the limit a stretch not
    // yet touched is read and written with calls instead, so the process's
    // resident size stays bounded as the raw page cache's is. (Letting go of
    // the mapped pages instead costs a page fault at every later touch, far
    // more than the call.)
    bool touch(uint64_t off, size_t len);

    void mapAll() {
        head_ = file_.mapHead(kPage);
        map_ = file_.mapPages();
        touched_.clear();
        touchedCount_ = 0;
    }

    bool overlapsPending(uint64_t off, size_t len) const;

    // The order in which the held pages go out: first the pages the change
    // took (nothing on disk points to them yet), then the pages it changed,
    // last the pages it gave back (once nothing points to them any more); each
    // group in offset order. A journal lists them in the same order. No page
    // has two of these roles in one change (a page given back is not taken
    // again by the change that gave it back), and a page keeps its place
    // among its level's pages: so whatever prefix of the writes is in the
    // file, every sibling pointer leads forward, and every page that a page
    // written leads to holds what the change wrote there or, untouched, what
    // it held before.
    int pendingGroup(const PendingWrite& w) const;
    void orderPending();
    // Writes the held pages in place, in that order; `keep`: they stay held
    // (written again where their flush is refused).
    void flushPending(bool keep = false);
    // Flushes the change now in the file; where the flush is refused, writes
    // its held pages and the head's free list and counter again and flushes
    // once more. False when that is refused too (unflushed_ says why).
    bool flushConfirmed();

    void checkNodeOffset(uint32_t off) const {
        if (off == kNone || off < 1024 || off % kPage != 0 || off + kPage > fileSize_) {
            std::ostringstream s;
            s << "corrupt index " << path_ << ": bad page pointer 0x" << std::hex << std::uppercase << off;
            throw CdxError(s.str());
        }
    }

    // Reads a page that is in no cache. On a file that is not mapped, a miss
    // right after the page before it is a walk through leaves that a build
    // wrote in key order: the pages after it come in the same call, into the
    // raw page cache (they are what the file holds under the same lock).
    void readMissing(uint32_t off, uint8_t* buf);

    NodePtr takeNode() {
        if (spare_.empty()) return std::make_shared<Node>();
        NodePtr n = std::move(spare_.back());
        spare_.pop_back();
        return n;
    }

    void remember(const NodePtr& n) {
        if (cache_.size() >= kCacheLimit && !cache_.contains(n->off)) {
            // Cursors on a forgotten page find their place again by key.
            cache_.evictSome(kCacheLimit / 16, [&](uint32_t, NodePtr& v) {
                if (v.use_count() == 1 && spare_.size() < 64) spare_.push_back(std::move(v));
            });
        }
        cache_.put(n->off, n);
    }

    // What a held write replaces, from what is at hand without a call: the
    // mapping, the raw cache, or the page as it was taken from the free list.
    // Others are read when the journal is written (buildJournal).
    void noteBefore(PendingWrite& w);

    // Keeps the raw cache in step with a write: small page writes are kept, others forgotten.
    void noteWrite(uint64_t off, const uint8_t* buf, size_t len);

    // -- header, tags -----------------------------------------------------
    // Bytes 4-11: the free-list head and the change counter.
    bool readCounters(uint8_t* b) {
        if (!head_) return file_.readAt(4, b, 8);
        for (int i = 0; i < 8; ++i)
            b[i] = head_[4 + i];
        return true;
    }

    void readFileHead();

    // The file's size and its head (free list, counter), read at open and
    // whenever another process changed the file.
    void readFileFacts();
    void readFileSize();

    // True when the free-list head and counter are what this process saw last.
    bool countersUnchanged();

    void linkFreed();
    // Links the pages the change unlinked into the free list, once the change
    // is in place: each written where nothing reaches it, then the head.
    void linkUnlinked();

    // With room for one more entry, which is what most changes add.
    NodePtr copyOf(const NodePtr& n);

    // Sets one sibling pointer (page byte 4: left, 8: right) of a neighbour
    // in its page as it stands: a split changes only that pointer of the page
    // beside it, which need not be decoded and encoded again for it.
    void relink(uint32_t off, size_t at, uint32_t was, uint32_t to, bool leaf);

    // -- the journal ------------------------------------------------------------
    // A change that reshapes a tree goes out in this order, so that every state
    // a process killed on the way leaves is one that another program reads and
    // extends: the pages past the old end of the file (nothing points to them);
    // the file head with the counter moved on (every other process then reads
    // the file afresh at its next lock and looks for a journal) and with the
    // free list without the pages the change took (nobody hands them out
    // again); the journal, whole, put in place by a rename; the table's row
    // (Cdx::prepareCommit); the pages in place (see orderPending); the final
    // head; the journal removed. The journal names the counter, the file's
    // size, the contents each of its pages had before the change and the keys
    // of the rows it is for: it is applied only to the file it was written for
    // and while its rows give those keys (settleJournal, cdx_journal.cpp).
    std::string journalPath() const { return besidePathOf(path_, kJournalPrefix); }

    // The journal of the held writes, in the order they go out.
    void buildJournal(uint32_t bumped);
    bool needsJournal() const { return change_.reshapes && !pending_.empty() && !journalOff_ && !foreign_; }
    // Writes the journal: the head with the counter moved on and the free list
    // without the pages the change took, then the journal whole, under a work
    // name, renamed into place (so that no journal of ours is ever seen cut short).
    void writeJournal();

    // Completes or drops a journal left beside the index (cdx_journal.cpp).
    // Held: the write lock, or the file alone; `file_` is open for writing.
    void settleJournal();
    // Whether the journal was written against the index as it is: its
    // counter, size and free list, and every page it names holds what the
    // change found there or what it wrote. `untouched`: every page holds what
    // the change found there.
    bool journalFits(const JournalFacts& facts, const std::vector<JournalPage>& pages, std::string& why,
                     bool& untouched);
    // Whether every row the journal names still gives the keys its change was for.
    bool rowsAgree(const std::vector<JournalRow>& named, std::string& why);
    // After a journal that could not be applied: the trees are checked now
    // (`trees`, or every tree), and anything found makes the index named for
    // the re-index before anybody writes into it; else, with `checkRows`,
    // every row is checked once no lock is held (due_), its claim put beside
    // the index before the journal goes.
    void dropJournal(const std::vector<uint32_t>* trees, bool checkRows, const std::string& why);
    // Every row is checked once no lock is held: the claim of the check is put
    // beside the index now (held), before the journal that asks for it goes.
    void checkRowsLater(const std::string& reason);
    // Removes a settled journal; where the folder takes no removal, the file
    // is overwritten to say it is settled (kJournalDone).
    void retireJournal();

    // Settles a journal left beside the index, if there is one, holding the
    // write lock (`writeLocked`), a read lock or the file alone: under a read
    // lock the write lock is taken for it, and the read lock taken again.
    void completeJournal(bool writeLocked);

    // -- the re-index mark and the row check -------------------------------------------
    // Whether the index is named for the re-index: a mark beside it (any
    // case). At the opening, a mark that names another index than the one in
    // place (another program rebuilt or changed it meanwhile) has the index
    // checked again: its trees now, its rows once no lock is held (sound, the
    // mark goes; else it is written anew for this index, so that the next
    // opening need not check it again). At a lock, the mark's own name and
    // those the opening found are looked for: marks are written by openings,
    // under the name of the index as they found it.
    void readMarker(bool atOpen);
    // The directory read afresh and the trees checked (those whose headers
    // are given, or every one) with the key types the rows give: what is wrong.
    std::vector<std::string> checkTrees(const std::vector<uint32_t>* trees);
    // Names the index for the re-index as `identity` says it is.
    void nameForReindex(const std::string& reason, const IndexIdentity& identity);
    // Names the index as it is now, and moves the counter on so that every
    // other process reads the file afresh at its next lock and finds the mark.
    // `locked`: the write lock is held (else it is taken for the counter,
    // where this opening can write). Where the counter cannot move, the mark
    // names the index as it stands, for the openings that look for marks.
    void nameAndTell(const std::string& reason, bool locked);
    // A new claim of a row check beside the index (see DueCheck): the
    // prefix, the index file's name, and a name of this process's own.
    std::string newClaimPath() const;
    // Creates a new claim, held, under a name nobody has: false (the reason
    // in claim.error()) when the folder takes no new file.
    bool makeClaim(File& claim);
    // A claim nobody holds, left by a process killed in its check: taken
    // over (the others nobody holds go, the one check covers them).
    void takeUpLeftClaim();
    // Removes the work file of a journal that a writer killed while writing
    // it left (anything else at that name is none of ours).
    void removeLeftJournalWork();
    // Runs the row check that waits for no lock to be held, if there is one.
    void runDueCheck();

    // Re-reads the free-list head and counter; another writer moved them (or a
    // change of this process failed) -> stale cache, maybe a journal left by a
    // process killed in the middle of a change, maybe the index named for the
    // re-index meanwhile.
    void revalidate(bool write);
    // The index's byte lock, read or write (shared openings only).
    void takeByteLock(bool write);
    void releaseByteLock();

    // Forgets what a change that could not be written left in memory: the
    // next lock reads the file's head and directory afresh.
    void forgetChange();

    // A write lock's change begins: what the lock found, nothing held yet.
    void startChange();
    // Puts the change in the file when it changed anything (commit) and
    // closes it; the failure when it could not.
    std::exception_ptr finishChange();

    void writeHead(uint32_t free, uint32_t count);

    // -- the change note (cdx_note.cpp) -----------------------------------------------
    static uint32_t writerId();
    // Whether this opening writes notes: it knows the rows, writes as ours, and
    // the note's room holds nothing of another program's.
    bool writesNotes() const;
    // The note of the open change (`withRows`: its own rows, else only the
    // carried ones) moving the head to `counter`; none when it does not fit.
    std::optional<std::vector<uint8_t>> noteFor(uint32_t counter, bool withRows) const;
    // Whether the note of the open change can name its rows.
    bool noteNamesChange() const;
    // The head with the note (none: bytes 4..11 alone), in one write.
    void writeHeadWithNote(uint32_t free, uint32_t count, const std::vector<uint8_t>* note);
    // A change of leaves only: its head and note go out before its row.
    void writeHeadFirst();
    // The rows the note in the head names (unless it is settled), with those
    // still to be checked; `noteBytes`: the note as found.
    std::vector<NoteRow> rowsToCheck(std::vector<uint8_t>& noteBytes);
    // At the opening, under its lock: whether the rows the note names are sound.
    bool noteSettledAtOpen();
    // After the opening, where they were not: the write lock puts them right.
    void settleNoteAtOpen();
    // At the write lock, before the change opens: the rows of a note another
    // process wrote are checked, and the wrong ones keyed again in a change
    // of their own; what cannot be put right names the index.
    void settleNote();

    // Puts the open change in the file (see the journal above).
    void commit();

    // A page from the free list as the write lock found it, else past the end.
    uint32_t allocPage();
    // The file's size and head read, then the directory (reload); the first
    // bytes of the file in one read, where nothing is mapped. `keepPages`:
    // what was read stays in the raw cache (at the opening).
    void reloadAll(bool keepPages = false);
    // What opening and creating share: the state reset, the file opened (or created) with its
    // share lock, `underLock` run under the index's byte lock, the file mapped; on a failure
    // the store is left closed.
    void begin(const std::string& path, bool shared, bool readOnly, bool fresh,
               const std::function<void()>& underLock);
    // The state of a closed store.
    void reset();
};

} // namespace tp::table::cdx
