#pragma once
// The page store of a compound index file: the file, its pages and the caches
// of them, the index locks and the change counter, page allocation and the
// free list, and the order in which changed pages reach the file. Every page
// it hands out is checked (its pointer first, then its contents as they
// decode); the tree above it edits decoded pages and never touches the file.
//
// Writes made under the write lock are held in memory and go out when the lock
// ends, the pages past the old end of the file first: a change that fails
// before then is dropped whole. A change that reshapes a tree (a page taken or
// given back, an interior page or a tag header rewritten) is first written
// whole to a journal beside the index, before the table writes the row it is
// for, so that a process killed while its pages go out leaves a change that
// the next process to lock the index completes; a change of leaves only, cut
// short, leaves at worst one row's keys to re-index. A journal that cannot be
// completed (another program wrote meanwhile) is dropped, and what its change
// touched is checked: the trees, and the keys of the rows it was for and of
// every row on a page it wrote (IndexRows), which are keyed again where they
// are wrong. An index found damaged there is named for the re-index (a marker
// beside it) and takes no change until the re-index has built it anew.
//
// The trees over it (cdx_tree.h) reach it through its public operations
// alone: read a page, write a page, take a page, give one back, and the
// change's bookkeeping (the trees and rows a change is for); it asks them
// through its hooks (reload the directory, check trees and rows). Its state is
// its own.
//
// The store's code is in cdx_store.cpp, the journal's in cdx_journal.cpp, the
// re-index marker's in cdx_mark.cpp.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/cdx_internal.h"
#include "platform/table/cdx_journal.h"
#include "platform/table/cdx_mark.h"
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

class PageStore {
public:
    // The held writes' room is taken once: a vector of them that grew and let
    // go of its blocks would move the C library's threshold for mapped blocks,
    // and later large buffers (index builds) would then stay in the heap.
    PageStore() { pending.reserve(kMaxPending); }
    virtual ~PageStore() = default;
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // -- the file ------------------------------------------------------------
    // Opens an index file: shared, with a shared whole-file lock (refused
    // while another process has it exclusive), else an exclusive one. Under
    // the read lock a journal left beside it is settled, the directory read
    // (reload) and the re-index marker looked for.
    void open(const std::string& path, bool shared, bool readOnly);
    // Creates (or truncates) an index file; formatEmpty() writes its empty
    // tag directory, which is on disk when this returns.
    void create(const std::string& path, bool shared);
    // Writes what is held and closes the file; forgetTrees() drops the directory.
    void close();
    // Closes an index this opening built but hands back its file, written and
    // still open with its share lock. Throws when the last writes fail.
    File closeKeepingFile();

    // What the index's users may read of the store, and its settings.
    bool isOpen() const { return file.isOpen(); }
    const std::string& indexPath() const { return path; }
    bool isShared() const { return shared; }
    uint64_t fileEnd() const { return fileSize; }
    uint32_t freeListHead() const { return freeHead; }
    uint32_t changeCounter() const { return counter; }
    bool isMapped() const { return pages != nullptr; }
    bool holdsWriteLock() const { return writeLocked && lockDepth > 0; }
    ChangeEnd lastChangeEnd() const { return changeEnd; }
    const std::string& reindexNeeded() const { return reindexText; }
    IndexRows* rowSource() const { return rows; }
    // Moves on whenever cached pages may have changed: a cursor's remembered leaf
    // is trusted only while the epoch it noted stands.
    uint64_t cacheEpoch() const { return epoch; }
    void noteCacheChange() { ++epoch; }
    bool isCached(uint32_t off) { return cache.contains(off); }
    void setOptimisticReads(bool on) { optimisticReads = on; }
    void setMappedHold(size_t bytes) { stretchLimit = std::max<size_t>(1, bytes >> kStretchShift); }
    void setFlushOnUnlock(bool on) { flushOnUnlock = on; }
    void setRowSource(IndexRows* source) { rows = source; }
    // Test hook: this process acts as another DBFCDX program, which knows no
    // journal, no re-index marker and makes no checks of the pages it writes.
    static void setForeign(bool on) { foreign = on; }
    static bool isForeign() { return foreign; }
    // Names the index for the re-index and tells the other processes to read the file afresh.
    void markForReindex(const std::string& reason);

