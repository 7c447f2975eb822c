// The index file as its users see it: open, create, close, settings, locks,
// key upkeep one entry at a time, and cursors. The page store (cdx_store.h)
// and the trees (cdx_tree.h, cdx_tree.cpp) do the work; the bulk build, the
// checks and the dump have files of their own.
#include "platform/table/cdx_tree.h"

namespace tp::table {

Cdx::Cdx() : d_(std::make_unique<Impl>()) {}
Cdx::~Cdx() = default;

void Cdx::open(const std::string& path, bool shared, bool readOnly) {
    close();
    d_->open(path, shared, readOnly);
}

std::string Cdx::journalPathOf(const std::string& indexPath) {
    return cdx::besidePathOf(indexPath, kJournalPrefix);
}

void Cdx::removeFiles(const std::string& indexPath) {
    File::removeFile(indexPath);
    File::removeFile(journalPathOf(indexPath));
}

std::string Cdx::reindexMarkerPathOf(const std::string& indexPath) {
    return cdx::besidePathOf(indexPath, kReindexPrefix);
}

std::string Cdx::reindexTextFor(const std::string& indexPath) {
    return cdx::refusalFor(indexPath);
}

void Cdx::nameForReindex(const std::string& indexPath, const std::string& reason) {
    // The driver names so only an index a pack took away (table_pack.cpp): a table found without
    // its index is named for the re-index at the start whether or not the mark landed.
    (void)cdx::writeMark(indexPath, reason, cdx::identityAt(indexPath));
}

std::string Cdx::indexReplaced(const std::string& indexPath) {
    return cdx::removeMarksAndJournals(indexPath);
}

const std::string& Cdx::reindexNeeded() const {
    return d_->reindexNeeded();
}

void Cdx::markForReindex(const std::string& reason) {
    d_->markForReindex(reason);
}

Cdx::ChangeEnd Cdx::lastChangeEnd() const {
    return d_->lastChangeEnd();
}

const std::string& Cdx::lastFlushRefusal() const {
    return d_->lastFlushRefusal();
}

int Cdx::lastFlushError() const {
    return d_->lastFlushError();
}

void Cdx::actAsOtherProgram(bool on) {
    cdx::PageStore::setForeign(on);
}

void Cdx::setRowCheckHook(std::function<void()> hook) {
    cdx::PageStore::setRowCheckHook(std::move(hook));
}

void Cdx::setRowLookHook(std::function<void()> hook) {
    cdx::PageStore::setRowLookHook(std::move(hook));
}

void Cdx::setRowMomentHook(std::function<void(RowMoment, uint32_t)> hook) {
    cdx::PageStore::setRowMomentHook(std::move(hook));
}

void Cdx::setClaimSerial(unsigned serial) {
    cdx::PageStore::setClaimSerial(serial);
}

void Cdx::create(const std::string& path, bool shared) {
    close();
    d_->create(path, shared);
}

void Cdx::close() {
    d_->close();
}

File Cdx::closeKeepingFile() {
    return d_->closeKeepingFile();
}

bool Cdx::isOpen() const {
    return d_->isOpen();
}
const std::string& Cdx::path() const {
    return d_->indexPath();
}
size_t Cdx::tagCount() const {
    return d_->tags.size();
}
TagInfo Cdx::tag(size_t index) const {
    if (index >= d_->tags.size()) throw CdxMisuse("no tag number " + std::to_string(index + 1));
    return d_->tags[index].info;
}

int Cdx::findTag(std::string_view name) const {
    std::string want = tp::upper(tp::trim(name));
    for (size_t i = 0; i < d_->tags.size(); ++i)
        if (d_->tags[i].info.name == want) return static_cast<int>(i);
    return -1;
}

void Cdx::setKeyType(size_t index, KeyType type) {
    Tag& t = d_->tagAt(index);
    uint8_t fill = type == KeyType::Character ? ' ' : 0;
    if ((type == KeyType::Numeric || type == KeyType::Date) && t.info.keyLength != 8)
        throw CdxMisuse("tag " + t.info.name + " has key length " + std::to_string(t.info.keyLength) +
                        ", not that of a numeric or date key");
    t.info.type = type;
    t.typeKnown = true;
    if (fill != t.fill) {
        t.fill = fill;
        d_->dropCache();
    }
}

void Cdx::lockRead() {
    d_->lock(false);
}
void Cdx::unlockRead() {
    d_->unlock();
}
void Cdx::lockWrite() {
    d_->lock(true);
}
void Cdx::unlockWrite() {
    d_->unlock();
}
void Cdx::setLockFreeReads(bool on) {
    d_->setOptimisticReads(on);
}
void Cdx::setMappedHold(size_t bytes) {
    d_->setMappedHold(bytes);
}
bool Cdx::mapped() const {
    return d_->isMapped();
}
void Cdx::setFlushOnUnlock(bool on) {
    d_->setFlushOnUnlock(on);
}
uint32_t Cdx::changeCounter() const {
    return d_->changeCounter();
}

void Cdx::dropTag(size_t index) {
    Impl& d = *d_;
    DropCacheOnError guard(d);
    LockGuard g(d, true);
    Tag t = d.tagAt(index);
    std::string dirKey = tp::padRight(t.info.name, d.dir.info.keyLength);
    d.removeKey(d.dir, reinterpret_cast<const uint8_t*>(dirKey.data()), t.info.headerOffset);
    if (!d.isShared()) {
        // Other processes cannot be reading it: its pages can be reused, once
        // the directory that no longer names it is in place.
        std::vector<uint32_t> pages;
        std::unordered_set<uint32_t> seen;
        d.collectPages(t, t.root, pages, seen, 0);
        for (uint32_t p : pages)
            d.freeOnceUnlinked(p);
        d.freeOnceUnlinked(t.info.headerOffset);
        d.freeOnceUnlinked(t.info.headerOffset + kPage);
    }
    d.tags.erase(d.tags.begin() + static_cast<long>(index));
    d.noteCacheChange();
}

bool Cdx::insertKey(size_t tag, std::string_view key, uint32_t recno) {
    Impl& d = *d_;
    LockGuard g(d, true);
    Tag& t = d.tagAt(tag);
    if (key.size() != t.info.keyLength) throw CdxMisuse("key of the wrong length for tag " + t.info.name);
    try {
        return d.insertKey(t, reinterpret_cast<const uint8_t*>(key.data()), recno);
    } catch (...) {
        // Nothing of a failed change is written: every write of this write lock
        // is dropped (the other tags' changes of the same row too).
        d.discardPending();
        throw;
    }
}

std::vector<CdxEntry> Cdx::entriesPast(uint32_t lastRow) {
    return d_->entriesPast(lastRow);
}

bool Cdx::removeKey(size_t tag, std::string_view key, uint32_t recno) {
    Impl& d = *d_;
    LockGuard g(d, true);
    Tag& t = d.tagAt(tag);
    if (key.size() != t.info.keyLength) throw CdxMisuse("key of the wrong length for tag " + t.info.name);
    try {
        return d.removeKey(t, reinterpret_cast<const uint8_t*>(key.data()), recno);
    } catch (...) {
        // Nothing of a failed change is written: every write of this write lock
        // is dropped (the other tags' changes of the same row too).
        d.discardPending();
        throw;
    }
}

void Cdx::setRowSource(IndexRows* rows) {
    d_->setRowSource(rows);
}

void Cdx::noteRow(uint32_t recno, std::string_view bytes) {
    d_->noteRow(recno, bytes);
}

void Cdx::nameNewRow(uint32_t recno) {
    d_->nameNewRow(recno);
}

void Cdx::prepareCommit() {
    Impl& d = *d_;
    if (d.holdsWriteLock()) d.writeAhead();
}

bool Cdx::discardWrites() {
    Impl& d = *d_;
    if (!d.holdsWriteLock()) return true;
    return d.discardPending();
}

// ---------------------------------------------------------------------------
// Cursor

CdxCursor::CdxCursor(Cdx& cdx, size_t tag) : cdx_(cdx), tag_(tag) {}

// Runs a read operation. Shared, with nothing locked yet: when the change counter
// has not moved and every page needed is cached, the cached pages are the index as
// it stood at the last change, and the operation runs without the byte lock (one
// read of the counter instead of lock, read, unlock). A page missing from the
// cache means a disk read, which is only done under the read lock: the operation
// then runs again, locked.
template <class F> auto cdx::PageStore::readOp(F&& f) -> decltype(f()) {
    if (optimisticReads_ && shared_ && locks_.depth == 0 && file_.isOpen() && countersUnchanged()) {
        optimistic_ = true;
        locks_.depth = 1;
        struct Back {
            PageStore& s;
            ~Back() {
                s.optimistic_ = false;
                s.locks_.depth = 0;
            }
        };
        try {
            Back back{*this};
            return f();
        } catch (const cdx::NeedLock&) {
        }
    }
    LockGuard g(*this, false);
    return f();
}

void CdxCursor::place(Cdx::Impl& d, size_t tagIndex, uint32_t leaf, int slot) {
    if (leaf == 0) {
        valid_ = false;
        return;
    }
    const Tag& t = d.tagAt(tagIndex);
    NodePtr n = d.node(t, leaf);
    size_t kl = t.info.keyLength;
    key_.assign(reinterpret_cast<const char*>(n->keys.data() + slot * kl), kl);
    recno_ = n->recs[slot];
    valid_ = true;
    epoch_ = d.cacheEpoch();
    leaf_ = leaf;
    slot_ = slot;
}

bool CdxCursor::first() {
    Cdx::Impl& d = *cdx_.d_;
    return d.readOp([&] {
        const Tag& t = d.tagAt(tag_);
        Pos p = t.info.descending ? d.last(t) : d.first(t);
        place(d, tag_, p.leaf, p.slot);
        return valid_;
    });
}

bool CdxCursor::last() {
    Cdx::Impl& d = *cdx_.d_;
    return d.readOp([&] {
        const Tag& t = d.tagAt(tag_);
        Pos p = t.info.descending ? d.first(t) : d.last(t);
        place(d, tag_, p.leaf, p.slot);
        return valid_;
    });
}

bool CdxCursor::step(bool forward) {
    if (!valid_) return false;
    Cdx::Impl& d = *cdx_.d_;
    return d.readOp([&] {
        const Tag& t = d.tagAt(tag_);
        const size_t kl = t.info.keyLength;
        const auto* k = reinterpret_cast<const uint8_t*>(key_.data());
        const uint32_t r = recno_;
        bool physNext = forward != t.info.descending;
        Pos p;
        if (epoch_ == d.cacheEpoch() && d.isCached(leaf_)) {
            p = physNext ? d.next(t, {leaf_, slot_}) : d.prev(t, {leaf_, slot_});
        } else if (physNext) {
            p = d.lowerBound(
                t, [&](const uint8_t* e, uint32_t rec) { return cdx::compareEntry(e, rec, k, r, kl) > 0; });
        } else {
            p = d.lowerBound(
                t, [&](const uint8_t* e, uint32_t rec) { return cdx::compareEntry(e, rec, k, r, kl) >= 0; });
            p = d.prev(t, p);
        }
        place(d, tag_, p.leaf, p.slot);
        return valid_;
    });
}

bool CdxCursor::next() {
    return step(true);
}
bool CdxCursor::prev() {
    return step(false);
}

bool CdxCursor::seek(std::string_view value) {
    Cdx::Impl& d = *cdx_.d_;
    return d.readOp([&] {
        const Tag& t = d.tagAt(tag_);
        size_t len = std::min(value.size(), t.info.keyLength);
        const auto* v = reinterpret_cast<const uint8_t*>(value.data());
        Pos p;
        if (!t.info.descending) {
            p = d.lowerBound(
                t, [&](const uint8_t* key, uint32_t) { return len == 0 || std::memcmp(key, v, len) >= 0; });
        } else if (len == 0) {
            p = d.last(t);
        } else {
            p = d.lowerBound(t, [&](const uint8_t* key, uint32_t) { return std::memcmp(key, v, len) > 0; });
            p = d.prev(t, p);
        }
        place(d, tag_, p.leaf, p.slot);
        return valid_;
    });
}

bool CdxCursor::seekEntry(std::string_view key, uint32_t recno) {
    Cdx::Impl& d = *cdx_.d_;
    return d.readOp([&] {
        const Tag& t = d.tagAt(tag_);
        const size_t kl = t.info.keyLength;
        if (key.size() != kl) throw CdxMisuse("key of the wrong length for tag " + t.info.name);
        const auto* k = reinterpret_cast<const uint8_t*>(key.data());
        Pos p = d.lowerBound(
            t, [&](const uint8_t* e, uint32_t rec) { return cdx::compareEntry(e, rec, k, recno, kl) >= 0; });
        bool exact = false;
        if (p.valid()) {
            NodePtr n = d.node(t, p.leaf);
            exact = cdx::compareEntry(n->keys.data() + p.slot * kl, n->recs[p.slot], k, recno, kl) == 0;
        }
        if (!exact && t.info.descending) p = d.prev(t, p);
        place(d, tag_, p.leaf, p.slot);
        return exact;
    });
}

bool CdxCursor::keyStartsWith(std::string_view value) const {
    if (!valid_) return false;
    size_t len = std::min(value.size(), key_.size());
    return key_.compare(0, len, value.substr(0, len)) == 0;
}

} // namespace tp::table
