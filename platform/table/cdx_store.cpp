// The page store's code: reads and writes of pages through the caches and
// the mapping, the held writes and the order they go out in, page allocation,
// the index locks and the change's commit; opening, creating and closing.
#include "platform/table/cdx_store.h"

#include <sys/file.h>

#include <cerrno>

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
    path_ = indexPath;
    shared_ = sharedOpen;
    readOnly_ = readOnlyOpen;
    // A store built from nothing keeps no journal: a killed build leaves a work file to drop.
    journalOff_ = fresh;
    if (fresh ? !file_.create(path_, false)
              : !file_.open(path_, readOnly_ ? OpenMode::ReadOnly : OpenMode::ReadWrite))
        failIo(std::string(fresh ? "cannot create index " : "cannot open index ") + path_ + ": " +
               file_.error());
    // The opening's share lock: another program's exclusive opening shuts us out, and ours it.
    if (::flock(file_.fd(), (shared_ ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        file_.close();
        failLock("index " + path_ + " is in use");
    }
    try {
        {
            // The index's byte lock, taken directly: there is nothing of an earlier read to
            // re-validate yet. Read to open, written to make the file empty.
            if (shared_ && !file_.lockWait(kLockOffset, 1, fresh))
                failLock("cannot lock index " + path_ + ": " + file_.error());
            struct Unlock {
                File& file;
                bool on;
                ~Unlock() {
                    if (on) file.unlock(kLockOffset, 1);
                }
            } unlockLater{file_, shared_};
            // An index that is there is read through its mapping from the
            // start (a journal settled at the opening checks whole trees);
            // a new one once it has its head.
            if (!fresh) mapAll();
            underLock();
        }
        if (fresh) mapAll();
    } catch (...) {
        file_.close();
        reset();
        throw;
    }
}

void PageStore::open(const std::string& indexPath, bool sharedOpen, bool readOnlyOpen) {
    begin(indexPath, sharedOpen, readOnlyOpen, false, [&] {
        completeJournal(false);
        removeLeftJournalWork();
        reloadAll(true);
        readMarker(true);
        takeUpLeftClaim();
        noteDue_ = !noteSettledAtOpen();
    });
    try {
        runDueCheck();
        if (noteDue_) {
            noteDue_ = false;
            try {
                settleNoteAtOpen();
            } catch (const CdxError&) {
                // Named, or left for the next write lock, which checks the rows again.
            }
        }
    } catch (...) {
        close();
        throw;
    }
}

void PageStore::create(const std::string& indexPath, bool sharedOpen) {
    begin(indexPath, sharedOpen, false, true, [&] {
        if (!file_.truncate(0)) failIo("cannot write index " + path_ + ": " + file_.error());
        formatEmpty();
        ++epoch_;
        if (flushOnUnlock_ && !file_.sync()) failIo("cannot write index " + path_ + ": " + file_.error());
    });
}

void PageStore::close() {
    // What a change still open holds never goes out: it is dropped whole.
    pending_.clear();
    file_.close();
    reset();
}

File PageStore::closeKeepingFile() {
    if (change_.step != Change::Step::None) failMisuse("index " + path_ + " closed inside a change");
    File kept = std::move(file_);
    close();
    return kept;
}

void PageStore::reset() {
    pending_.clear();
    head_ = nullptr;
    map_ = nullptr;
    onDisk_ = 0;
    fileSize_ = 0;
    freeHead_ = 0;
    counter_ = 0;
    cache_.clear();
    raw_.clear();
    locks_ = {};
    change_ = {};
    reindexText_.clear();
    marksSeen_.clear();
    namedUnwritten_ = false;
    due_.reset();
    headKnown_ = false;
    settledNote_.clear();
    carried_.clear();
    afterJournal_.clear();
    noteDue_ = false;
    changeEnd_ = ChangeEnd::Written;
    unflushed_.clear();
    unflushedError_ = 0;
    directoryStale_ = false;
    ++epoch_;
    forgetTrees();
}

void PageStore::noteTree(uint32_t header) {
    if (changeOpen() && std::find(change_.trees.begin(), change_.trees.end(), header) == change_.trees.end())
        change_.trees.push_back(header);
}

void PageStore::readRaw(uint64_t off, uint8_t* buf, size_t len) {
    // A page this change wrote is read back from what is held, so that
    // the change stays whole in memory until it goes out.
    for (const PendingWrite& w : pending_) {
        if (w.off <= off && off + len <= w.off + w.len) {
            std::memcpy(buf, w.bytes.data() + (off - w.off), len);
            return;
        }
    }
    const bool overlaid = overlapsPending(off, len);
    if (!overlaid && off + len <= image_.size) {
        std::memcpy(buf, image_.bytes + off, len);
        return;
    }
    if (!overlaid && fromFetched(off, buf, len)) return;
    if (map_ && off + len <= onDisk_ && touch(off, len)) {
        std::memcpy(buf, map_ + off, len);
    } else if (overlaid && off + len > onDisk_) {
        // Partly past what the file holds: the held writes cover the rest.
        std::memset(buf, 0, len);
        if (off < onDisk_ && file_.readSomeAt(off, buf, static_cast<size_t>(onDisk_ - off)) < 0)
            failIo("cannot read index " + path_ + ": " + file_.error());
    } else if (const long got = file_.readSomeAt(off, buf, len); got != static_cast<long>(len)) {
        std::ostringstream s;
        s << "cannot read index " << path_ << " at 0x" << std::hex << std::uppercase << off;
        // A read the system refused (a share that dropped it) is no damage:
        // the file may be sound, and a later read may find it so.
        if (got < 0) failIo(s.str() + ": " + file_.error());
        corrupt(s.str() + " (the file is truncated)");
    }
    if (!overlaid) return;
    for (const PendingWrite& w : pending_) {
        const uint64_t from = std::max(off, w.off), to = std::min(off + len, w.off + w.len);
        if (from < to) std::memcpy(buf + (from - off), w.bytes.data() + (from - w.off), to - from);
    }
}

void PageStore::writeRaw(uint64_t off, const uint8_t* buf, size_t len) {
    if (readOnly_) failMisuse("index " + path_ + " is open read-only");
    switch (change_.step) {
    case Change::Step::None:
        // Outside a change only a file built from nothing is written: nobody
        // reads it until it is whole.
        if (!journalOff_) failMisuse("index " + path_ + " written outside a change");
        writeOutOrFail(off, buf, len);
        break;
    case Change::Step::Open:
        holdWrite(off, buf, len);
        break;
    case Change::Step::Prepared:
    case Change::Step::GoingOut:
        // The journal names every page of the change, and the row is written: none may follow.
        failMisuse("index " + path_ + " changed after its change was prepared");
    }
    noteWrite(off, buf, len);
    fileSize_ = std::max<uint64_t>(fileSize_, off + len);
    change_.changed = true;
}

void PageStore::holdWrite(uint64_t off, const uint8_t* buf, size_t len) {
    if (len <= kMaxPendingWrite) {
        // Held until the change goes out: a page changed several times is written once.
        PendingWrite* same = nullptr;
        for (PendingWrite& w : pending_)
            if (w.off == off && w.len == len) same = &w;
        if (!same && !overlapsPending(off, len) && pending_.size() < kMaxPending) {
            same = &pending_.emplace_back();
            same->off = off;
            same->len = len;
            noteBefore(*same);
        }
        if (same) {
            std::memcpy(same->bytes.data(), buf, len);
            return;
        }
    }
    if (journalOff_) {
        // A file built from nothing: nobody reads it until it is whole.
        flushPending();
        writeOutOrFail(off, buf, len);
        return;
    }
    // New pages past the end of the file as the change found it (a bulk
    // build's tree) go out now: nothing on disk leads to them yet.
    if (off >= change_.fileSizeAtLock) {
        flushGrowth();
        writeOutOrFail(off, buf, len);
        return;
    }
    // A page in place that cannot be held would reach the file before the
    // change's journal: the change is refused, nothing of it written.
    failMisuse("a change of index " + path_ + " too large to hold whole");
}

bool PageStore::writeOut(uint64_t off, const uint8_t* buf, size_t len) {
    change_.wroteThrough = true;
    if (map_ && !flushOnUnlock_ && off + len <= onDisk_ && touch(off, len))
        return file_.writePagesAt(off, buf, len);
    if (!file_.writeAt(off, buf, len)) return false;
    onDisk_ = std::max<uint64_t>(onDisk_, off + len);
    return true;
}

void PageStore::flushGrowth() {
    const auto grows = [&](const PendingWrite& w) { return w.off >= change_.fileSizeAtLock; };
    if (std::none_of(pending_.begin(), pending_.end(), grows)) return;
    pendingOrder_.clear();
    for (uint32_t i = 0; i < pending_.size(); ++i)
        if (grows(pending_[i])) pendingOrder_.push_back(i);
    std::sort(pendingOrder_.begin(), pendingOrder_.end(),
              [&](uint32_t a, uint32_t b) { return pending_[a].off < pending_[b].off; });
    for (uint32_t i : pendingOrder_) {
        const PendingWrite& w = pending_[i];
        if (!file_.writeAt(w.off, w.bytes.data(), w.len))
            failIo("cannot write index " + path_ + ": " + file_.error());
        onDisk_ = std::max<uint64_t>(onDisk_, w.off + w.len);
    }
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), grows), pending_.end());
}

