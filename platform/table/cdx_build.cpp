// Bulk builds of tags: keys gathered in a batch (sorted runs moved to a
// temporary file past a memory bound), merged in order, and written as full
// leaves and interior levels, the root last.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/table/cdx_tree.h"
#include "platform/table/keysort.h"

namespace tp::table {

// The held entries of a batch and its runs on file. One reservation within
// the memory bound holds everything: the entries fill its lower two thirds,
// and the top third is the room sorts move entries through (a share for each
// thread sorting at once); at the end the runs on file are read back there.
// Entries that keep coming in order (a history written day by day) need no
// sort and no room: they may fill the reservation to its end.
struct KeyBatch::Store {
    Store(size_t keyLength, size_t memoryBytes)
        : keyLength(keyLength), width(keyLength + 4), most(std::max<size_t>(3, memoryBytes / width)),
          limit(most - most / 3), threads(keysort::threads()),
          slotSize(std::max<size_t>(1, (most - limit) / threads)) {
        for (unsigned i = threads; i-- > 0;) // the lowest slot is taken first
            freeSlots.push_back(i);
    }
    ~Store() {
        tasks.reset(); // the workers are done with the buffer before it goes
        if (file) std::fclose(file);
    }

    const size_t keyLength;
    const size_t width; // bytes of one entry: the key, then the record number (big-endian)
    const size_t most;  // entries the memory bound allows
    const size_t limit; // entries held before they go to file, unless all are in order
    const unsigned threads;
    const size_t slotSize; // entries one sorting thread's room takes

    keysort::Block buffer;
    size_t used = 0;
    size_t ordered = 0;                            // entries [0, ordered) are in ascending order as they came
    size_t dispatched = 0;                         // entries [0, dispatched) are in pieces
    std::vector<std::pair<size_t, size_t>> pieces; // (first entry, entries), each sorted
    std::unique_ptr<keysort::TaskGroup> tasks;
    std::mutex slotsLock;
    std::vector<unsigned> freeSlots;

    std::FILE* file = nullptr;
    std::vector<std::pair<uint64_t, uint64_t>> runs; // (offset, entries), each sorted
    uint64_t fileEnd = 0;
    std::vector<uint8_t> extraRoom;

    uint8_t* room() {
        if (!buffer.data()) buffer = keysort::Block(most * width);
        if (used == most || (used >= limit && ordered < used)) spill();
        return buffer.data() + used * width;
    }

    void commit(uint32_t recno) {
        uint8_t* e = buffer.data() + used * width;
        cdx::putBe32(e + keyLength, recno);
        if (ordered == used && (used == 0 || std::memcmp(e - width, e, width) < 0)) ordered = used + 1;
        ++used;
        // With helpers, each full piece is sorted while the table is read on;
        // only below the limit, where the threads' room is free (past it, only
        // keys in order are held, and a spill follows the first that is not).
        if (threads > 1 && used <= limit && used - dispatched == slotSize) sortPiece(dispatched, slotSize);
    }

    // A piece of the entries, sorted on a worker through one thread's room
    // (or not at all when it came in order).
    void sortPiece(size_t first, size_t n) {
        pieces.emplace_back(first, n);
        dispatched = first + n;
        if (first + n <= ordered) return;
        if (!tasks) tasks = std::make_unique<keysort::TaskGroup>();
        tasks->run([this, first, n] {
            // The shared workers may outnumber this batch's threads (another
            // build chose their number when more processors were idle): a job
            // that finds no room free sorts in place.
            std::optional<unsigned> slot;
            {
                std::lock_guard<std::mutex> g(slotsLock);
                if (!freeSlots.empty()) {
                    slot = freeSlots.back();
                    freeSlots.pop_back();
                }
            }
            uint8_t* base = buffer.data();
            keysort::sortEntries(base + first * width, n, width,
                                 slot ? base + (limit + *slot * slotSize) * width : nullptr);
            if (!slot) return;
            std::lock_guard<std::mutex> g(slotsLock);
            freeSlots.push_back(*slot);
        });
    }

