// Bulk builds of tags: keys gathered in a batch (sorted runs moved to a
// temporary file past a memory bound), merged in order, and written as full
// leaves and interior levels, the root last.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/table/cdx_tree.h"

namespace tp::table {

namespace {

// Keys sort by (key bytes, record number). The first sixteen key bytes are kept
// as two numbers so that most comparisons never touch the key bytes.
struct SortItem {
    uint64_t p0, p1;
    uint32_t index;
    uint32_t recno;
};

std::vector<SortItem> sortedItems(const char* bytes, const uint32_t* recnos, size_t n, size_t kl) {
    std::vector<SortItem> items(n);
    const size_t head = std::min<size_t>(kl, 16);
    for (size_t i = 0; i < n; ++i) {
        uint64_t w0, w1;
        const auto* k = reinterpret_cast<const uint8_t*>(bytes + i * kl);
        if (head == 16) {
            w0 = cdx::load64(k);
            w1 = cdx::load64(k + 8);
        } else {
            uint8_t b[16] = {};
            std::memcpy(b, k, head);
            w0 = cdx::load64(b);
            w1 = cdx::load64(b + 8);
        }
        if constexpr (std::endian::native == std::endian::little) {
            w0 = __builtin_bswap64(w0);
            w1 = __builtin_bswap64(w1);
        }
        items[i] = {w0, w1, static_cast<uint32_t>(i), recnos[i]};
    }
    auto less = [&](const SortItem& x, const SortItem& y) {
        if (x.p0 != y.p0) return x.p0 < y.p0;
        if (x.p1 != y.p1) return x.p1 < y.p1;
        if (kl > 16) {
            const char* a = bytes + static_cast<size_t>(x.index) * kl + 16;
            const char* b = bytes + static_cast<size_t>(y.index) * kl + 16;
            size_t rest = kl - 16;
            if (std::endian::native == std::endian::little && rest >= 8) {
                // Eight more bytes as one number before the general compare.
                const uint64_t wa = __builtin_bswap64(cdx::load64(reinterpret_cast<const uint8_t*>(a)));
                const uint64_t wb = __builtin_bswap64(cdx::load64(reinterpret_cast<const uint8_t*>(b)));
                if (wa != wb) return wa < wb;
                a += 8;
                b += 8;
                rest -= 8;
            }
            const int c = rest ? std::memcmp(a, b, rest) : 0;
            if (c != 0) return c < 0;
        }
        return x.recno < y.recno;
    };
    std::sort(items.begin(), items.end(), less);
    return items;
}

} // namespace

// Sorted runs in one temporary file: each entry is the key bytes then the record number (LE32).
struct KeyBatch::Runs {
    std::FILE* file = nullptr;
    std::vector<std::pair<uint64_t, uint64_t>> runs; // (offset, entries)
    uint64_t end = 0;
    ~Runs() {
        if (file) std::fclose(file);
    }
};

KeyBatch::KeyBatch(size_t keyLength, size_t memoryBytes)
    : keyLength_(keyLength), memoryBytes_(std::max<size_t>(memoryBytes, 1)) {}
KeyBatch::~KeyBatch() = default;
KeyBatch::KeyBatch(KeyBatch&&) noexcept = default;
KeyBatch& KeyBatch::operator=(KeyBatch&&) noexcept = default;

namespace {
// Memory one held key takes: its bytes, its record number, and its item while it is sorted.
size_t heldBytes(size_t keyLength) {
    return keyLength + sizeof(uint32_t) + sizeof(SortItem);
}
} // namespace

void KeyBatch::reserve(size_t n) {
    size_t cap = std::max<size_t>(1, memoryBytes_ / heldBytes(keyLength_));
    n = std::min(n, cap);
    bytes_.reserve(n * keyLength_);
    recnos_.reserve(n);
}

void KeyBatch::add(std::string_view key, uint32_t recno) {
    if (key.size() != keyLength_)
        throw CdxError("key of length " + std::to_string(key.size()) + " for a tag of key length " +
                       std::to_string(keyLength_));
    if ((recnos_.size() + 1) * heldBytes(keyLength_) > memoryBytes_ && !recnos_.empty()) spill();
    const size_t at = bytes_.size();
    bytes_.resize(at + keyLength_);
    std::memcpy(bytes_.data() + at, key.data(), keyLength_);
    recnos_.push_back(recno);
    maxRecno_ = std::max(maxRecno_, recno);
    ++count_;
}

void KeyBatch::spill() {
    if (!runs_) {
        runs_ = std::make_unique<Runs>();
        runs_->file = std::tmpfile();
        if (!runs_->file) throw CdxError("cannot create a temporary file for sorting keys");
    }
    std::vector<SortItem> items = sortedItems(bytes_.data(), recnos_.data(), recnos_.size(), keyLength_);
    if (std::fseek(runs_->file, static_cast<long>(runs_->end), SEEK_SET) != 0)
        throw CdxError("cannot write keys to a temporary file");
    std::vector<char> out;
    const size_t entry = keyLength_ + 4;
    out.reserve((256u << 10) + entry);
    auto flush = [&]() {
        if (std::fwrite(out.data(), 1, out.size(), runs_->file) != out.size())
            throw CdxError("cannot write keys to a temporary file (disk full?)");
        out.clear();
    };
    for (const SortItem& it : items) {
        const char* k = bytes_.data() + static_cast<size_t>(it.index) * keyLength_;
        out.insert(out.end(), k, k + keyLength_);
        char r[4];
        cdx::putLe32(reinterpret_cast<uint8_t*>(r), it.recno);
        out.insert(out.end(), r, r + 4);
        if (out.size() >= (256u << 10)) flush();
    }
    flush();
    runs_->runs.emplace_back(runs_->end, items.size());
    runs_->end += items.size() * entry;
    bytes_.clear();
    recnos_.clear();
}

namespace {

// All keys of a batch in (key, recno) order: the sorted keys in memory merged with
// the sorted runs on file.
class SortedKeys {
public:
    SortedKeys(const char* bytes, const uint32_t* recnos, size_t n, size_t kl, KeyBatch::Runs* runs)
        : kl_(kl), bytes_(bytes), mem_(sortedItems(bytes, recnos, n, kl)), runs_(runs) {
        if (runs) {
            for (auto& [off, count] : runs->runs) {
                Source s;
                s.next = off;
                s.left = count;
                sources_.push_back(std::move(s));
            }
        }
        for (size_t i = 0; i < sources_.size(); ++i)
            refill(i);
        memPos_ = 0;
    }