void PageStore::writeAhead() {
    if (change_.step != Change::Step::Open) return;
    // A change of leaves whose rows no note can name (too many, or the note's
    // room holds another program's bytes) goes through the journal: written
    // bare, a kill between its row and its leaves would leave them unnamed.
    if (!change_.reshapes && !pending_.empty() && rows_ && !foreign_ && !journalOff_ && !noteNamesChange())
        change_.reshapes = true;
    linkFreed();
    flushGrowth();
    if (needsJournal())
        writeJournal();
    else if (change_.changed && !foreign_ && !journalOff_)
        writeHeadFirst();
    change_.step = Change::Step::Prepared;
}

void PageStore::noteRow(uint32_t recno, std::string_view bytes) {
    if (!changeOpen()) return;
    for (auto& [r, b] : change_.rows)
        if (r == recno) {
            b.assign(bytes);
            return;
        }
    change_.rows.emplace_back(recno, std::string(bytes));
}

bool PageStore::discardPending() {
    if (change_.step == Change::Step::None) return true;
    if (change_.journalWritten) {
        // Nothing of the change is in place: its journal goes.
        File::removeFile(journalPath());
    }
    pending_.clear();
    dropCache();
    freeHead_ = change_.freeHeadAtLock;
    fileSize_ = change_.fileSizeAtLock;
    const bool absent = !change_.wroteThrough;
    Change empty;
    empty.step = Change::Step::Open;
    empty.freeHeadAtLock = empty.restHead = change_.freeHeadAtLock;
    empty.fileSizeAtLock = change_.fileSizeAtLock;
    empty.wroteThrough = change_.wroteThrough;
    // Its rows stay named: the head written again names them, and a row
    // written in part is checked by the next writer.
    empty.noteRows = std::move(change_.noteRows);
    // The head names the free list without the pages the change took: it is
    // written back as the lock found it when the lock ends.
    empty.changed = !absent || change_.headMoved;
    change_ = std::move(empty);
    return absent;
}