    // Every held entry in a sorted piece.
    void sortAll() {
        if (threads > 1 && used <= limit) {
            // What is left is shared out among the threads, all waited for.
            const size_t share = std::max<size_t>(4096, (used - dispatched + threads - 1) / threads);
            while (dispatched < used)
                sortPiece(dispatched, std::min({slotSize, share, used - dispatched}));
            if (tasks) tasks->wait();
            return;
        }
        if (tasks) tasks->wait();
        // Here all the room above the entries is the calling thread's own.
        uint8_t* base = buffer.data();
        if (ordered > dispatched) {
            pieces.emplace_back(dispatched, ordered - dispatched);
            dispatched = ordered;
        }
        const size_t room = most - used;
        while (dispatched < used) {
            const size_t n = std::min(std::max<size_t>(room, 1), used - dispatched);
            keysort::sortEntries(base + dispatched * width, n, width,
                                 room >= n ? base + used * width : nullptr);
            pieces.emplace_back(dispatched, n);
            dispatched += n;
        }
    }

    // Pieces one after the other in the buffer whose keys follow on (keys that
    // came in order) as one: (first entry, entries).
    std::vector<std::pair<size_t, size_t>> streams() const {
        std::vector<std::pair<size_t, size_t>> out;
        const uint8_t* base = buffer.data();
        for (const auto& [first, n] : pieces) {
            if (!out.empty() && out.back().first + out.back().second == first &&
                std::memcmp(base + (first - 1) * width, base + first * width, width) < 0)
                out.back().second += n;
            else
                out.emplace_back(first, n);
        }
        return out;
    }

    // The held entries go to the temporary file as sorted runs.
    void spill() {
        if (!file) {
            file = std::tmpfile();
            if (!file) throw CdxIoError("cannot create a temporary file for sorting keys", errno);
        }
        sortAll();
        const size_t bytes = used * width;
        if (fseeko(file, static_cast<off_t>(fileEnd), SEEK_SET) != 0 ||
            std::fwrite(buffer.data(), 1, bytes, file) != bytes)
            throw CdxIoError("cannot write keys to a temporary file (disk full?)", errno);
        for (const auto& [first, n] : streams())
            runs.emplace_back(fileEnd + first * width, n);
        fileEnd += bytes;
        pieces.clear();
        used = ordered = dispatched = 0;
    }

    // Everything sorted, as one stream.
    keysort::Merger merge() {
        if (!buffer.data()) return keysort::Merger({}, width);
        sortAll();
        tasks.reset();
        std::vector<keysort::Source> sources;
        uint8_t* base = buffer.data();
        for (const auto& [first, n] : streams()) {
            keysort::Source s;
            s.at = base + first * width;
            s.end = s.at + n * width;
            sources.push_back(s);
        }
        if (!runs.empty()) {
            // The room above the held entries reads the runs back, a share each
            // (in two halves: see keysort::refill); only runs past counting,
            // of a bound too small for the rows, need two entries each besides.
            size_t each = (most - used) / runs.size() / 2 * 2;
            uint8_t* room = base + used * width;
            if (each < 2) {
                each = 2;
                extraRoom.resize(runs.size() * each * width);
                room = extraRoom.data();
            }
            for (const auto& [off, n] : runs) {
                keysort::Source s;
                s.file = file;
                s.next = off;
                s.left = n;
                s.buffer = room;
                s.capacity = each / 2;
                room += each * width;
                sources.push_back(s);
            }
        }
        return keysort::Merger(std::move(sources), width);
    }
};

KeyBatch::KeyBatch(size_t keyLength, size_t memoryBytes)
    : keyLength_(keyLength), memoryBytes_(std::max<size_t>(memoryBytes, 1)) {
    if (keyLength_ > keysort::kMaxWidth - 4)
        throw CdxMisuse("key length " + std::to_string(keyLength_) + " is too long");
}
KeyBatch::~KeyBatch() = default;
KeyBatch::KeyBatch(KeyBatch&&) noexcept = default;
KeyBatch& KeyBatch::operator=(KeyBatch&&) noexcept = default;

uint8_t* KeyBatch::room() {
    if (!store_) store_ = std::make_unique<Store>(keyLength_, memoryBytes_);
    return store_->room();
}

void KeyBatch::commit(uint32_t recno) {
    store_->commit(recno);
    maxRecno_ = std::max(maxRecno_, recno);
    ++count_;
}

void KeyBatch::add(std::string_view key, uint32_t recno) {
    if (key.size() != keyLength_)
        throw CdxMisuse("key of length " + std::to_string(key.size()) + " for a tag of key length " +
                        std::to_string(keyLength_));
    std::memcpy(room(), key.data(), keyLength_);
    commit(recno);
}

namespace {

// Compact leaves filled one entry at a time, in key order, each as full as it
// goes, with one parameter set for all: the pages of a bulk build.
class LeafWriter {
public:
    LeafWriter(size_t kl, uint8_t fill, const cdx::LeafParams& lp) : kl_(kl), fill_(fill), lp_(lp) {
        start();
    }