    // The next entry, or false at the end. The key stays valid until the next call.
    bool next(const uint8_t*& key, uint32_t& recno) {
        if (advance_ >= 0) {
            Source& s = sources_[static_cast<size_t>(advance_)];
            s.pos += kl_ + 4;
            if (s.pos >= s.buf.size()) refill(static_cast<size_t>(advance_));
            advance_ = -1;
        }
        // Pick the smallest of the in-memory head and the run heads.
        int best = -1; // -1: memory
        const uint8_t* bk = nullptr;
        uint32_t br = 0;
        if (memPos_ < mem_.size()) {
            bk = reinterpret_cast<const uint8_t*>(bytes_ + static_cast<size_t>(mem_[memPos_].index) * kl_);
            br = mem_[memPos_].recno;
        }
        for (size_t i = 0; i < sources_.size(); ++i) {
            Source& s = sources_[i];
            if (s.pos >= s.buf.size()) continue;
            const auto* k = reinterpret_cast<const uint8_t*>(s.buf.data() + s.pos);
            uint32_t r = cdx::le32(k + kl_);
            if (!bk || cdx::compareEntry(k, r, bk, br, kl_) < 0) {
                bk = k;
                br = r;
                best = static_cast<int>(i);
            }
        }
        if (!bk) return false;
        key = bk;
        recno = br;
        if (best < 0)
            ++memPos_;
        else
            advance_ = best; // moved on at the next call, so the key stays in place until then
        return true;
    }

private:
    struct Source {
        uint64_t next = 0; // file offset of the next unread entry
        uint64_t left = 0; // entries not yet read
        std::vector<char> buf;
        size_t pos = 0;
    };