bool PageStore::touch(uint64_t off, size_t len) {
    const uint64_t first = off >> kStretchShift, last = (off + len - 1) >> kStretchShift;
    const auto isTouched = [&](uint64_t s) {
        const size_t word = static_cast<size_t>(s >> 6);
        return word < touched_.size() && (touched_[word] & (uint64_t{1} << (s & 63))) != 0;
    };
    size_t fresh = 0;
    for (uint64_t s = first; s <= last; ++s)
        if (!isTouched(s)) ++fresh;
    if (fresh == 0) return true;
    if (touchedCount_ + fresh > stretchLimit_) return false;
    for (uint64_t s = first; s <= last; ++s) {
        const size_t word = static_cast<size_t>(s >> 6);
        if (word >= touched_.size()) touched_.resize(word + 1 + word / 4);
        touched_[word] |= uint64_t{1} << (s & 63);
    }
    touchedCount_ += fresh;
    return true;
}

bool PageStore::overlapsPending(uint64_t off, size_t len) const {
    for (const PendingWrite& w : pending_)
        if (w.off < off + len && off < w.off + w.len) return true;
    return false;
}

int PageStore::pendingGroup(const PendingWrite& w) const {
    if (std::binary_search(freedSorted_.begin(), freedSorted_.end(), w.off)) return 2;
    if (w.off >= change_.fileSizeAtLock ||
        std::binary_search(createdSorted_.begin(), createdSorted_.end(), w.off))
        return 0;
    return 1;
}