    // Adds an entry; false when the page is full (finish it, then add again).
    bool add(const uint8_t* key, uint32_t recno) {
        const size_t trail = cdx::trailOf(key, kl_, fill_);
        const size_t dup = count_ ? cdx::dupOf(last_, key, kl_, trail) : 0;
        const size_t fresh = kl_ - dup - trail;
        if (count_ && info_ + static_cast<size_t>(lp_.n) + fresh > keyPos_) return false;
        keyPos_ -= fresh;
        std::memcpy(page_ + keyPos_, key + dup, fresh);
        const uint64_t v = recno | (static_cast<uint64_t>(dup) << lp_.rb) |
                           (static_cast<uint64_t>(trail) << (lp_.rb + lp_.db));
        if (std::endian::native == std::endian::little && info_ + 8 <= keyPos_) {
            std::memcpy(page_ + info_, &v, 8); // bytes past n: the next entry's, or cleared at the end
        } else {
            for (int b = 0; b < lp_.n; ++b)
                page_[info_ + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        info_ += static_cast<size_t>(lp_.n);
        last_ = key;
        lastRec_ = recno;
        ++count_;
        return true;
    }

    // Completes the page into `out` and starts the next one.
    void finish(uint8_t* out, uint16_t attr, uint32_t left, uint32_t right) {
        std::memset(page_ + info_, 0, keyPos_ - info_);
        cdx::putLeafHeader(page_, attr, count_, left, right, keyPos_ - info_, lp_);
        std::memcpy(out, page_, kPage);
        start();
    }

    size_t count() const { return count_; }
    // The key added last (kept when a page is finished). It is read where the
    // merge handed it out, which holds until the entry after the next is asked
    // for: an entry dropped for having the same key bytes takes its place.
    const uint8_t* lastKey() const { return last_; }
    void sameKeyAt(const uint8_t* key) { last_ = key; }
    uint32_t lastRecno() const { return lastRec_; }

private:
    void start() {
        info_ = 24;
        keyPos_ = kPage;
        count_ = 0;
    }

    size_t kl_;
    uint8_t fill_;
    cdx::LeafParams lp_;
    uint8_t page_[kPage];
    size_t info_ = 24, keyPos_ = kPage, count_ = 0;
    const uint8_t* last_ = nullptr;
    uint32_t lastRec_ = 0;
};

} // namespace

namespace {

// The tag a build is asked for, with its name as it is stored; refused when
// the keys given do not fit it.
TagSpec checkedTagSpec(const TagSpec& defIn, const KeyBatch& keys) {
    TagSpec def = defIn;
    def.name = tp::upper(tp::trim(def.name));
    if (def.name.empty() || def.name.size() > 10) throw CdxMisuse("bad tag name \"" + defIn.name + "\"");
    if (def.keyLength < 1 || def.keyLength > 240)
        throw CdxMisuse("invalid key length " + std::to_string(def.keyLength) + " for tag " + def.name);
    if ((def.type == KeyType::Numeric || def.type == KeyType::Date) && def.keyLength != 8)
        throw CdxMisuse("numeric and date keys are 8 bytes long");
    if (def.type == KeyType::Logical && def.keyLength != 1) throw CdxMisuse("logical keys are 1 byte long");
    if (keys.keyLength() != def.keyLength) throw CdxMisuse("keys do not have the tag's key length");
    if (def.keyExpr.size() + def.forExpr.size() + 2 > 512)
        throw CdxMisuse("key and condition expressions are too long");
    return def;
}

// The pages of a new tree, from the end of the file on, in the order they are
// made: the leaves in key order, then each interior level, the root last.
// They go out in chunks as they fill.
class TreeWriter {
public:
    explicit TreeWriter(cdx::PageStore& store)
        : store_(store), firstOff_(store.fileEnd()), chunkStart_(firstOff_), nextOff_(firstOff_) {
        buf_.reserve(kChunkPages * kPage);
    }