    void refill(size_t i) {
        Source& s = sources_[i];
        size_t entries =
            static_cast<size_t>(std::min<uint64_t>(s.left, std::max<size_t>(1, (64u << 10) / (kl_ + 4))));
        s.buf.resize(entries * (kl_ + 4));
        s.pos = 0;
        if (entries == 0) return;
        if (std::fseek(runs_->file, static_cast<long>(s.next), SEEK_SET) != 0 ||
            std::fread(s.buf.data(), 1, s.buf.size(), runs_->file) != s.buf.size())
            throw CdxError("cannot read keys back from a temporary file");
        s.next += s.buf.size();
        s.left -= entries;
    }

    size_t kl_;
    const char* bytes_;
    std::vector<SortItem> mem_;
    size_t memPos_ = 0;
    KeyBatch::Runs* runs_;
    std::vector<Source> sources_;
    int advance_ = -1;
};

} // namespace

size_t Cdx::addTag(const TagSpec& defIn, KeyBatch& keys) {
    Impl& d = *d_;
    DropCacheOnError guard(d);
    d.requireOpen();
    TagSpec def = defIn;
    def.name = tp::upper(tp::trim(def.name));
    if (def.name.empty() || def.name.size() > 10) throw CdxError("bad tag name \"" + defIn.name + "\"");
    if (def.keyLength < 1 || def.keyLength > 240)
        throw CdxError("invalid key length " + std::to_string(def.keyLength) + " for tag " + def.name);
    if ((def.type == KeyType::Numeric || def.type == KeyType::Date) && def.keyLength != 8)
        throw CdxError("numeric and date keys are 8 bytes long");
    if (def.type == KeyType::Logical && def.keyLength != 1) throw CdxError("logical keys are 1 byte long");
    if (keys.keyLength() != def.keyLength) throw CdxError("keys do not have the tag's key length");
    if (def.keyExpr.size() + def.forExpr.size() + 2 > 512)
        throw CdxError("key and condition expressions are too long");

    const size_t kl = def.keyLength;
    const uint8_t fill = def.type == KeyType::Character ? ' ' : 0;

    SortedKeys sorted(keys.bytes_.data(), keys.recnos_.data(), keys.recnos_.size(), kl, keys.runs_.get());
    const uint32_t maxRec = keys.maxRecno_;

    LockGuard g(d, true);

    // Pages: the tag header (two pages) at the end of the file, then the leaves in
    // key order, then each interior level, the root last. Leaves are filled as full
    // as they go, with one parameter set for all, and written as they fill.
    const uint32_t header = d.allocAtEnd(2);
    const uint64_t firstOff = d.fileSize;
    const cdx::LeafParams lp = cdx::leafParams(kl, maxRec);
    std::vector<uint8_t> buf;
    const size_t chunkPages = 128;
    buf.reserve(chunkPages * kPage);
    uint64_t chunkStart = firstOff;
    uint64_t nextOff = firstOff;
    auto emit = [&](const Node& node) {
        if (node.off != nextOff) throw CdxError("index build out of step");
        size_t at = buf.size();
        buf.resize(at + kPage);
        if (node.leaf())
            cdx::encodeLeaf(node, kl, fill, buf.data() + at, &lp);
        else
            cdx::encodeInterior(node, kl, buf.data() + at);
        nextOff += kPage;
        if (buf.size() >= chunkPages * kPage) {
            d.writeRaw(chunkStart, buf.data(), buf.size());
            chunkStart += buf.size();
            buf.clear();
        }
    };
    auto checkRoom = [&](uint64_t pages) {
        if (firstOff + pages * kPage > 0xFFFFFE00ULL) throw CdxError("index " + d.path + " is full");
    };
    // The entries of the level above: each node's last key and record number, and its page.
    std::vector<uint8_t> upKeys;
    std::vector<uint32_t> upRecs, upKids;
    {
        Node cur;
        cur.attr = 2;
        cur.off = static_cast<uint32_t>(firstOff);
        cur.left = kNone;
        long used = 0;
        const uint8_t* prev = nullptr;
        auto finish = [&](bool lastLeaf) {
            cur.right = lastLeaf ? kNone : cur.off + static_cast<uint32_t>(kPage);
            if (!cur.recs.empty()) {
                upKeys.insert(upKeys.end(), cur.keys.end() - static_cast<long>(kl), cur.keys.end());
                upRecs.push_back(cur.recs.back());
                upKids.push_back(cur.off);
            }
            emit(cur);
        };
        size_t leafCount = 1;
        const uint8_t* key = nullptr;
        uint32_t recno = 0;
        uint8_t lastKey[240];
        bool haveLast = false;
        uint32_t lastRec = 0;
        while (sorted.next(key, recno)) {
            // Drop repeated entries, and in a unique tag every entry after the first of its key.
            if (haveLast && std::memcmp(lastKey, key, kl) == 0 && (def.unique || lastRec == recno)) continue;
            std::memcpy(lastKey, key, kl);
            haveLast = true;
            lastRec = recno;
            const size_t trail = cdx::trailOf(key, kl, fill);
            const size_t dup = prev ? cdx::dupOf(prev, key, kl, trail) : 0;
            long need = lp.n + static_cast<long>(kl - dup - trail);
            if (prev && used + need > static_cast<long>(kPage - 24)) {
                checkRoom(++leafCount);
                finish(false);
                uint32_t off = cur.off + static_cast<uint32_t>(kPage);
                cur.keys.clear();
                cur.recs.clear();
                cur.left = off - static_cast<uint32_t>(kPage);
                cur.off = off;
                used = 0;
                need = lp.n + static_cast<long>(kl - trail);
            }
            cur.keys.insert(cur.keys.end(), key, key + kl);
            cur.recs.push_back(recno);
            used += need;
            prev = cur.keys.data() + cur.keys.size() - kl;
        }
        if (upKids.empty()) cur.attr = 3; // the only leaf is the root
        finish(true);
        if (upKids.empty() && cur.recs.empty()) upKids.push_back(cur.off); // empty tag
    }
    const size_t cap = cdx::interiorCapacity(kl);
    uint32_t root = upKids.size() == 1 ? upKids.front() : 0;
    while (upKids.size() > 1) {
        size_t count = (upKids.size() + cap - 1) / cap;
        checkRoom((nextOff - firstOff) / kPage + count);
        std::vector<uint8_t> nk;
        std::vector<uint32_t> nr, nc;
        for (size_t i = 0; i < count; ++i) {
            Node node;
            node.attr = count == 1 ? 1 : 0;
            node.off = static_cast<uint32_t>(nextOff);
            node.left = i > 0 ? node.off - static_cast<uint32_t>(kPage) : kNone;
            node.right = i + 1 < count ? node.off + static_cast<uint32_t>(kPage) : kNone;
            size_t from = i * cap, to = std::min(upKids.size(), from + cap);
            node.keys.assign(upKeys.begin() + static_cast<long>(from * kl),
                             upKeys.begin() + static_cast<long>(to * kl));
            node.recs.assign(upRecs.begin() + static_cast<long>(from),
                             upRecs.begin() + static_cast<long>(to));
            node.kids.assign(upKids.begin() + static_cast<long>(from),
                             upKids.begin() + static_cast<long>(to));
            nk.insert(nk.end(), node.keys.end() - static_cast<long>(kl), node.keys.end());
            nr.push_back(node.recs.back());
            nc.push_back(node.off);
            emit(node);
        }
        upKeys.swap(nk);
        upRecs.swap(nr);
        upKids.swap(nc);
        root = upKids.front();
    }
    if (!buf.empty()) d.writeRaw(chunkStart, buf.data(), buf.size());

    TagInfo info;
    static_cast<TagSpec&>(info) = def;
    info.headerOffset = header;
    writeTagHeader(d, header, info, root, false);
    d.flushPending(); // the new tag is whole on disk before the directory names it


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
    ++d.epoch;
    return static_cast<size_t>(findTag(def.name));
}

} // namespace tp::table