void PageStore::orderPending() {
    pendingOrder_.resize(pending_.size());
    for (uint32_t i = 0; i < pendingOrder_.size(); ++i)
        pendingOrder_[i] = i;
    // Sorted copies: `freed` keeps the order the pages are linked in.
    createdSorted_.assign(change_.created.begin(), change_.created.end());
    std::sort(createdSorted_.begin(), createdSorted_.end());
    freedSorted_.assign(change_.freed.begin(), change_.freed.end());
    std::sort(freedSorted_.begin(), freedSorted_.end());
    std::sort(pendingOrder_.begin(), pendingOrder_.end(), [&](uint32_t a, uint32_t b) {
        const int ga = pendingGroup(pending_[a]), gb = pendingGroup(pending_[b]);
        return ga != gb ? ga < gb : pending_[a].off < pending_[b].off;
    });
}

void PageStore::flushPending(bool keep) {
    if (pending_.empty()) return;
    orderPending();
    runBuffer_.clear();
    uint64_t runStart = 0;
    bool ok = true;
    auto writeRun = [&] {
        if (ok && !runBuffer_.empty()) ok = writeOut(runStart, runBuffer_.data(), runBuffer_.size());
        runBuffer_.clear();
    };
    int runGroup = -1;
    for (uint32_t i : pendingOrder_) {
        const PendingWrite& w = pending_[i];
        const int g = pendingGroup(w);
        if (!runBuffer_.empty() && (runStart + runBuffer_.size() != w.off || g != runGroup)) writeRun();
        runGroup = g;
        if (runBuffer_.empty()) runStart = w.off;
        runBuffer_.insert(runBuffer_.end(), w.bytes.begin(), w.bytes.begin() + static_cast<long>(w.len));
    }
    writeRun();
    if (!keep) pending_.clear();
    if (!ok) failIo("cannot write index " + path_ + ": " + file_.error());
}

void PageStore::readMissing(uint32_t off, uint8_t* buf) {
    if (uint64_t{off} + kPage <= image_.size) {
        readRaw(off, buf, kPage);
        return;
    }
    const bool next = off == lastMiss_ + kPage;
    lastMiss_ = off;
    const uint64_t end = std::min<uint64_t>(uint64_t{off} + kReadAhead * kPage, fileSize_);
    if (!next || map_ || end < uint64_t{off} + 2 * kPage || overlapsPending(off, end - off)) {
        readRaw(off, buf, kPage);
        return;
    }
    aheadBuffer_.resize(end - off);
    const long got = file_.readSomeAt(off, aheadBuffer_.data(), aheadBuffer_.size());
    if (got < static_cast<long>(kPage)) {
        readRaw(off, buf, kPage); // reports the failure
        return;
    }
    for (size_t at = kPage; at + kPage <= static_cast<size_t>(got); at += kPage)
        if (!raw_.find(off + static_cast<uint32_t>(at)))
            raw_.put(off + static_cast<uint32_t>(at), aheadBuffer_.data() + at);
    std::memcpy(buf, aheadBuffer_.data(), kPage);
}

void PageStore::noteBefore(PendingWrite& w) {
    w.beforeKnown = false;
    if (w.off >= change_.fileSizeAtLock) return; // growth: written before the journal, not in it
    if (map_ && w.off + w.len <= onDisk_ && touch(w.off, w.len)) {
        w.before = digestOf(map_ + w.off, w.len);
        w.beforeKnown = true;
        return;
    }
    if (w.len != kPage) return;
    for (const auto& [off, d] : change_.takenBefore)
        if (off == w.off) {
            w.before = d;
            w.beforeKnown = true;
            return;
        }
    if (const uint8_t* r = raw_.find(static_cast<uint32_t>(w.off))) {
        w.before = digestOf(r, kPage);
        w.beforeKnown = true;
    } else if (const NodePtr* c = cache_.find(static_cast<uint32_t>(w.off)); c && (*c)->onDiskKnown) {
        w.before = {(*c)->onDiskLo, (*c)->onDiskHi};
        w.beforeKnown = true;
    }
}