    [[noreturn]] static void fail(const std::string& what) { throw CdxError(what); }
    void requireOpen() const {
        if (!file.isOpen()) fail("index file is not open");
    }
    // A page a change finds damaged: the change stops, nothing of it written.
    [[noreturn]] void damaged(uint32_t off, const std::string& what) const;

    // -- locks ----------------------------------------------------------------
    // Nestable; at the outermost lock the head is read again and, when
    // another process changed the file, the caches dropped, a journal it left
    // settled and the directory read afresh (revalidate). An index named for
    // the re-index takes no write lock (CdxReindexRequired). The outermost
    // unlock of a write lock puts its change in the file (commit).
    void lock(bool write);
    void unlock();
    // Whether a lock is held (a change's bookkeeping is kept only then).
    bool locked() const { return lockDepth > 0; }
    // Runs a read operation on the trees (cdx.cpp).
    template <class F> auto readOp(F&& f) -> decltype(f());

    // -- pages ----------------------------------------------------------------
    // The page of a tree node, decoded and checked. The pointer is checked
    // before anything else, the cache included: a pointer read from a page is
    // outside input, and some values (0xFFFFFFFF) are no page at all.
    NodePtr page(size_t keyLen, uint8_t fill, uint32_t off) {
        checkNodeOffset(off);
        if (NodePtr* c = cache.find(off)) {
            if ((*c)->keyLen != keyLen || (*c)->fill != fill)
                fail("corrupt index " + path + ": one page used by two tags");
            return *c;
        }
        std::array<uint8_t, kPage> buf;
        const uint8_t* page = raw.find(off);
        if (!page) {
            if (optimistic) throw cdx::NeedLock{};
            readMissing(off, buf.data());
            page = buf.data();
        }
        NodePtr n = takeNode();
        cdx::decodeNodeInto(*n, page, off, keyLen, fill);
        if (page == buf.data() && !pages) raw.put(off, page);
        if (writeLocked && lockDepth > 0 && page == buf.data() && !overlapsPending(off, kPage)) {
            // A page a change may write: what it held is at hand now, not later.
            const Digest d = digestOf(page, kPage);
            n->onDiskLo = d.lo;
            n->onDiskHi = d.hi;
            n->onDiskKnown = true;
        }
        remember(n);
        return n;
    }

    // Writes a tree node's page (held until the write lock ends); false,
    // with nothing written, when its entries do not fit one page.
    void writePage(size_t kl, uint8_t fill, const NodePtr& n);
    bool writePageIfFits(size_t kl, uint8_t fill, const NodePtr& n);
    // A new page for a node: from the free list as the write lock found it,
    // else past the end of the file.
    NodePtr newPage(size_t kl, uint8_t fill, bool leaf);
    // Pages past the end of the file, for a bulk build.
    uint32_t allocAtEnd(size_t pages);
    // Gives a page back: it joins the free list when the change goes out
    // (linkFreed), so that the change itself never takes it again.
    void freePage(uint32_t off);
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
    // Bytes of the file as this lock's change sees them, and bytes written
    // (held under the write lock when they fit a held write).
    void readRaw(uint64_t off, uint8_t* buf, size_t len);
    void writeRaw(uint64_t off, const uint8_t* buf, size_t len);
    // The two pages of a tag header, its pointer checked first; written whole.
    void readHeaderPages(uint32_t off, uint8_t* h);
    void writeHeaderPages(uint32_t off, const uint8_t* h) {
        reshapes = true;
        writeRaw(off, h, 1024);
    }
    // Writes the held pages now (a new tag is whole on disk before the
    // directory names it), in the order they go out (orderPending).
    void flushPending();
    void dropCache() {
        cache.clear();
        raw.clear();
        ++epoch;
    }