    uint64_t firstOff() const { return firstOff_; }
    uint64_t nextOff() const { return nextOff_; }

    // Room for the next page in the chunk being written.
    uint8_t* nextPage() {
        if (buf_.size() >= kChunkPages * kPage) {
            store_.writeRaw(chunkStart_, buf_.data(), buf_.size());
            chunkStart_ += buf_.size();
            buf_.clear();
        }
        const size_t at = buf_.size();
        buf_.resize(at + kPage);
        nextOff_ += kPage;
        return buf_.data() + at;
    }

    // Refuses a tree of `pages` pages that would take the file past what page pointers reach.
    void checkRoom(uint64_t pages) const {
        if (firstOff_ + pages * kPage > 0xFFFFFE00ULL)
            throw CdxIoError("index " + store_.indexPath() + " is full", EFBIG);
    }

    // Writes the chunk that is not full.
    void finish() {
        if (!buf_.empty()) store_.writeRaw(chunkStart_, buf_.data(), buf_.size());
    }

private:
    static constexpr size_t kChunkPages = 128;
    cdx::PageStore& store_;
    const uint64_t firstOff_;
    uint64_t chunkStart_;
    uint64_t nextOff_;
    std::vector<uint8_t> buf_;
};

// The entries of the level above the one written: each node's last key and
// record number, and its page.
struct UpperLevel {
    std::vector<uint8_t> keys;
    std::vector<uint32_t> recs, kids;
};

// Writes the leaves of the sorted entries, each as full as it goes, with one
// parameter set for all. Repeated entries are dropped, and in a unique tag
// every entry after the first of its key.
void writeLeaves(TreeWriter& w, keysort::Merger& sorted, size_t kl, uint8_t fill, uint32_t maxRec,
                 bool unique, UpperLevel& up) {
    const uint64_t firstOff = w.firstOff();
    LeafWriter leaf(kl, fill, cdx::leafParams(kl, maxRec));
    uint32_t off = static_cast<uint32_t>(firstOff);
    auto finish = [&](bool last) {
        const uint32_t left = off == firstOff ? kNone : off - static_cast<uint32_t>(kPage);
        const uint32_t right = last ? kNone : off + static_cast<uint32_t>(kPage);
        const uint16_t attr =
            last && off == firstOff ? kNodeRoot | kNodeLeaf : kNodeLeaf; // the only leaf is the root
        if (leaf.count()) {
            up.keys.insert(up.keys.end(), leaf.lastKey(), leaf.lastKey() + kl);
            up.recs.push_back(leaf.lastRecno());
            up.kids.push_back(off);
        } else {
            up.kids.push_back(off); // empty tag: its one leaf is the root
        }
        leaf.finish(w.nextPage(), attr, left, right);
    };
    size_t leafCount = 1;
    const uint8_t* before = nullptr; // the entry handed out before (still in place)
    while (const uint8_t* entry = sorted.next()) {
        const uint32_t recno = cdx::be32(entry + kl);
        // Equal keys come together, so the entry before tells.
        if (before && (unique || cdx::be32(before + kl) == recno) && std::memcmp(before, entry, kl) == 0) {
            leaf.sameKeyAt(entry);
            before = entry;
            continue;
        }
        before = entry;
        if (!leaf.add(entry, recno)) {
            w.checkRoom(++leafCount);
            finish(false);
            off += static_cast<uint32_t>(kPage);
            leaf.add(entry, recno);
        }
    }
    finish(true);
}

// Writes the interior levels over the level below, each from the one below it,
// up to a single page: the root, whose offset it returns.
uint32_t writeInteriorLevels(TreeWriter& w, size_t kl, UpperLevel& up) {
    const size_t cap = cdx::interiorCapacity(kl);
    uint32_t root = up.kids.size() == 1 ? up.kids.front() : 0;
    while (up.kids.size() > 1) {
        size_t count = (up.kids.size() + cap - 1) / cap;
        w.checkRoom((w.nextOff() - w.firstOff()) / kPage + count);
        UpperLevel next;
        for (size_t i = 0; i < count; ++i) {
            Node node;
            node.attr = count == 1 ? kNodeRoot : 0;
            node.off = static_cast<uint32_t>(w.nextOff());
            node.left = i > 0 ? node.off - static_cast<uint32_t>(kPage) : kNone;
            node.right = i + 1 < count ? node.off + static_cast<uint32_t>(kPage) : kNone;
            size_t from = i * cap, to = std::min(up.kids.size(), from + cap);
            node.keys.assign(up.keys.begin() + static_cast<long>(from * kl),
                             up.keys.begin() + static_cast<long>(to * kl));
            node.recs.assign(up.recs.begin() + static_cast<long>(from),
                             up.recs.begin() + static_cast<long>(to));
            node.kids.assign(up.kids.begin() + static_cast<long>(from),
                             up.kids.begin() + static_cast<long>(to));
            next.keys.insert(next.keys.end(), node.keys.end() - static_cast<long>(kl), node.keys.end());
            next.recs.push_back(node.recs.back());
            next.kids.push_back(node.off);
            cdx::encodeInterior(node, kl, w.nextPage());
        }
        up = std::move(next);
        root = up.kids.front();
    }
    return root;
}

} // namespace

size_t Cdx::addTag(const TagSpec& defIn, KeyBatch& keys) {
    Impl& d = *d_;
    DropCacheOnError guard(d);
    d.requireOpen();
    const TagSpec def = checkedTagSpec(defIn, keys);
    const size_t kl = def.keyLength;
    const uint8_t fill = def.type == KeyType::Character ? ' ' : 0;

    keysort::Merger sorted = keys.store_ ? keys.store_->merge() : keysort::Merger({}, kl + 4);
    const uint32_t maxRec = keys.maxRecno_;

    LockGuard g(d, true);

    // Pages: the tag header (two pages) at the end of the file, then the tree.
    const uint32_t header = d.allocAtEnd(2);
    TreeWriter tree(d);
    UpperLevel up;
    writeLeaves(tree, sorted, kl, fill, maxRec, def.unique, up);
    const uint32_t root = writeInteriorLevels(tree, kl, up);
    tree.finish();

    TagInfo info;
    static_cast<TagSpec&>(info) = def;
    info.headerOffset = header;
    writeTagHeader(d, header, info, root, false);
    d.flushGrowth(); // the new tag is whole on disk before the directory names it

    // A tag of the same name is replaced, in the directory only once the new
    // one is complete: a build that ends part-way leaves the old tag listed.
    if (int old = findTag(def.name); old >= 0) dropTag(static_cast<size_t>(old));

    // Enter it in the directory.
    std::string dirKey = tp::padRight(def.name, d.dir.info.keyLength);
    d.insertKey(d.dir, reinterpret_cast<const uint8_t*>(dirKey.data()), header);
    Tag t;
    t.info = info;
    t.root = root;
    t.fill = fill;
    d.tags.push_back(t);
    std::sort(d.tags.begin(), d.tags.end(),
              [](const Tag& a, const Tag& b) { return a.info.headerOffset < b.info.headerOffset; });
    d.noteCacheChange();
    return static_cast<size_t>(findTag(def.name));
}

} // namespace tp::table