[[noreturn]] void PageStore::damaged(uint32_t off, const std::string& what) const {
    std::ostringstream s;
    s << "corrupt index " << path_ << ": page 0x" << std::hex << std::uppercase << off << ": " << what
      << " (the index needs the re-index)";
    throw CdxError(s.str());
}

void PageStore::noteWrite(uint64_t off, const uint8_t* buf, size_t len) {
    if (map_ || (raw_.empty() && len > kMaxPendingWrite)) return;
    for (uint64_t p = off / kPage * kPage; p < off + len; p += kPage) {
        if (p >= 0xFFFFFFFFULL) break;
        if (p >= off && p + kPage <= off + len && len <= kMaxPendingWrite)
            raw_.put(static_cast<uint32_t>(p), buf + (p - off));
        else
            raw_.erase(static_cast<uint32_t>(p));
    }
}

void PageStore::writePage(size_t kl, uint8_t fill, const NodePtr& n) {
    if (!writePageIfFits(kl, fill, n)) corrupt("index page overflow while encoding");
}

bool PageStore::writePageIfFits(size_t kl, uint8_t fill, const NodePtr& n) {
    uint8_t bytes[kPage];
    if (n->leaf()) {
        if (!cdx::encodeLeafIfFits(*n, kl, fill, bytes)) return false;
    } else {
        if (n->size() > cdx::interiorCapacity(kl)) return false;
        cdx::encodeInterior(*n, kl, bytes);
        change_.reshapes = true;
    }
    writeRaw(n->off, bytes, kPage);
    n->onDiskKnown = false;
    remember(n);
    ++epoch_;
    return true;
}

void PageStore::readFileHead() {
    // The free list and counter with the rest of the head up to the note's
    // end, in the one read (or through the mapping).
    uint8_t b[8];
    headKnown_ = false;
    if (!overlapsPending(4, 8)) {
        if (head_) {
            for (size_t i = 0; i < kHeadSpan; ++i)
                headSpan_[i] = head_[kHeadAt + i];
            headKnown_ = true;
        } else {
            headKnown_ = fromFetched(kHeadAt, headSpan_.data(), kHeadSpan) ||
                         file_.readAt(kHeadAt, headSpan_.data(), kHeadSpan);
        }
    }
    if (headKnown_)
        std::memcpy(b, headSpan_.data(), 8);
    else
        readRaw(4, b, 8); // reports a failure
    freeHead_ = cdx::le32(b);
    counter_ = cdx::be32(b + 4);
}

void PageStore::readFileSize() {
    fileSize_ = static_cast<uint64_t>(std::max<int64_t>(file_.size(), 0));
    onDisk_ = fileSize_;
    if (fileSize_ < 1024) corrupt("corrupt index " + path_ + ": file shorter than its header");
}

void PageStore::readFileFacts() {
    readFileSize();
    readFileHead();
}

void PageStore::reloadAll(bool keepPages) {
    struct Forget {
        PageStore& store;
        ~Forget() {
            store.fetched_.clear();
            store.readingAhead_ = false;
        }
    } forget{*this};
    fetched_.clear();
    readFileSize();
    // The head, the directory and (in a small file) the tag headers in one read.
    readingAhead_ = !map_ && image_.size == 0 && pending_.empty();
    if (readingAhead_) fetch(0, static_cast<size_t>(std::min<uint64_t>(fileSize_, kFirstRead)));
    readFileHead();
    reload();
    if (keepPages) keepFetchedPages();
}

void PageStore::fetch(uint64_t off, size_t len) {
    Fetched f{off, std::vector<uint8_t>(len)};
    const long got = file_.readSomeAt(off, f.bytes.data(), len);
    if (got <= 0) return; // each read on its own then, which reports the failure
    f.bytes.resize(static_cast<size_t>(got));
    fetched_.push_back(std::move(f));
}

bool PageStore::fromFetched(uint64_t off, uint8_t* buf, size_t len) const {
    for (const Fetched& f : fetched_)
        if (f.off <= off && off + len <= f.off + f.bytes.size()) {
            std::memcpy(buf, f.bytes.data() + (off - f.off), len);
            return true;
        }
    return false;
}