    // -- the change's bookkeeping ------------------------------------------------
    // A tree this lock's change edits (its tag header; 0: the directory).
    void noteTree(uint32_t header);
    // The row this change is for, and the bytes it holds once the change is made.
    void noteRow(uint32_t recno, std::string_view bytes);
    // What goes out before the table writes the row of the change: the pages
    // given back linked into the free list (held), the new pages past the
    // file's end, and the journal of a change that needs one.
    void writeAhead();
    // Drops the writes held since the write lock was taken, and the cached
    // pages they touched: the change never happened, when none of it had to
    // reach the file early (a change too large to hold). Returns whether the
    // file is as it was when the lock was taken.
    bool discardPending();
    // A change of its own made while a journal is settled (the write lock
    // held by `file`): held whole in memory, its journal put in the place of
    // the one being settled. end(false) drops it; end(true) writes it and
    // throws when it cannot.
    void beginSettleChange();
    void endSettleChange(bool keep);

    // What the store asks of the trees over it.
    struct RowsToCheck {
        bool allRows = false;        // the journal names no rows that can be trusted: every row
        bool allTrees = false;       // nor trees: every tree
        std::vector<uint32_t> named; // the rows its change was for
        std::vector<uint32_t> pages; // the pages it wrote
        std::vector<uint32_t> trees; // the trees it touched
        bool keyAgain = true;        // false: rows with wrong keys are only reported
    };
    struct RowsChecked {
        std::vector<std::string> problems; // what could not be put right: the index is named
        std::string unsettled; // a row could not be read or its new keys written: the journal stays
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
    // Checks the keys of the rows a dropped journal names (see RowsToCheck)
    // against the rows, and keys again those that are wrong (cdx_rows.cpp).
    virtual RowsChecked checkRows(const RowsToCheck& what) = 0;

private:
    // The file and what is known of it.
    File file;
    std::string path;
    bool shared = true;
    bool readOnly = false;
    bool flushOnUnlock = true;
    int lockDepth = 0;
    bool writeLocked = false;
    bool changed = false;
    // Written without a journal: a file this process is building from nothing
    // (kept whole or dropped whole), or a folder that takes no journal.
    bool journalOff = false;
    std::vector<uint32_t> touchedTrees; // tag headers of the trees this change edits
    // The table's rows, where the owner tells them (null: unknown).
    IndexRows* rows = nullptr;
    // The rows this change is for, with the bytes they hold once it is made.
    std::vector<std::pair<uint32_t, std::string>> changeRows;
    // How the last change of a write lock ended: in the file, not in it at
    // all, waiting in its journal for the next lock, or part of it written.
    ChangeEnd changeEnd = ChangeEnd::Written;
    // Not empty while the index is named for the re-index: the refusal's text.
    std::string reindexText;
    std::vector<std::string> marksSeen; // the markers the opening found (any case)
    bool namedUnwritten = false;        // named by this opening, where no marker could be written
    static inline bool foreign = false; // see setForeign

    uint32_t freeHead = 0;
    uint32_t counter = 0;
    uint64_t epoch = 1;
    uint64_t fileSize = 0;
    // The header page through the file's mapping (local file systems), so the
    // change counter is checked at every move without a read call.
    const volatile uint8_t* head = nullptr;
    PageMap<NodePtr> cache;
    // Pages as on disk (or as written by this process), behind the decoded cache,
    // when the file is not mapped.
    RawPages raw;
    // The whole file mapped (local file systems that write blocks in place):
    // pages are read and written through it with no call, and the kernel's
    // cache of the file serves as the raw page cache. Touched below `onDisk`
    // only, the bytes the file is known to hold (from its size when the
    // directory was read, and this process's writes since).
    uint8_t* pages = nullptr;
    uint64_t onDisk = 0;
    // Writes held while the write lock is taken (a few per change: kept in
    // place, their buffers reused from one lock to the next).
    static constexpr size_t kMaxPendingWrite = 2 * kPage;
    static constexpr size_t kMaxPending = 256;
    struct PendingWrite {
        uint64_t off = 0;
        size_t len = 0;
        Digest before; // of what the file holds there (when beforeKnown)
        bool beforeKnown = false;
        std::array<uint8_t, kMaxPendingWrite> bytes;
    };
    std::vector<PendingWrite> pending;

    // -- raw I/O ----------------------------------------------------------
    // One write to the file: a store through the mapping below the file's end,
    // else a write call (which also lengthens the file). When every change is
    // flushed to the disk, write calls: the flush leaves the mapped pages
    // clean and write-protected, and a store into one then costs the kernel
    // far more than the call.
    bool writeOut(uint64_t off, const uint8_t* buf, size_t len);

