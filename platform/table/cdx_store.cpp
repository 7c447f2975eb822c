// The page store's code: reads and writes of pages through the caches and
// the mapping, the held writes and the order they go out in, page allocation,
// the index locks and the change's commit; opening, creating and closing.
#include "platform/table/cdx_store.h"

#include <sys/file.h>

namespace tp::table::cdx {

void RawPages::put(uint32_t off, const uint8_t* page) {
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

void PageStore::begin(const std::string& indexPath, bool sharedOpen, bool readOnlyOpen, bool fresh,
                      const std::function<void()>& underLock) {
    reset();
    path = indexPath;
    shared = sharedOpen;
    readOnly = readOnlyOpen;
    // A store built from nothing keeps no journal: a killed build leaves a work file to drop.
    journalOff = fresh;
    if (fresh ? !file.create(path, false)
              : !file.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite))
        fail(std::string(fresh ? "cannot create index " : "cannot open index ") + path + ": " + file.error());
    // The opening's share lock: another program's exclusive opening shuts us out, and ours it.
    if (::flock(file.fd(), (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        file.close();
        fail("index " + path + " is in use");
    }
    try {
        {
            // The index's byte lock, taken directly: there is nothing of an earlier read to
            // re-validate yet. Read to open, written to make the file empty.
            if (shared && !file.lockWait(kLockOffset, 1, fresh))
                fail("cannot lock index " + path + ": " + file.error());
            struct Unlock {
                File& file;
                bool on;
                ~Unlock() {
                    if (on) file.unlock(kLockOffset, 1);
                }
            } unlockLater{file, shared};
            underLock();
        }
        head = file.mapHead(kPage);
        mapFile();
    } catch (...) {
        file.close();
        reset();
        throw;
    }
}

void PageStore::open(const std::string& indexPath, bool sharedOpen, bool readOnlyOpen) {
    begin(indexPath, sharedOpen, readOnlyOpen, false, [&] {
        completeJournal(false);
        reloadAll();
        readMarker(true);
    });
}

void PageStore::create(const std::string& indexPath, bool sharedOpen) {
    begin(indexPath, sharedOpen, false, true, [&] {
        file.truncate(0);
        formatEmpty();
        ++epoch;
        if (flushOnUnlock && !file.sync()) fail("cannot write index " + path + ": " + file.error());
        changed = false;
    });
}

void PageStore::close() {
    try {
        flushPending();
    } catch (const CdxError&) {
    }
    file.close();
    reset();
}

File PageStore::closeKeepingFile() {
    flushPending();
    File kept = std::move(file);
    close();
    return kept;
}

void PageStore::reset() {
    pending.clear();
    head = nullptr;
    pages = nullptr;
    onDisk = 0;
    fileSize = 0;
    freeHead = 0;
    counter = 0;
    cache.clear();
    raw.clear();
    lockDepth = 0;
    writeLocked = false;
    changed = false;
    reindexText.clear();
    marksSeen.clear();
    namedUnwritten = false;
    changeEnd = ChangeEnd::Written;
    directoryStale = false;
    ++epoch;
    forgetTrees();
}

void PageStore::markForReindex(const std::string& reason) {
    if (!file.isOpen()) return;
    // The other processes are told by the counter moved on: the mark names
    // the index as it is after that.
    const bool tell = shared && !readOnly && lockDepth == 0 && file.lockWait(kLockOffset, 1, true);
    IndexIdentity id = identityOf(file);
    if (tell) id.counter += 1;
    nameForReindex(reason, id);
    if (!tell) return;
    uint8_t b[8];
    if (file.readAt(4, b, 8)) {
        putBe32(b + 4, be32(b + 4) + 1);
        file.writeHeadAt(4, b, 8);
    }
    file.unlock(kLockOffset, 1);
}

void PageStore::noteTree(uint32_t header) {
    if (lockDepth > 0 && std::find(touchedTrees.begin(), touchedTrees.end(), header) == touchedTrees.end())
        touchedTrees.push_back(header);
}

void PageStore::readRaw(uint64_t off, uint8_t* buf, size_t len) {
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

void PageStore::writeRaw(uint64_t off, const uint8_t* buf, size_t len) {
    if (readOnly) fail("index " + path + " is open read-only");
    // The journal names every page of the change: none may follow it.
    if (journalWritten) fail("index " + path + " changed after its journal was written");
    if (writeLocked && lockDepth > 0 && len <= kMaxPendingWrite) {
        // Held until the write lock ends: a page changed several times is written once.
        PendingWrite* same = nullptr;
        for (PendingWrite& w : pending)
            if (w.off == off && w.len == len) same = &w;
        if (!same) {
            if (overlapsPending(off, len) || pending.size() >= kMaxPending) {
                if (holdAll) fail("a change of index " + path + " too large to hold whole");
                flushPending();
            }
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

bool PageStore::writeOut(uint64_t off, const uint8_t* buf, size_t len) {
    wroteThrough = true;
    if (pages && !flushOnUnlock && off + len <= onDisk && touch(off, len))
        return file.writePagesAt(off, buf, len);
    if (!file.writeAt(off, buf, len)) return false;
    onDisk = std::max<uint64_t>(onDisk, off + len);
    return true;
}

void PageStore::flushGrowth() {
    const auto grows = [&](const PendingWrite& w) { return w.off >= fileSizeAtLock; };
    if (std::none_of(pending.begin(), pending.end(), grows)) return;
    pendingOrder.clear();
    for (uint32_t i = 0; i < pending.size(); ++i)
        if (grows(pending[i])) pendingOrder.push_back(i);
    std::sort(pendingOrder.begin(), pendingOrder.end(),
              [&](uint32_t a, uint32_t b) { return pending[a].off < pending[b].off; });
    for (uint32_t i : pendingOrder) {
        const PendingWrite& w = pending[i];
        if (!file.writeAt(w.off, w.bytes.data(), w.len))
            fail("cannot write index " + path + ": " + file.error());
        onDisk = std::max<uint64_t>(onDisk, w.off + w.len);
    }
    pending.erase(std::remove_if(pending.begin(), pending.end(), grows), pending.end());
}

void PageStore::writeAhead() {
    linkFreed();
    flushGrowth();
    if (needsJournal() && !journalWritten) writeJournal();
}

void PageStore::noteRow(uint32_t recno, std::string_view bytes) {
    if (!writeLocked || lockDepth <= 0) return;
    if (journalWritten) fail("index " + path + ": a row named after its journal was written");
    for (auto& [r, b] : changeRows)
        if (r == recno) {
            b.assign(bytes);
            return;
        }
    changeRows.emplace_back(recno, std::string(bytes));
}

bool PageStore::discardPending() {
    pending.clear();
    dropCache();
    freeHead = freeHeadAtLock;
    restHead = freeHeadAtLock;
    fileSize = fileSizeAtLock;
    created.clear();
    freed.clear();
    freedLinked = 0;
    takenBefore.clear();
    changeRows.clear();
    reshapes = false;
    if (journalWritten) {
        // Nothing of the change is in place: its journal goes.
        File::removeFile(journalPath());
        journalWritten = false;
    }
    // The head names the free list without the pages the change took: it is
    // written back as the lock found it when the lock ends.
    if (!wroteThrough) changed = headMoved;
    return !wroteThrough;
}

bool PageStore::touch(uint64_t off, size_t len) {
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

bool PageStore::overlapsPending(uint64_t off, size_t len) const {
    for (const PendingWrite& w : pending)
        if (w.off < off + len && off < w.off + w.len) return true;
    return false;
}

int PageStore::pendingGroup(const PendingWrite& w) const {
    if (std::binary_search(freedSorted.begin(), freedSorted.end(), w.off)) return 2;
    if (w.off >= fileSizeAtLock || std::binary_search(createdSorted.begin(), createdSorted.end(), w.off))
        return 0;
    return 1;
}

void PageStore::orderPending() {
    pendingOrder.resize(pending.size());
    for (uint32_t i = 0; i < pendingOrder.size(); ++i)
        pendingOrder[i] = i;
    // Sorted copies: `freed` keeps the order the pages are linked in.
    createdSorted.assign(created.begin(), created.end());
    std::sort(createdSorted.begin(), createdSorted.end());
    freedSorted.assign(freed.begin(), freed.end());
    std::sort(freedSorted.begin(), freedSorted.end());
    std::sort(pendingOrder.begin(), pendingOrder.end(), [&](uint32_t a, uint32_t b) {
        const int ga = pendingGroup(pending[a]), gb = pendingGroup(pending[b]);
        return ga != gb ? ga < gb : pending[a].off < pending[b].off;
    });
}

void PageStore::flushPending() {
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

void PageStore::readMissing(uint32_t off, uint8_t* buf) {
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
        if (!raw.find(off + static_cast<uint32_t>(at)))
            raw.put(off + static_cast<uint32_t>(at), aheadBuffer.data() + at);
    std::memcpy(buf, aheadBuffer.data(), kPage);
}

void PageStore::noteBefore(PendingWrite& w) {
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

[[noreturn]] void PageStore::damaged(uint32_t off, const std::string& what) const {
    std::ostringstream s;
    s << "corrupt index " << path << ": page 0x" << std::hex << std::uppercase << off << ": " << what
      << " (the index needs the re-index)";
    throw CdxError(s.str());
}

void PageStore::noteWrite(uint64_t off, const uint8_t* buf, size_t len) {
    if (pages || (raw.empty() && len > kMaxPendingWrite)) return;
    for (uint64_t p = off / kPage * kPage; p < off + len; p += kPage) {
        if (p >= 0xFFFFFFFFULL) break;
        if (p >= off && p + kPage <= off + len && len <= kMaxPendingWrite)
            raw.put(static_cast<uint32_t>(p), buf + (p - off));
        else
            raw.erase(static_cast<uint32_t>(p));
    }
}

void PageStore::writePage(size_t kl, uint8_t fill, const NodePtr& n) {
    if (!writePageIfFits(kl, fill, n)) fail("index page overflow while encoding");
}

bool PageStore::writePageIfFits(size_t kl, uint8_t fill, const NodePtr& n) {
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

void PageStore::readFileHead() {
    uint8_t b[8];
    if (overlapsPending(4, 8)) flushPending();
    if (!readCounters(b)) readRaw(4, b, 8); // reports the failure
    freeHead = cdx::le32(b);
    counter = cdx::be32(b + 4);
}

void PageStore::readFileFacts() {
    fileSize = static_cast<uint64_t>(std::max<int64_t>(file.size(), 0));
    onDisk = fileSize;
    if (fileSize < 1024) fail("corrupt index " + path + ": file shorter than its header");
    readFileHead();
}

void PageStore::readHeaderPages(uint32_t off, uint8_t* h) {
    if (off % kPage != 0 || static_cast<uint64_t>(off) + 1024 > fileSize) {
        std::ostringstream s;
        s << "corrupt index " << path << ": bad tag header pointer 0x" << std::hex << std::uppercase << off;
        fail(s.str());
    }
    readRaw(off, h, 1024);
}

bool PageStore::countersUnchanged() {
    uint8_t b[8];
    if (!readCounters(b)) return false;
    return cdx::le32(b) == freeHead && cdx::be32(b + 4) == counter;
}

uint32_t PageStore::allocPage() {
    if (freeHead != 0 && freeHead != kNone &&
        std::find(freed.begin(), freed.end(), freeHead) == freed.end()) {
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
            restHead = freeHead;
            takenBefore.emplace_back(off, digestOf(b, kPage));
            created.push_back(off);
        }
        return off;
    }
    return allocAtEnd(1);
}

uint32_t PageStore::allocAtEnd(size_t pages) {
    uint64_t off = (fileSize + kPage - 1) / kPage * kPage;
    if (off + pages * kPage > 0xFFFFFE00ULL) fail("index " + path + " is full");
    std::vector<uint8_t> zero(pages * kPage, 0);
    writeRaw(off, zero.data(), zero.size());
    reshapes = true;
    return static_cast<uint32_t>(off);
}

void PageStore::freePage(uint32_t off) {
    // A page this change gives back may still be led to by the pages beside
    // it on disk until the change is in place; taken again by the same change
    // it would have to be written both before them (new) and after them
    // (given back). So it joins the free list only as the change goes out.
    reshapes = true;
    changed = true;
    if (std::find(freed.begin(), freed.end(), off) == freed.end()) freed.push_back(off);
    cache.erase(off);
    ++epoch;
    if (lockDepth <= 0) linkFreed();
}

void PageStore::linkFreed() {
    for (; freedLinked < freed.size(); ++freedLinked) {
        const uint32_t off = freed[freedLinked];
        uint8_t page[kPage] = {};
        cdx::putLe32(page, freeHead);
        writeRaw(off, page, kPage);
        freeHead = off;
    }
}

NodePtr PageStore::newPage(size_t kl, uint8_t fill, bool leaf) {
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
    n->attr = leaf ? kNodeLeaf : 0;
    return n;
}

NodePtr PageStore::copyOf(const NodePtr& n) {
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

void PageStore::relink(uint32_t off, size_t at, uint32_t was, uint32_t to, bool leaf) {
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
    if (attr > kNodeAllBits || ((attr & kNodeLeaf) != 0) != leaf)
        fail("corrupt index " + path + ": a sibling pointer leads to another kind of page");
    // A neighbour that does not point back is not this page's neighbour:
    // the sibling chain is broken, and a change must not build on it.
    if (!foreign && cdx::le32(page + at) != was) damaged(off, "sibling pointers do not match the level");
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

void PageStore::readMarker(bool atOpen) {
    reindexText.clear();
    if (foreign) return;
    if (!atOpen) {
        // Named by this opening where no marker could be written, or a
        // marker stands under its own name or one the opening found.
        bool named = namedUnwritten;
        for (const std::string& mark : marksSeen)
            named = named || File::kindOf(mark) != File::Kind::None;
        if (named || File::kindOf(besidePathOf(path, kMarkPrefix)) != File::Kind::None)
            reindexText = refusalFor(path);
        return;
    }
    namedUnwritten = false;
    marksSeen = marksBeside(path);
    const std::vector<std::string>& marks = marksSeen;
    if (marks.empty()) return;
    reindexText = refusalFor(path);
    const IndexIdentity now = identityOf(file);
    for (const std::string& mark : marks) {
        IndexIdentity named;
        switch (readMark(mark, named)) {
        case MarkReads::Names:
            if (named == now) return;
            break;
        case MarkReads::NotAFile:
            return; // not ours to judge: the re-index says what to remove
        case MarkReads::Unreadable:
            break;
        }
    }
    // Each marker names another index, or none that can be told: the one in
    // place is checked against the rows (without them, it stays named).
    if (!rows) return;
    const std::vector<std::string> problems = checkWhole();
    if (!problems.empty()) {
        nameForReindex("checked again after the index changed: " + problems.front(), now);
        return;
    }
    for (const std::string& mark : marks)
        File::removeAny(mark);
    marksSeen.clear();
    reindexText.clear();
}

std::vector<std::string> PageStore::checkWhole() {
    std::vector<std::string> problems;
    try {
        dropCache();
        learnKeyTypes();
        problems = treeProblems(nullptr);
        if (problems.empty()) {
            RowsToCheck what;
            what.allRows = what.allTrees = true;
            what.keyAgain = false;
            RowsChecked checked = checkRows(what);
            problems = std::move(checked.problems);
            if (!checked.unsettled.empty()) problems.push_back(checked.unsettled);
        }
    } catch (const CdxError& e) {
        problems.push_back(e.what());
    }
    dropCache();
    return problems;
}

void PageStore::nameForReindex(const std::string& reason, const IndexIdentity& identity) {
    namedUnwritten = !writeMark(path, reason, identity);
    reindexText = refusalFor(path);
}

void PageStore::lock(bool write) {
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
        // An index named for the re-index takes no change until it has run
        // (or another opening has found the index rebuilt since, and sound).
        if (write && !reindexText.empty()) readMarker(false);
        if (write && !reindexText.empty()) throw CdxReindexRequired(reindexText);
    } catch (...) {
        if (shared) file.unlock(kLockOffset, 1);
        throw;
    }
    beginChange(write);
}

void PageStore::beginChange(bool write) {
    lockDepth = 1;
    writeLocked = write;
    changed = false;
    wroteThrough = false;
    reshapes = false;
    created.clear();
    freed.clear();
    freedLinked = 0;
    takenBefore.clear();
    touchedTrees.clear();
    changeRows.clear();
    journalWritten = false;
    headMoved = false;
    freeHeadAtLock = freeHead;
    restHead = freeHead;
    fileSizeAtLock = fileSize;
}

void PageStore::revalidate(bool write) {
    uint32_t f = freeHead, c = counter;
    readFileHead();
    if (f != freeHead || c != counter || directoryStale) {
        completeJournal(write);
        dropCache();
        directoryStale = true; // until the directory has been read whole
        reloadAll();
        directoryStale = false;
        readMarker(false);
    }
}

void PageStore::forgetChange() {
    pending.clear();
    dropCache();
    freeHead = freeHeadAtLock;
    journalWritten = false;
    directoryStale = true;
}

void PageStore::writeHead(uint32_t free, uint32_t count) {
    uint8_t b[8];
    cdx::putLe32(b, free);
    cdx::putBe32(b + 4, count);
    if (!file.writeHeadAt(4, b, 8)) fail("cannot write index " + path + ": " + file.error());
}

void PageStore::commit() {
    changeEnd = ChangeEnd::Absent;
    linkFreed();
    flushGrowth();
    if (needsJournal()) {
        if (!journalWritten) writeJournal();
        changeEnd = ChangeEnd::Pending;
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
        journalWritten = false;
        File::removeFile(journalPath());
        changeEnd = ChangeEnd::Written;
        return;
    }
    changeEnd = ChangeEnd::Unknown;
    flushPending();
    if (shared) ++counter;
    writeHead(freeHead, counter);
    changeEnd = ChangeEnd::Written;
    if (flushOnUnlock && !file.sync()) fail("cannot write index " + path + ": " + file.error());
}

std::string PageStore::finishChange() {
    std::string err;
    if (changed) {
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
    } else {
        changeEnd = ChangeEnd::Written;
    }
    return err;
}

void PageStore::unlock() {
    if (lockDepth <= 0) return;
    if (--lockDepth > 0) return;
    const bool wasWrite = writeLocked;
    writeLocked = false;
    const std::string err = wasWrite ? finishChange() : std::string();
    if (shared) file.unlock(kLockOffset, 1);
    if (!err.empty()) fail(err);
}

void PageStore::beginSettleChange() {
    beginChange(true);
    replacingJournal = true;
    holdAll = true;
}

void PageStore::endSettleChange(bool keep) {
    // Dropped, it had written nothing: its pages are held until it goes out.
    if (!keep) {
        discardPending();
        changed = false;
    }
    lockDepth = 0;
    writeLocked = false;
    const std::string err = keep ? finishChange() : std::string();
    replacingJournal = false;
    holdAll = false;
    if (!err.empty()) fail(err);
}

} // namespace tp::table::cdx