void PageStore::keepFetchedPages() {
    if (map_ || !pending_.empty()) return;
    for (const Fetched& f : fetched_)
        for (uint64_t p = (f.off + kPage - 1) / kPage * kPage; p + kPage <= f.off + f.bytes.size();
             p += kPage)
            // The file's head page changes outside the trees' writes: never a page of the cache.
            if (p >= 1024 && p < 0xFFFFFFFFULL && !raw_.find(static_cast<uint32_t>(p)))
                raw_.put(static_cast<uint32_t>(p), f.bytes.data() + (p - f.off));
}

void PageStore::readAheadHeaders(std::vector<uint32_t> offsets) {
    if (!readingAhead_) return;
    std::sort(offsets.begin(), offsets.end());
    uint64_t from = 0, to = 0; // the stretch to read, [from, to)
    auto readStretch = [&] {
        if (to > from) fetch(from, static_cast<size_t>(to - from));
    };
    uint8_t header[1024];
    for (uint32_t off : offsets) {
        const uint64_t end = uint64_t{off} + 1024;
        // A bad pointer is left to readHeaderPages, which names it; one read already is not read again.
        if (off % kPage != 0 || end > fileSize_ || fromFetched(off, header, sizeof header)) continue;
        if (to > from && off <= to + kHeaderGap && end - from <= kHeaderSpan) {
            to = std::max(to, end);
            continue;
        }
        readStretch();
        from = off;
        to = end;
    }
    readStretch();
}

void PageStore::readHeaderPages(uint32_t off, uint8_t* h) {
    if (off % kPage != 0 || static_cast<uint64_t>(off) + 1024 > fileSize_) {
        std::ostringstream s;
        s << "corrupt index " << path_ << ": bad tag header pointer 0x" << std::hex << std::uppercase << off;
        corrupt(s.str());
    }
    readRaw(off, h, 1024);
}

bool PageStore::countersUnchanged() {
    uint8_t b[8];
    if (!readCounters(b)) return false;
    return cdx::le32(b) == freeHead_ && cdx::be32(b + 4) == counter_;
}

uint32_t PageStore::allocPage() {
    if (freeHead_ != 0 && freeHead_ != kNone &&
        std::find(change_.freed.begin(), change_.freed.end(), freeHead_) == change_.freed.end()) {
        uint32_t off = freeHead_;
        checkNodeOffset(off);
        uint8_t b[kPage];
        if (const uint8_t* r = raw_.find(off))
            std::memcpy(b, r, kPage); // most often a page this process freed
        else
            readRaw(off, b, kPage);
        uint32_t nxt = cdx::le32(b);
        if (nxt != 0 && nxt != kNone) checkNodeOffset(nxt);
        if (nxt == off) corrupt("corrupt index " + path_ + ": loop in the free list");
        freeHead_ = nxt == kNone ? 0 : nxt;
        change_.changed = true;
        change_.reshapes = true;
        cache_.erase(off);
        raw_.erase(off);
        if (changeOpen()) {
            change_.restHead = freeHead_;
            change_.takenBefore.emplace_back(off, digestOf(b, kPage));
            change_.created.push_back(off);
        }
        return off;
    }
    return allocAtEnd(1);
}

uint32_t PageStore::allocAtEnd(size_t count) {
    uint64_t off = (fileSize_ + kPage - 1) / kPage * kPage;
    if (off + count * kPage > 0xFFFFFE00ULL) failIo("index " + path_ + " is full", EFBIG);
    std::vector<uint8_t> zero(count * kPage, 0);
    writeRaw(off, zero.data(), zero.size());
    change_.reshapes = true;
    return static_cast<uint32_t>(off);
}

void PageStore::freePage(uint32_t off) {
    // A page this change gives back may still be led to by the pages beside
    // it on disk until the change is in place; taken again by the same change
    // it would have to be written both before them (new) and after them
    // (given back). So it joins the free list only as the change goes out.
    change_.reshapes = true;
    change_.changed = true;
    if (std::find(change_.freed.begin(), change_.freed.end(), off) == change_.freed.end())
        change_.freed.push_back(off);
    cache_.erase(off);
    ++epoch_;
    if (!changeOpen()) linkFreed();
}

void PageStore::freeOnceUnlinked(uint32_t off) {
    if (!changeOpen()) failMisuse("index " + path_ + ": a page given back outside a change");
    change_.unlinked.push_back(off);
    change_.changed = true;
    cache_.erase(off);
    ++epoch_;
}