    // Writes the held pages that lie past the file's end as the write lock
    // found it: nothing in the tree points to them until the other pages
    // follow, so a failure here (a full disk) leaves the index as it was.
    void flushGrowth();

    // Whether a read or write may go through the mapping: the stretches it
    // touches are counted, and once the count reaches the limit a stretch not
    // yet touched is read and written with calls instead, so the process's
    // resident size stays bounded as the raw page cache's is. (Letting go of
    // the mapped pages instead costs a page fault at every later touch, far
    // more than the call.)
    bool touch(uint64_t off, size_t len);

    void mapFile() {
        pages = file.mapPages();
        touched.clear();
        touchedCount = 0;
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

    void checkNodeOffset(uint32_t off) const {
        if (off == kNone || off < 1024 || off % kPage != 0 || off + kPage > fileSize) {
            std::ostringstream s;
            s << "corrupt index " << path << ": bad page pointer 0x" << std::hex << std::uppercase << off;
            throw CdxError(s.str());
        }
    }

    // Reads a page that is in no cache. On a file that is not mapped, a miss
    // right after the page before it is a walk through leaves that a build
    // wrote in key order: the pages after it come in the same call, into the
    // raw page cache (they are what the file holds under the same lock).
    void readMissing(uint32_t off, uint8_t* buf);

    NodePtr takeNode() {
        if (spare.empty()) return std::make_shared<Node>();
        NodePtr n = std::move(spare.back());
        spare.pop_back();
        return n;
    }

    void remember(const NodePtr& n) {
        if (cache.size() >= kCacheLimit && !cache.contains(n->off)) {
            // Cursors on a forgotten page find their place again by key.
            cache.evictSome(kCacheLimit / 16, [&](uint32_t, NodePtr& v) {
                if (v.use_count() == 1 && spare.size() < 64) spare.push_back(std::move(v));
            });
        }
        cache.put(n->off, n);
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
        if (!head) return file.readAt(4, b, 8);
        for (int i = 0; i < 8; ++i)
            b[i] = head[4 + i];
        return true;
    }

    void readFileHead();

    // The file's size and its head (free list, counter), read at open and
    // whenever another process changed the file.
    void readFileFacts();

    // True when the free-list head and counter are what this process saw last.
    bool countersUnchanged();

    void linkFreed();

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
    // again); the journal, whole; the table's row (Cdx::prepareCommit); the
    // pages in place (see orderPending); the final head; the journal removed.
    // The journal names the counter, the file's size, the contents each of
    // its pages had before the change and the keys of the rows it is for: it
    // is applied only to the file it was written for and while its rows give
    // those keys (settleJournal, cdx_journal.cpp).
    std::string journalPath() const { return besidePathOf(path, kJournalPrefix); }

    // The journal of the held writes, in the order they go out.
    void buildJournal(uint32_t bumped);
    bool needsJournal() const { return reshapes && !pending.empty() && !journalOff && !foreign; }
    // Writes the journal: the head with the counter moved on and the free list
    // without the pages the change took, then the journal whole. Where a
    // journal is being settled, the new one takes its place in one step.
    void writeJournal();

    // Makes the journal's file: a new regular file of ours, or the change is
    // refused (a change that reshapes a tree is never made without one).
    void createJournal(File& j);

    // Completes or drops a journal left beside the index (cdx_journal.cpp).
    // Held: the write lock, or the file alone; `file` is open for writing.
    void settleJournal();
    // Whether the journal was written against the index as it is: its
    // counter, size and free list, and every page it names holds what the
    // change found there or what it wrote.
    bool journalFits(const JournalFacts& facts, const std::vector<JournalPage>& pages, std::string& why);
    // Whether every row the journal names still gives the keys its change was for.
    bool rowsAgree(const std::vector<JournalRow>& named, std::string& why);
    // After a journal that could not be applied: the trees it touched and the
    // rows it names are checked (RowsToCheck), wrong keys of rows are put
    // right, and anything else found makes the index named for the re-index
    // before anybody writes into it.
    void dropJournal(const RowsToCheck& what, const std::string& why);

    // Settles a journal left beside the index, if there is one, holding the
    // write lock (`writeLocked`), a read lock or the file alone: under a read
    // lock the write lock is taken for it, and the read lock taken again.
    void completeJournal(bool writeLocked);

    // -- the re-index marker ------------------------------------------------------
    // Whether the index is named for the re-index: a marker beside it (any
    // case). At the opening, a marker that names another index than the one
    // in place (another program rebuilt it meanwhile) has the index checked
    // again: sound, the marker goes; else it is written anew for this index,
    // so that the next opening need not check it again. At a lock, the
    // marker's own name and those the opening found are looked for: markers
    // are written by openings, under the name of the index as they found it.
    void readMarker(bool atOpen);
    // The trees, and the keys of every row, against the rows; what is wrong.
    std::vector<std::string> checkWhole();
    // Names the index for the re-index as `identity` says it is.
    void nameForReindex(const std::string& reason, const IndexIdentity& identity);

    // Re-reads the free-list head and counter; another writer moved them (or a
    // change of this process failed) -> stale cache, maybe a journal left by a
    // process killed in the middle of a change, maybe the index named for the
    // re-index meanwhile.
    void revalidate(bool write);

    // Forgets what a change that could not be written left in memory: the
    // next lock reads the file's head and directory afresh.
    void forgetChange();

    // A write lock's change begins: what the lock found, nothing held yet.
    void beginChange(bool write);
    // Puts the change in the file when it changed anything (commit); the
    // text of the failure when it could not.
    std::string finishChange();

    void writeHead(uint32_t free, uint32_t count);

    // Puts the change of this write lock in the file (see the journal above).
    void commit();

    // A page from the free list as the write lock found it, else past the end.
    uint32_t allocPage();
    // The file's size and head read, then the directory (reload).
    void reloadAll() {
        readFileFacts();
        reload();
    }
    // What opening and creating share: the state reset, the file opened (or created) with its
    // share lock, `underLock` run under the index's byte lock, the file mapped; on a failure
    // the store is left closed.
    void begin(const std::string& path, bool shared, bool readOnly, bool fresh,
               const std::function<void()>& underLock);
    // The state of a closed store.
    void reset();

    bool optimisticReads = true;
    bool optimistic = false;              // inside a read that runs on cached pages only
    bool wroteThrough = false;            // a write of this lock reached the file before its end
    bool reshapes = false;                // this lock's change takes, frees or rewrites more than leaves
    std::vector<uint32_t> created, freed; // pages this lock's change took and gave back
    std::vector<uint32_t> createdSorted, freedSorted; // the same in offset order (orderPending)
    size_t freedLinked = 0;                           // of `freed`, those linked into the free list already
    bool journalWritten = false;                      // this change's journal is in place
    bool headMoved = false;                           // the head was written for this change's journal
    bool replacingJournal = false;                    // this change settles a journal: its own replaces it
    bool holdAll = false;                             // this change is held whole until it goes out
    // The free list without the pages this change took: what the file head
    // names while the change's pages go in place, so that no other writer
    // hands out a page the change already uses.
    uint32_t restHead = 0;
    std::vector<std::pair<uint32_t, Digest>> takenBefore; // pages taken from the free list, as they were
    std::vector<uint8_t> journalBytes;
    uint32_t freeHeadAtLock = 0; // as the write lock found them, to undo a change
    uint64_t fileSizeAtLock = 0;
    // Which 64 KiB stretches of the mapping were touched (the kernel maps
    // pages around a read in stretches of that size), and how many may be.
    static constexpr unsigned kStretchShift = 16;
    size_t stretchLimit = kMappedHold >> kStretchShift;
    std::vector<uint64_t> touched;
    size_t touchedCount = 0;
    // Decoded nodes nobody holds any more, kept for their buffers.
    std::vector<NodePtr> spare;
    std::vector<uint32_t> pendingOrder;
    std::vector<uint8_t> runBuffer;
    // Read ahead on a walk through leaves (readMissing).
    static constexpr size_t kReadAhead = 32;
    uint32_t lastMiss = 0;
    std::vector<uint8_t> aheadBuffer;
    // The directory is read afresh at the next lock (a change failed, or is being settled).
    bool directoryStale = false;
};

} // namespace tp::table::cdx
