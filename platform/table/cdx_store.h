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
// whole to a journal beside the index, so that a process killed while its
// pages go out leaves a change that the next process to lock the index
// completes; a change of leaves only, cut short, leaves at worst one row's
// keys to re-index. An index found damaged where a journal could not be
// applied is named for the re-index (a marker beside it) and takes no change
// until the re-index has built it anew.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/table/cdx.h"
#include "platform/table/cdx_internal.h"
#include "platform/table/cdx_journal.h"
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
    void put(uint32_t off, const uint8_t* page) {
        uint32_t* f = index_.find(off);
        if (!f) {
            if (index_.size() >= kRawCacheLimit)
                index_.evictSome(kRawCacheLimit / 16, [&](uint32_t, uint32_t& fr) { free_.push_back(fr); });
            uint32_t fr;
            if (!free_.empty()) {
                fr = free_.back();
                free_.pop_back();
            } else {
                fr = used_++;
                if (fr / kPerBlock >= blocks_.size()) blocks_.emplace_back(new uint8_t[kPerBlock * kPage]);
            }
            f = &index_.put(off, fr);
        }
        std::memcpy(frame(*f), page, kPage);
    }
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
    // Reads what the file says besides its pages (the tag directory) again:
    // called at a lock when another process changed the file.
    virtual void reload() = 0;
    // The offsets of the tag headers the directory lists (as last read).
    virtual std::vector<uint32_t> tagHeaders() const = 0;
    // What is wrong with the trees whose headers are given (0: the directory;
    // null: every tree) and the free list; empty when they are sound.
    virtual std::vector<std::string> treeProblems(const std::vector<uint32_t>* trees) = 0;

    File file;
    std::string path;
    bool shared = true;
    bool readOnly = false;
    bool flushOnUnlock = true;
    bool optimisticReads = true;
    bool optimistic = false; // inside a read that runs on cached pages only
    int lockDepth = 0;
    bool writeLocked = false;
    bool changed = false;
    bool wroteThrough = false;   // a write of this lock reached the file before its end
    bool reshapes = false;       // this lock's change takes, frees or rewrites more than leaves
    // Written without a journal: a file this process is building from nothing
    // (kept whole or dropped whole), or a folder that takes no journal.
    bool journalOff = false;
    std::vector<uint32_t> created, freed; // pages this lock's change took and gave back
    // The free list without the pages this change took: what the file head
    // names while the change's pages go in place, so that no other writer
    // hands out a page the change already uses.
    uint32_t restHead = 0;
    std::vector<std::pair<uint32_t, Digest>> takenBefore; // pages taken from the free list, as they were
    std::vector<uint32_t> touchedTrees;                     // tag headers of the trees this change edits
    // How the last change of a write lock ended: in the file, not in it at
    // all, waiting in its journal for the next lock, or part of it written.
    Cdx::ChangeEnd changeEnd = Cdx::ChangeEnd::Written;
    // Not empty while the index is named for the re-index: the refusal's text.
    std::string reindexText;
    // Test hook: this process acts as another DBFCDX program, which knows no
    // journal, no re-index marker and makes no checks of the pages it writes.
    static inline bool foreign = false;
    std::vector<uint8_t> journalBytes;
    uint32_t freeHeadAtLock = 0; // as the write lock found them, to undo a change
    uint64_t fileSizeAtLock = 0;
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
    // Which 64 KiB stretches of the mapping were touched (the kernel maps
    // pages around a read in stretches of that size), and how many may be.
    static constexpr unsigned kStretchShift = 16;
    size_t stretchLimit = kMappedHold >> kStretchShift;
    std::vector<uint64_t> touched;
    size_t touchedCount = 0;
    // Decoded nodes nobody holds any more, kept for their buffers.
    std::vector<NodePtr> spare;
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
    std::vector<uint32_t> pendingOrder;
    std::vector<uint8_t> runBuffer;

    [[noreturn]] static void fail(const std::string& what) { throw CdxError(what); }

    void requireOpen() const {
        if (!file.isOpen()) fail("index file is not open");
    }

    // -- raw I/O ----------------------------------------------------------
    void readRaw(uint64_t off, uint8_t* buf, size_t len) {
        // A page this change wrote is read back from what is held, so that
        // the change stays whole in memory until the write lock ends.
        for (const PendingWrite& w : pending) {
            if (w.off <= off && off + len <= w.off + w.len) {
                std::memcpy(buf, w.bytes.data() + (off - w.off), len);
                return;
            }
        }
        if (overlapsPending(off, len)) flushPending();
        if (pages && off + len <= onDisk && touch(off, len)) {
            std::memcpy(buf, pages + off, len);
            return;
        }
        if (!file.readAt(off, buf, len)) {
            std::ostringstream s;
            s << "cannot read index " << path << " at 0x" << std::hex << std::uppercase << off
              << " (truncated or unreadable)";
            fail(s.str());
        }
    }
    void writeRaw(uint64_t off, const uint8_t* buf, size_t len) {
        if (readOnly) fail("index " + path + " is open read-only");
        if (writeLocked && lockDepth > 0 && len <= kMaxPendingWrite) {
            // Held until the write lock ends: a page changed several times is written once.
            PendingWrite* same = nullptr;
            for (PendingWrite& w : pending)
                if (w.off == off && w.len == len) same = &w;
            if (!same) {
                if (overlapsPending(off, len) || pending.size() >= kMaxPending) flushPending();
                same = &pending.emplace_back();
                same->off = off;
                same->len = len;
                noteBefore(*same);
            }
            std::memcpy(same->bytes.data(), buf, len);
        } else {
            flushPending();
            if (!writeOut(off, buf, len)) fail("cannot write index " + path + ": " + file.error());
        }
        noteWrite(off, buf, len);
        fileSize = std::max<uint64_t>(fileSize, off + len);
        changed = true;
    }

    // One write to the file: a store through the mapping below the file's end,
    // else a write call (which also lengthens the file). When every change is
    // flushed to the disk, write calls: the flush leaves the mapped pages
    // clean and write-protected, and a store into one then costs the kernel
    // far more than the call.
    bool writeOut(uint64_t off, const uint8_t* buf, size_t len) {
        wroteThrough = true;
        if (pages && !flushOnUnlock && off + len <= onDisk && touch(off, len))
            return file.writePagesAt(off, buf, len);
        if (!file.writeAt(off, buf, len)) return false;
        onDisk = std::max<uint64_t>(onDisk, off + len);
        return true;
    }

    // Writes the held pages that lie past the file's end as the write lock
    // found it: nothing in the tree points to them until the other pages
    // follow, so a failure here (a full disk) leaves the index as it was.
    void flushGrowth() {
        const auto grows = [&](const PendingWrite& w) { return w.off >= fileSizeAtLock; };
        if (std::none_of(pending.begin(), pending.end(), grows)) return;
        pendingOrder.clear();
        for (uint32_t i = 0; i < pending.size(); ++i)
            if (grows(pending[i])) pendingOrder.push_back(i);
        std::sort(pendingOrder.begin(), pendingOrder.end(),
                  [&](uint32_t a, uint32_t b) { return pending[a].off < pending[b].off; });
        for (uint32_t i : pendingOrder) {
            const PendingWrite& w = pending[i];
            if (!file.writeAt(w.off, w.bytes.data(), w.len)) fail("cannot write index " + path + ": " + file.error());
            onDisk = std::max<uint64_t>(onDisk, w.off + w.len);
        }
        pending.erase(std::remove_if(pending.begin(), pending.end(), grows), pending.end());
    }

    // Drops the writes held since the write lock was taken, and the cached
    // pages they touched: the change never happened, when none of it had to
    // reach the file early (a change too large to hold). Returns whether the
    // file is as it was when the lock was taken.
    bool discardPending() {
        pending.clear();
        dropCache();
        freeHead = freeHeadAtLock;
        fileSize = fileSizeAtLock;
        if (!wroteThrough) changed = false;
        return !wroteThrough;
    }

    // Whether a read or write may go through the mapping: the stretches it
    // touches are counted, and once the count reaches the limit a stretch not
    // yet touched is read and written with calls instead, so the process's
    // resident size stays bounded as the raw page cache's is. (Letting go of
    // the mapped pages instead costs a page fault at every later touch, far
    // more than the call.)
    bool touch(uint64_t off, size_t len) {
        const uint64_t first = off >> kStretchShift, last = (off + len - 1) >> kStretchShift;
        const auto isTouched = [&](uint64_t s) {
            const size_t word = static_cast<size_t>(s >> 6);
            return word < touched.size() && (touched[word] & (uint64_t{1} << (s & 63))) != 0;
        };
        size_t fresh = 0;
        for (uint64_t s = first; s <= last; ++s)
            if (!isTouched(s)) ++fresh;
        if (fresh == 0) return true;
        if (touchedCount + fresh > stretchLimit) return false;
        for (uint64_t s = first; s <= last; ++s) {
            const size_t word = static_cast<size_t>(s >> 6);
            if (word >= touched.size()) touched.resize(word + 1 + word / 4);
            touched[word] |= uint64_t{1} << (s & 63);
        }
        touchedCount += fresh;
        return true;
    }

    void mapFile() {
        pages = file.mapPages();
        touched.clear();
        touchedCount = 0;
    }

    bool overlapsPending(uint64_t off, size_t len) const {
        for (const PendingWrite& w : pending)
            if (w.off < off + len && off < w.off + w.len) return true;
        return false;
    }

    // The order in which the held pages go out: first the pages the change
    // took (nothing on disk points to them yet), then the pages it changed,
    // last the pages it gave back (once nothing points to them any more); each
    // group in offset order. A journal lists them in the same order.
    int pendingGroup(const PendingWrite& w) const {
        if (std::binary_search(freed.begin(), freed.end(), w.off)) return 2;
        if (w.off >= fileSizeAtLock || std::binary_search(created.begin(), created.end(), w.off)) return 0;
        return 1;
    }
    void orderPending() {
        pendingOrder.resize(pending.size());
        for (uint32_t i = 0; i < pendingOrder.size(); ++i)
            pendingOrder[i] = i;
        std::sort(created.begin(), created.end());
        std::sort(freed.begin(), freed.end());
        std::sort(pendingOrder.begin(), pendingOrder.end(), [&](uint32_t a, uint32_t b) {
            const int ga = pendingGroup(pending[a]), gb = pendingGroup(pending[b]);
            return ga != gb ? ga < gb : pending[a].off < pending[b].off;
        });
    }

    // Writes the held pages in that order, runs of adjacent pages in one call.
    void flushPending() {
        if (pending.empty()) return;
        orderPending();
        runBuffer.clear();
        uint64_t runStart = 0;
        bool ok = true;
        auto writeRun = [&] {
            if (ok && !runBuffer.empty()) ok = writeOut(runStart, runBuffer.data(), runBuffer.size());
            runBuffer.clear();
        };
        int runGroup = -1;
        for (uint32_t i : pendingOrder) {
            const PendingWrite& w = pending[i];
            const int g = pendingGroup(w);
            if (!runBuffer.empty() && (runStart + runBuffer.size() != w.off || g != runGroup)) writeRun();
            runGroup = g;
            if (runBuffer.empty()) runStart = w.off;
            runBuffer.insert(runBuffer.end(), w.bytes.begin(), w.bytes.begin() + static_cast<long>(w.len));
        }
        writeRun();
        pending.clear();
        if (!ok) fail("cannot write index " + path + ": " + file.error());
    }

    void checkNodeOffset(uint32_t off) const {
        if (off == kNone || off < 1024 || off % kPage != 0 || off + kPage > fileSize) {
            std::ostringstream s;
            s << "corrupt index " << path << ": bad page pointer 0x" << std::hex << std::uppercase << off;
            throw CdxError(s.str());
        }
    }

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

    // Reads a page that is in no cache. On a file that is not mapped, a miss
    // right after the page before it is a walk through leaves that a build
    // wrote in key order: the pages after it come in the same call, into the
    // raw page cache (they are what the file holds under the same lock).
    static constexpr size_t kReadAhead = 32;
    uint32_t lastMiss = 0;
    std::vector<uint8_t> aheadBuffer;
    void readMissing(uint32_t off, uint8_t* buf) {
        const bool next = off == lastMiss + kPage;
        lastMiss = off;
        const uint64_t end = std::min<uint64_t>(uint64_t{off} + kReadAhead * kPage, fileSize);
        if (!next || pages || end < uint64_t{off} + 2 * kPage || overlapsPending(off, end - off)) {
            readRaw(off, buf, kPage);
            return;
        }
        aheadBuffer.resize(end - off);
        const long got = file.readSomeAt(off, aheadBuffer.data(), aheadBuffer.size());
        if (got < static_cast<long>(kPage)) {
            readRaw(off, buf, kPage); // reports the failure
            return;
        }
        for (size_t at = kPage; at + kPage <= static_cast<size_t>(got); at += kPage)
            if (!raw.find(off + static_cast<uint32_t>(at))) raw.put(off + static_cast<uint32_t>(at), aheadBuffer.data() + at);
        std::memcpy(buf, aheadBuffer.data(), kPage);
    }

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
    void noteBefore(PendingWrite& w) {
        w.beforeKnown = false;
        if (w.off >= fileSizeAtLock) return; // growth: written before the journal, not in it
        if (pages && w.off + w.len <= onDisk && touch(w.off, w.len)) {
            w.before = digestOf(pages + w.off, w.len);
            w.beforeKnown = true;
            return;
        }
        if (w.len != kPage) return;
        for (const auto& [off, d] : takenBefore)
            if (off == w.off) {
                w.before = d;
                w.beforeKnown = true;
                return;
            }
        if (const uint8_t* r = raw.find(static_cast<uint32_t>(w.off))) {
            w.before = digestOf(r, kPage);
            w.beforeKnown = true;
        } else if (const NodePtr* c = cache.find(static_cast<uint32_t>(w.off)); c && (*c)->onDiskKnown) {
            w.before = {(*c)->onDiskLo, (*c)->onDiskHi};
            w.beforeKnown = true;
        }
    }

    // A page a change finds damaged: the change stops, nothing of it written.
    [[noreturn]] void damaged(uint32_t off, const std::string& what) const {
        std::ostringstream s;
        s << "corrupt index " << path << ": page 0x" << std::hex << std::uppercase << off << ": " << what
          << " (the index needs the re-index)";
        throw CdxError(s.str());
    }

    // Keeps the raw cache in step with a write: small page writes are kept, others forgotten.
    void noteWrite(uint64_t off, const uint8_t* buf, size_t len) {
        if (pages || (raw.empty() && len > kMaxPendingWrite)) return;
        for (uint64_t p = off / kPage * kPage; p < off + len; p += kPage) {
            if (p >= 0xFFFFFFFFULL) break;
            if (p >= off && p + kPage <= off + len && len <= kMaxPendingWrite)
                raw.put(static_cast<uint32_t>(p), buf + (p - off));
            else
                raw.erase(static_cast<uint32_t>(p));
        }
    }

    void writePage(size_t kl, uint8_t fill, const NodePtr& n) {
        if (!writePageIfFits(kl, fill, n)) fail("index page overflow while encoding");
    }

    // Encodes the node and writes it when it fits its page (one pass over a
    // leaf's entries); false, with nothing written, when it does not.
    bool writePageIfFits(size_t kl, uint8_t fill, const NodePtr& n) {
        uint8_t page[kPage];
        if (n->leaf()) {
            if (!cdx::encodeLeafIfFits(*n, kl, fill, page)) return false;
        } else {
            if (n->size() > cdx::interiorCapacity(kl)) return false;
            cdx::encodeInterior(*n, kl, page);
            reshapes = true;
        }
        writeRaw(n->off, page, kPage);
        n->onDiskKnown = false;
        remember(n);
        ++epoch;
        return true;
    }

    // -- header, tags -----------------------------------------------------
    // Bytes 4-11: the free-list head and the change counter.
    bool readCounters(uint8_t* b) {
        if (!head) return file.readAt(4, b, 8);
        for (int i = 0; i < 8; ++i)
            b[i] = head[4 + i];
        return true;
    }

    void readFileHead() {
        uint8_t b[8];
        if (overlapsPending(4, 8)) flushPending();
        if (!readCounters(b)) readRaw(4, b, 8); // reports the failure
        freeHead = cdx::le32(b);
        counter = cdx::be32(b + 4);
    }

    // The file's size and its head (free list, counter), read at open and
    // whenever another process changed the file.
    void readFileFacts() {
        fileSize = static_cast<uint64_t>(std::max<int64_t>(file.size(), 0));
        onDisk = fileSize;
        if (fileSize < 1024) fail("corrupt index " + path + ": file shorter than its header");
        readFileHead();
    }

    // The two pages of a tag header, its pointer checked first.
    void readHeaderPages(uint32_t off, uint8_t* h) {
        if (off % kPage != 0 || static_cast<uint64_t>(off) + 1024 > fileSize) {
            std::ostringstream s;
            s << "corrupt index " << path << ": bad tag header pointer 0x" << std::hex << std::uppercase
              << off;
            fail(s.str());
        }
        readRaw(off, h, 1024);
    }
    void writeHeaderPages(uint32_t off, const uint8_t* h) {
        reshapes = true;
        writeRaw(off, h, 1024);
    }

    // True when the free-list head and counter are what this process saw last.
    bool countersUnchanged() {
        uint8_t b[8];
        if (!readCounters(b)) return false;
        return cdx::le32(b) == freeHead && cdx::be32(b + 4) == counter;
    }

    void dropCache() {
        cache.clear();
        raw.clear();
        ++epoch;
    }

    bool directoryStale = false;

    // -- page allocation ----------------------------------------------------
    uint32_t allocPage() {
        if (freeHead != 0 && freeHead != kNone) {
            uint32_t off = freeHead;
            checkNodeOffset(off);
            uint8_t b[kPage];
            if (const uint8_t* r = raw.find(off))
                std::memcpy(b, r, kPage); // most often a page this process freed
            else
                readRaw(off, b, kPage);
            uint32_t nxt = cdx::le32(b);
            if (nxt != 0 && nxt != kNone) checkNodeOffset(nxt);
            if (nxt == off) fail("corrupt index " + path + ": loop in the free list");
            freeHead = nxt == kNone ? 0 : nxt;
            changed = true;
            reshapes = true;
            cache.erase(off);
            raw.erase(off);
            if (lockDepth > 0) {
                // A page this change gave back is taken again from the top of
                // the list; any other comes from the list the lock found.
                if (std::find(freed.begin(), freed.end(), off) == freed.end()) {
                    restHead = freeHead;
                    takenBefore.emplace_back(off, digestOf(b, kPage));
                }
                created.push_back(off);
            }
            return off;
        }
        return allocAtEnd(1);
    }
    uint32_t allocAtEnd(size_t pages) {
        uint64_t off = (fileSize + kPage - 1) / kPage * kPage;
        if (off + pages * kPage > 0xFFFFFE00ULL) fail("index " + path + " is full");
        std::vector<uint8_t> zero(pages * kPage, 0);
        writeRaw(off, zero.data(), zero.size());
        reshapes = true;
        return static_cast<uint32_t>(off);
    }
    void freePage(uint32_t off) {
        uint8_t page[kPage] = {};
        cdx::putLe32(page, freeHead);
        writeRaw(off, page, kPage);
        freeHead = off;
        reshapes = true;
        if (lockDepth > 0) freed.push_back(off);
        cache.erase(off);
        ++epoch;
    }

    NodePtr newPage(size_t kl, uint8_t fill, bool leaf) {
        NodePtr n = takeNode();
        n->keys.clear();
        n->recs.clear();
        n->kids.clear();
        n->left = n->right = kNone;
        n->params = {};
        n->storedFree = n->computedFree = 0;
        n->onDiskKnown = false;
        n->off = allocPage();
        n->keyLen = kl;
        n->fill = fill;
        n->attr = leaf ? 2 : 0;
        return n;
    }

    // A node to change: the cached one itself when nothing holds it but the
    // cache and the change's own path (cursors keep no node between calls, and
    // a change that fails empties the cache), else a copy.
    NodePtr writable(const NodePtr& n) { return n.use_count() <= 2 ? n : copyOf(n); }

    // With room for one more entry, which is what most changes add.
    NodePtr copyOf(const NodePtr& n) {
        NodePtr c = takeNode();
        c->off = n->off;
        c->attr = n->attr;
        c->left = n->left;
        c->right = n->right;
        c->keyLen = n->keyLen;
        c->fill = n->fill;
        c->params = n->params;
        c->storedFree = n->storedFree;
        c->computedFree = n->computedFree;
        c->onDiskKnown = n->onDiskKnown;
        c->onDiskLo = n->onDiskLo;
        c->onDiskHi = n->onDiskHi;
        c->keys.reserve(n->keys.size() + n->keyLen);
        c->keys.assign(n->keys.begin(), n->keys.end());
        c->recs.reserve(n->recs.size() + 1);
        c->recs.assign(n->recs.begin(), n->recs.end());
        c->kids.clear();
        if (!n->leaf()) {
            c->kids.reserve(n->kids.size() + 1);
            c->kids.assign(n->kids.begin(), n->kids.end());
        }
        return c;
    }

    // `was`: the page the pointer leads back to now (the page whose neighbour it is).
    void relinkLeftOf(uint32_t off, uint32_t was, uint32_t newLeft, bool leaf) { relink(off, 4, was, newLeft, leaf); }
    void relinkRightOf(uint32_t off, uint32_t was, uint32_t newRight, bool leaf) {
        relink(off, 8, was, newRight, leaf);
    }

    // Sets one sibling pointer (page byte 4: left, 8: right) of a neighbour
    // in its page as it stands: a split changes only that pointer of the page
    // beside it, which need not be decoded and encoded again for it.
    void relink(uint32_t off, size_t at, uint32_t was, uint32_t to, bool leaf) {
        if (off == kNone) return;
        checkNodeOffset(off);
        uint8_t page[kPage];
        if (const uint8_t* r = raw.find(off)) {
            std::memcpy(page, r, kPage);
        } else {
            readRaw(off, page, kPage);
            // Kept as read: a journal names what the page held (noteBefore).
            if (!pages && !overlapsPending(off, kPage)) raw.put(off, page);
        }
        const uint16_t attr = cdx::le16(page);
        if (attr > 3 || ((attr & 2) != 0) != leaf)
            fail("corrupt index " + path + ": a sibling pointer leads to another kind of page");
        // A neighbour that does not point back is not this page's neighbour:
        // the sibling chain is broken, and a change must not build on it.
        if (!foreign && cdx::le32(page + at) != was)
            damaged(off, "sibling pointers do not match the level");
        cdx::putLe32(page + at, to);
        reshapes = true;
        NodePtr s;
        if (NodePtr* c = cache.find(off)) {
            s = writable(*c);
            (at == 4 ? s->left : s->right) = to;
            s->onDiskKnown = false;
        }
        writeRaw(off, page, kPage);
        if (s) remember(s);
        ++epoch;
    }

    // -- the journal ------------------------------------------------------------
    // A change that reshapes a tree goes out in this order, so that every state
    // a process killed on the way leaves is one that another program reads and
    // extends: the pages past the old end of the file (nothing points to them);
    // the file head with the counter moved on (every other process then reads
    // the file afresh at its next lock and looks for a journal) and with the
    // free list without the pages the change took (nobody hands them out
    // again); the journal, whole; the pages in place (see orderPending); the
    // final head; the journal removed. The journal names the file's size and
    // the contents each of its pages had before the change: it is applied only
    // to the file it was written for (settleJournal, cdx_journal.cpp).
    std::string journalPath() const { return Cdx::journalPathOf(path); }

    // The journal of the held writes, in the order they go out.
    void buildJournal(uint32_t bumped) {
        orderPending();
        JournalFacts facts;
        facts.counter = bumped;
        facts.freeDuring = restHead;
        facts.freeAfter = freeHead;
        facts.fileSize = fileSize;
        facts.trees = touchedTrees;
        JournalBuilder journal(journalBytes, facts, pending.size());
        std::array<uint8_t, kMaxPendingWrite> was;
        for (uint32_t i : pendingOrder) {
            PendingWrite& w = pending[i];
            if (!w.beforeKnown) {
                // Nothing of the change is in place yet: the file holds what it replaces.
                if (!file.readAt(w.off, was.data(), w.len))
                    fail("cannot read index " + path + " for its journal: " + file.error());
                w.before = digestOf(was.data(), w.len);
                w.beforeKnown = true;
            }
            journal.page(static_cast<uint32_t>(w.off), w.before, w.bytes.data(), w.len);
        }
        journal.finish();
    }

    // Makes the journal's file: a new regular file of ours, or the change is
    // refused (a change that reshapes a tree is never made without one).
    void createJournal(File& j) {
        const std::string jp = journalPath();
        if (j.create(jp, true)) return;
        std::string why = j.error();
        switch (File::kindOf(jp)) {
        case File::Kind::Regular:
            // Left by a writer that ended before its change began (else the
            // counter would have moved and this lock would have settled it).
            File::removeFile(jp);
            if (j.create(jp, true)) return;
            why = j.error();
            break;
        case File::Kind::Folder:
            why = "a folder of that name is in the way";
            break;
        case File::Kind::Other:
            why = "something that is not a file has that name";
            break;
        case File::Kind::None:
            break;
        }
        fail("cannot change index " + path + ": its journal " + jp + " cannot be made (" + why + ")");
    }

    // Completes or drops a journal left beside the index (cdx_journal.cpp).
    // Held: the write lock, or the file alone; `out`: an opening for writing.
    void settleJournal(File& out);
    bool journalFits(File& out, const JournalFacts& facts, const std::vector<JournalPage>& pages, std::string& why);
    // After a journal that could not be applied: the trees it names (null:
    // all) are checked, and when they are not sound the index is named for
    // the re-index before anybody writes into it.
    void checkAfterDrop(File& out, const std::vector<uint32_t>* trees, const std::string& why);

    // Settles a journal left beside the index, if there is one, holding the
    // write lock (`writeLocked`), a read lock or the file alone: under a read
    // lock the write lock is taken for it, and the read lock taken again.
    void completeJournal(bool writeLocked) {
        if (foreign || File::kindOf(journalPath()) == File::Kind::None) return;
        // Settling needs an opening for writing; a program that may only read
        // leaves the journal to the next program that can write.
        File writable;
        File* out = &file;
        if (readOnly) {
            if (!writable.open(path, OpenMode::ReadWrite)) return;
            out = &writable;
        }
        if (!shared || writeLocked) {
            settleJournal(*out);
            return;
        }
        file.unlock(kLockOffset, 1);
        std::string err;
        if (out->lockWait(kLockOffset, 1, true)) {
            try {
                settleJournal(*out);
            } catch (const CdxError& e) {
                err = e.what();
            }
            if (out != &file) out->unlock(kLockOffset, 1);
        } else {
            err = "cannot lock index " + path + ": " + out->error();
        }
        if (!file.lockWait(kLockOffset, 1, false)) fail("cannot lock index " + path + ": " + file.error());
        if (!err.empty()) fail(err);
    }

    // -- the re-index marker ------------------------------------------------------
    void readMarker() {
        reindexText = !foreign && File::kindOf(Cdx::reindexMarkerPathOf(path)) != File::Kind::None
                          ? Cdx::reindexTextFor(path)
                          : std::string();
    }
    void nameForReindex(const std::string& reason) {
        Cdx::nameForReindex(path, reason);
        reindexText = Cdx::reindexTextFor(path);
    }

    // -- locks ---------------------------------------------------------------
    void lock(bool write) {
        requireOpen();
        if (lockDepth > 0) {
            if (write && !writeLocked) fail("index write lock requested inside a read lock");
            ++lockDepth;
            return;
        }
        if (write && readOnly) fail("index " + path + " is open read-only");
        if (shared && !file.lockWait(kLockOffset, 1, write))
            fail("cannot lock index " + path + ": " + file.error());
        try {
            if (shared || directoryStale) revalidate(write);
            // An index named for the re-index takes no change until it has run.
            if (write && !reindexText.empty()) fail(reindexText);
        } catch (...) {
            if (shared) file.unlock(kLockOffset, 1);
            throw;
        }
        lockDepth = 1;
        writeLocked = write;
        changed = false;
        wroteThrough = false;
        reshapes = false;
        created.clear();
        freed.clear();
        takenBefore.clear();
        touchedTrees.clear();
        freeHeadAtLock = freeHead;
        restHead = freeHead;
        fileSizeAtLock = fileSize;
    }

    // Re-reads the free-list head and counter; another writer moved them (or a
    // change of this process failed) -> stale cache, maybe a journal left by a
    // process killed in the middle of a change, maybe the index named for the
    // re-index meanwhile.
    void revalidate(bool write) {
        uint32_t f = freeHead, c = counter;
        readFileHead();
        if (f != freeHead || c != counter || directoryStale) {
            completeJournal(write);
            dropCache();
            directoryStale = true; // until the directory has been read whole
            reload();
            directoryStale = false;
            readMarker();
        }
    }

    // Forgets what a change that could not be written left in memory: the
    // next lock reads the file's head and directory afresh.
    void forgetChange() {
        pending.clear();
        dropCache();
        freeHead = freeHeadAtLock;
        directoryStale = true;
    }

    void writeHead(uint32_t free, uint32_t count) {
        uint8_t b[8];
        cdx::putLe32(b, free);
        cdx::putBe32(b + 4, count);
        if (!file.writeHeadAt(4, b, 8)) fail("cannot write index " + path + ": " + file.error());
    }

    // Puts the change of this write lock in the file (see the journal above).
    void commit() {
        changeEnd = Cdx::ChangeEnd::Absent;
        flushGrowth();
        const bool journal = reshapes && !pending.empty() && !journalOff && !foreign;
        if (journal) {
            File j;
            createJournal(j);
            try {
                buildJournal(counter + 1);
                writeHead(restHead, counter + 1);
                counter += 1;
                if (!j.writeAt(0, journalBytes.data(), journalBytes.size())) {
                    const std::string err = j.error();
                    fail("cannot write index " + path + ": " + (err.empty() ? "the journal could not be written" : err));
                }
            } catch (...) {
                // Nothing is in place: the change is dropped whole, the journal with it.
                j.close();
                File::removeFile(journalPath());
                throw;
            }
            // Not flushed: the journal is there for a program killed half-way, and
            // a flush would not carry its new folder entry through a power loss.
            j.close();
            changeEnd = Cdx::ChangeEnd::Pending;
            try {
                // The head already says this when the change took no page
                // from the free list (and no page it wrote covers the head).
                const bool headFinal = freeHead == restHead && !overlapsPending(4, 8);
                flushPending();
                if (!headFinal) writeHead(freeHead, counter);
                if (flushOnUnlock && !file.sync()) fail("cannot write index " + path + ": " + file.error());
            } catch (const CdxError&) {
                // The journal stays: the next lock completes the change.
                forgetChange();
                throw;
            }
            File::removeFile(journalPath());
            changeEnd = Cdx::ChangeEnd::Written;
            return;
        }
        changeEnd = Cdx::ChangeEnd::Unknown;
        flushPending();
        if (shared) ++counter;
        writeHead(freeHead, counter);
        changeEnd = Cdx::ChangeEnd::Written;
        if (flushOnUnlock && !file.sync()) fail("cannot write index " + path + ": " + file.error());
    }

    void unlock() {
        if (lockDepth <= 0) return;
        if (--lockDepth > 0) return;
        const bool wasWrite = writeLocked;
        writeLocked = false;
        std::string err;
        if (wasWrite && changed) {
            try {
                commit();
            } catch (const CdxError& e) {
                err = e.what();
                if (!directoryStale) {
                    // Nothing of the change is waiting in a journal: what reached
                    // the file is at worst one row's keys; other processes are
                    // told to read the file afresh, with the free list as it was.
                    forgetChange();
                    try {
                        writeHead(freeHeadAtLock, counter + 1);
                        counter += 1;
                    } catch (const CdxError&) {
                    }
                }
            }
            changed = false;
        } else if (wasWrite) {
            changeEnd = Cdx::ChangeEnd::Written;
        }
        if (shared) file.unlock(kLockOffset, 1);
        if (!err.empty()) fail(err);
    }
};

} // namespace tp::table::cdx