void PageStore::linkFreed() {
    for (; change_.freedLinked < change_.freed.size(); ++change_.freedLinked) {
        const uint32_t off = change_.freed[change_.freedLinked];
        uint8_t bytes[kPage] = {};
        cdx::putLe32(bytes, freeHead_);
        writeRaw(off, bytes, kPage);
        freeHead_ = off;
    }
}

void PageStore::linkUnlinked() {
    if (change_.unlinked.empty()) return;
    for (const uint32_t off : change_.unlinked) {
        uint8_t bytes[kPage] = {};
        cdx::putLe32(bytes, freeHead_);
        writeOutOrFail(off, bytes, kPage);
        noteWrite(off, bytes, kPage);
        freeHead_ = off;
    }
    // Until this head is written the pages are reached by nothing at all: a
    // process killed before it leaves them unused, the index sound.
    writeHead(freeHead_, shared_ ? counter_ + 1 : counter_);
    if (shared_) ++counter_;
    change_.unlinked.clear();
    if (flushOnUnlock_ && !file_.sync()) failIo("cannot write index " + path_ + ": " + file_.error());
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
    uint8_t bytes[kPage];
    if (const uint8_t* r = raw_.find(off)) {
        std::memcpy(bytes, r, kPage);
    } else {
        readRaw(off, bytes, kPage);
        // Kept as read: a journal names what the page held (noteBefore).
        if (!map_ && !overlapsPending(off, kPage)) raw_.put(off, bytes);
    }
    const uint16_t attr = cdx::le16(bytes);
    if (attr > kNodeAllBits || ((attr & kNodeLeaf) != 0) != leaf)
        corrupt("corrupt index " + path_ + ": a sibling pointer leads to another kind of page");
    // A neighbour that does not point back is not this page's neighbour:
    // the sibling chain is broken, and a change must not build on it.
    if (!foreign_ && cdx::le32(bytes + at) != was) damaged(off, "sibling pointers do not match the level");
    cdx::putLe32(bytes + at, to);
    change_.reshapes = true;
    NodePtr s;
    if (NodePtr* c = cache_.find(off)) {
        s = writable(*c);
        (at == 4 ? s->left : s->right) = to;
        s->onDiskKnown = false;
    }
    writeRaw(off, bytes, kPage);
    if (s) remember(s);
    ++epoch_;
}

// ---------------------------------------------------------------------------
// Locks and the change.

void PageStore::takeByteLock(bool write) {
    if (shared_ && !file_.lockWait(kLockOffset, 1, write))
        failLock("cannot lock index " + path_ + ": " + file_.error());
}

void PageStore::releaseByteLock() {
    if (shared_) file_.unlock(kLockOffset, 1);
}

void PageStore::lock(bool write) {
    requireOpen();
    if (locks_.depth > 0) {
        if (write && !locks_.write) failMisuse("index write lock requested inside a read lock");
        ++locks_.depth;
        return;
    }
    if (write && readOnly_) failMisuse("index " + path_ + " is open read-only");
    for (;;) {
        takeByteLock(write);
        try {
            if (shared_ || directoryStale_) revalidate(write);
            // An index named for the re-index takes no change until it has run
            // (or another opening has found the index rebuilt since, and sound).
            if (write && !reindexText_.empty()) readMarker(false);
            if (write && !reindexText_.empty()) throw CdxReindexRequired(reindexText_);
        } catch (...) {
            releaseByteLock();
            throw;
        }
        // A check of every row that a journal found here left waits for no
        // lock: other workstations go on writing meanwhile.
        if (!due_ || checking_) break;
        releaseByteLock();
        runDueCheck();
    }
    if (write) {
        try {
            settleNote();
            if (!reindexText_.empty()) throw CdxReindexRequired(reindexText_);
        } catch (...) {
            locks_ = {};
            releaseByteLock();
            throw;
        }
    }
    locks_ = {1, write};
    if (write) startChange();
}

void PageStore::startChange() {
    change_ = {};
    change_.step = Change::Step::Open;
    change_.freeHeadAtLock = change_.restHead = freeHead_;
    change_.fileSizeAtLock = fileSize_;
    pending_.clear();
}

void PageStore::revalidate(bool write) {
    uint32_t f = freeHead_, c = counter_;
    readFileHead();
    if (f != freeHead_ || c != counter_ || directoryStale_) {
        completeJournal(write);
        dropCache();
        directoryStale_ = true; // until the directory has been read whole
        reloadAll();
        directoryStale_ = false;
        readMarker(false);
    }
}

void PageStore::forgetChange() {
    pending_.clear();
    dropCache();
    freeHead_ = change_.freeHeadAtLock;
    change_.journalWritten = false;
    directoryStale_ = true;
}

void PageStore::writeHead(uint32_t free, uint32_t count) {
    uint8_t b[8];
    cdx::putLe32(b, free);
    cdx::putBe32(b + 4, count);
    if (!file_.writeHeadAt(4, b, 8)) failIo("cannot write index " + path_ + ": " + file_.error());
}

bool PageStore::flushConfirmed() {
    if (file_.sync()) return true;
    // A flush the file server refused may have let it drop what it held to
    // write: the change's pages and the head's free list and counter go again
    // (the same bytes, under the same write lock), and are flushed once more.
    try {
        flushPending(true);
        writeHead(freeHead_, counter_);
        if (file_.sync()) return true;
    } catch (const CdxError&) {
    }
    unflushed_ = "cannot flush index " + path_ + " to disk: " + file_.error();
    unflushedError_ = file_.errorNumber();
    return false;
}

void PageStore::commit() {
    changeEnd_ = ChangeEnd::Absent;
    unflushed_.clear();
    unflushedError_ = 0;
    writeAhead();
    change_.step = Change::Step::GoingOut;
    if (change_.journalWritten) {
        changeEnd_ = ChangeEnd::Pending;
        try {
            // The head already says this when the change took no page
            // from the free list (and no page it wrote covers the head).
            const bool headFinal = freeHead_ == change_.restHead && !overlapsPending(4, 8);
            flushPending(true);
            if (!headFinal) writeHead(freeHead_, counter_);
            if (flushOnUnlock_ && !flushConfirmed()) failIo(unflushed_, unflushedError_);
            pending_.clear();
        } catch (const CdxError&) {
            // The journal stays: the next lock completes the change.
            forgetChange();
            throw;
        }
        change_.journalWritten = false;
        File::removeFile(journalPath());
        changeEnd_ = ChangeEnd::Written;
        return;
    }
    changeEnd_ = ChangeEnd::Unknown;
    flushPending(true);
    if (!change_.headFirst) {
        if (shared_) ++counter_;
        writeHead(freeHead_, counter_);
    }
    // Every page and the head are in the file: the change is whole whatever
    // its flush answers. A flush refused (again after the pages went out once
    // more) leaves it so, told as a change the disk did not confirm; it names
    // nothing and undoes nothing.
    changeEnd_ = ChangeEnd::Written;
    if (flushOnUnlock_ && !flushConfirmed()) changeEnd_ = ChangeEnd::Unflushed;
    pending_.clear();
}

std::exception_ptr PageStore::finishChange() {
    std::exception_ptr err;
    if (change_.changed) {
        try {
            commit();
            linkUnlinked();
        } catch (const CdxError&) {
            err = std::current_exception();
            // The rows its note names are checked at the next write lock.
            settledNote_.clear();
            if (changeEnd_ != ChangeEnd::Pending) {
                // Nothing of the change is waiting in a journal: what reached
                // the file is at worst one row's keys; other processes are
                // told to read the file afresh, with the free list as it was.
                forgetChange();
                try {
                    writeHead(change_.freeHeadAtLock, counter_ + 1);
                    counter_ += 1;
                } catch (const CdxError&) {
                }
            }
        }
    } else {
        changeEnd_ = ChangeEnd::Written;
    }
    change_ = {};
    pending_.clear();
    return err;
}

void PageStore::unlock() {
    if (locks_.depth <= 0) return;
    if (--locks_.depth > 0) return;
    const bool wasWrite = locks_.write;
    locks_ = {};
    // The change is still open while it goes out: its own writes (the pages
    // given back, linked into the free list) are held and journalled like the rest.
    const std::exception_ptr err = wasWrite ? finishChange() : nullptr;
    releaseByteLock();
    // Thrown again as what it was: a write the system refused, a lock, a damage found on the way.
    if (err) std::rethrow_exception(err);
}

} // namespace tp::table::cdx
