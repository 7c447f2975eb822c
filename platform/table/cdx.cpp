#include "platform/table/cdx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>
#include <unordered_set>

#include <sys/file.h>

#include "platform/runtime/text.h"
#include "platform/table/cdx_internal.h"
#include "platform/table/file.h"
#include "platform/table/pagemap.h"

namespace tp::table {

// ---------------------------------------------------------------------------
// Sortable key forms

std::string numberKey(double value) {
    if (value == 0 || std::isnan(value)) value = 0; // -0 sorts as +0
    uint64_t bits = std::bit_cast<uint64_t>(value);
    if (value >= 0)
        bits ^= 0x8000000000000000ULL;
    else
        bits = ~bits;
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
    return out;
}

double numberFromKey(std::string_view key) {
    if (key.size() < 8) return 0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | static_cast<uint8_t>(key[i]);
    if (bits & 0x8000000000000000ULL)
        bits ^= 0x8000000000000000ULL;
    else
        bits = ~bits;
    return std::bit_cast<double>(bits);
}

namespace {
// Julian day number of the day with serial 1 (0001-01-01) is 1721426.
constexpr long kJulianOffset = 1721425;
} // namespace

std::string dateKey(const tp::Date& date) {
    return numberKey(date.isEmpty() ? 0.0 : static_cast<double>(date.serial() + kJulianOffset));
}

tp::Date dateFromKey(std::string_view key) {
    double jdn = numberFromKey(key);
    if (!(jdn > kJulianOffset) || jdn > 1e9) return {};
    return tp::Date::fromSerial(static_cast<long>(std::llround(jdn)) - kJulianOffset);
}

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

// ---------------------------------------------------------------------------
// Page encoding

namespace cdx {

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

size_t interiorCapacity(size_t keyLen) {
    return (kPage - 12) / (keyLen + 8);
}

LeafParams leafParams(size_t keyLen, uint32_t maxRecno) {
    LeafParams p;
    int b = std::bit_width(static_cast<unsigned>(keyLen));
    p.db = p.tb = b;
    p.n = b <= 8 ? 3 : b <= 12 ? 4 : 5;
    p.rb = 8 * p.n - 2 * b;
    while (p.rb < 32 && (maxRecno >> p.rb) != 0) {
        ++p.n;
        p.rb += 8;
    }
    return p;
}

long leafBytes(const Node& n, size_t from, size_t to, size_t kl, uint8_t fill, const LeafParams& p) {
    long used = 0;
    for (size_t i = from; i < to; ++i) {
        const uint8_t* k = n.keys.data() + i * kl;
        size_t trail = trailOf(k, kl, fill);
        size_t dup = i > from ? dupOf(k - kl, k, kl, trail) : 0;
        used += p.n + static_cast<long>(kl - dup - trail);
    }
    return used;
}

uint32_t maxRecno(const Node& n, size_t from, size_t to) {
    uint32_t m = 0;
    for (size_t i = from; i < to; ++i)
        m = std::max(m, n.recs[i]);
    return m;
}

bool leafFits(const Node& n, size_t from, size_t to, size_t kl, uint8_t fill) {
    LeafParams p = leafParams(kl, maxRecno(n, from, to));
    return leafBytes(n, from, to, kl, fill, p) <= static_cast<long>(kPage - 24);
}

void encodeLeaf(const Node& n, size_t kl, uint8_t fill, uint8_t* page, const LeafParams* forced) {
    if (!encodeLeafIfFits(n, kl, fill, page, forced)) throw CdxError("leaf overflow while encoding");
}

bool encodeLeafIfFits(const Node& n, size_t kl, uint8_t fill, uint8_t* page, const LeafParams* forced) {
    std::memset(page, 0, kPage);
    LeafParams p = forced ? *forced : leafParams(kl, maxRecno(n, 0, n.size()));
    putLe16(page, n.attr);
    putLe16(page + 2, static_cast<uint16_t>(n.size()));
    putLe32(page + 4, n.left);
    putLe32(page + 8, n.right);
    uint64_t recMask = (p.rb >= 64) ? ~0ULL : ((1ULL << p.rb) - 1);
    putLe32(page + 14, static_cast<uint32_t>(recMask));
    page[18] = static_cast<uint8_t>((1u << p.db) - 1);
    page[19] = static_cast<uint8_t>((1u << p.tb) - 1);
    page[20] = static_cast<uint8_t>(p.rb);
    page[21] = static_cast<uint8_t>(p.db);
    page[22] = static_cast<uint8_t>(p.tb);
    page[23] = static_cast<uint8_t>(p.n);
    size_t keyPos = kPage;
    size_t info = 24;
    for (size_t i = 0; i < n.size(); ++i) {
        const uint8_t* k = n.keys.data() + i * kl;
        size_t trail = trailOf(k, kl, fill);
        size_t dup = i > 0 ? dupOf(k - kl, k, kl, trail) : 0;
        size_t fresh = kl - dup - trail;
        if (info + p.n + fresh > keyPos) return false;
        keyPos -= fresh;
        std::memcpy(page + keyPos, k + dup, fresh);
        uint64_t v = n.recs[i] | (static_cast<uint64_t>(dup) << p.rb) |
                     (static_cast<uint64_t>(trail) << (p.rb + p.db));
        if (std::endian::native == std::endian::little && info + 8 <= keyPos) {
            std::memcpy(page + info, &v, 8); // bytes past p.n: the next entry's, or cleared below
        } else {
            for (int b = 0; b < p.n; ++b)
                page[info + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        info += p.n;
    }
    std::memset(page + info, 0, keyPos - info);
    putLe16(page + 12, static_cast<uint16_t>(keyPos - info));
    return true;
}

void encodeInterior(const Node& n, size_t kl, uint8_t* page) {
    std::memset(page, 0, kPage);
    if (n.size() > interiorCapacity(kl)) throw CdxError("interior node overflow while encoding");
    putLe16(page, n.attr);
    putLe16(page + 2, static_cast<uint16_t>(n.size()));
    putLe32(page + 4, n.left);
    putLe32(page + 8, n.right);
    uint8_t* e = page + 12;
    for (size_t i = 0; i < n.size(); ++i) {
        std::memcpy(e, n.keys.data() + i * kl, kl);
        putBe32(e + kl, n.recs[i]);
        putBe32(e + kl + 4, n.kids[i]);
        e += kl + 8;
    }
}

void decodeNodeInto(Node& node, const uint8_t* page, uint32_t off, size_t kl, uint8_t fill) {
    auto fail = [off](const std::string& what) {
        std::ostringstream s;
        s << "corrupt index page at 0x" << std::hex << std::uppercase << off << ": " << what;
        throw CdxError(s.str());
    };
    Node* n = &node;
    n->off = off;
    n->keyLen = kl;
    n->fill = fill;
    n->attr = le16(page);
    size_t count = le16(page + 2);
    n->left = le32(page + 4);
    n->right = le32(page + 8);
    n->params = {};
    n->storedFree = n->computedFree = 0;
    n->kids.clear();
    if (n->attr > 3) fail("unknown node attributes");
    // The count comes from the page: bounded by what the page can hold before it sizes anything.
    if (!n->leaf() && count > interiorCapacity(kl)) fail("key count beyond the page");
    if (n->leaf() && 24 + count > kPage) fail("key count beyond the page");
    // Room for one more entry: a decoded node is often changed in place next.
    n->keys.reserve((count + 1) * kl);
    n->recs.reserve(count + 1);
    n->keys.resize(count * kl);
    n->recs.resize(count);
    if (!n->leaf()) {
        if (count > interiorCapacity(kl)) fail("key count beyond the page");
        n->kids.resize(count);
        const uint8_t* e = page + 12;
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(n->keys.data() + i * kl, e, kl);
            n->recs[i] = be32(e + kl);
            n->kids[i] = be32(e + kl + 4);
            e += kl + 8;
        }
    } else {
        n->storedFree = le16(page + 12);
        uint32_t recMask = le32(page + 14);
        uint8_t dupMask = page[18], trailMask = page[19];
        int rb = page[20], db = page[21], tb = page[22], nb = page[23];
        n->params = {nb, rb, db, tb};
        if (nb < 1 || nb > 8 || rb + db + tb > 8 * nb || rb > 32 || db > 8 || tb > 8)
            fail("bad leaf parameters");
        if (24 + count * static_cast<size_t>(nb) > kPage) fail("key count beyond the page");
        size_t keyPos = kPage;
        size_t infoEnd = 24 + count * nb;
        const uint8_t* info = page + 24;
        const uint64_t infoMask = nb >= 8 ? ~0ULL : (1ULL << (8 * nb)) - 1;
        for (size_t i = 0; i < count; ++i) {
            uint64_t v = 0;
            if (std::endian::native == std::endian::little && info + 8 <= page + kPage) {
                v = load64(info) & infoMask;
            } else {
                for (int b = nb - 1; b >= 0; --b)
                    v = (v << 8) | info[b];
            }
            info += nb;
            uint32_t rec = static_cast<uint32_t>(v & recMask);
            size_t dup = static_cast<size_t>((v >> rb) & dupMask);
            size_t trail = static_cast<size_t>((v >> (rb + db)) & trailMask);
            if (dup + trail > kl) fail("duplicate and trailing counts exceed the key length");
            if (i == 0 && dup != 0) fail("first key refers to a previous key");
            size_t fresh = kl - dup - trail;
            if (keyPos < infoEnd + fresh) fail("keys overlap the entry table");
            keyPos -= fresh;
            uint8_t* k = n->keys.data() + i * kl;
            if (dup) std::memcpy(k, k - kl, dup);
            std::memcpy(k + dup, page + keyPos, fresh);
            std::memset(k + dup + fresh, fill, trail);
            n->recs[i] = rec;
        }
        n->computedFree = static_cast<long>(keyPos - infoEnd);
    }
    // Entries must rise strictly; a walk then can never come back to where it was.
    for (size_t i = 1; i < count; ++i) {
        int c = std::memcmp(n->keys.data() + (i - 1) * kl, n->keys.data() + i * kl, kl);
        if (c > 0 || (c == 0 && n->recs[i - 1] >= n->recs[i])) fail("keys out of order");
    }
}

std::shared_ptr<Node> decodeNode(const uint8_t* page, uint32_t off, size_t kl, uint8_t fill) {
    auto n = std::make_shared<Node>();
    decodeNodeInto(*n, page, off, kl, fill);
    return n;
}

int compareEntry(const uint8_t* k1, uint32_t r1, const uint8_t* k2, uint32_t r2, size_t kl) {
    int c = std::memcmp(k1, k2, kl);
    if (c != 0) return c < 0 ? -1 : 1;
    return r1 < r2 ? -1 : r1 > r2;
}

} // namespace cdx

// ---------------------------------------------------------------------------
// The open file

using cdx::kNone;
using cdx::kPage;
using cdx::Node;
using cdx::NodePtr;

namespace {
constexpr uint64_t kLockOffset = 0x7FFFFFFE;
constexpr size_t kMaxDepth = 32;
constexpr size_t kCacheLimit = 8192;                   // decoded pages kept (a few MiB)
constexpr size_t kRawCacheLimit = (16u << 20) / kPage; // raw pages kept (16 MiB)

struct Tag {
    TagInfo info;
    uint32_t root = 0;
    uint8_t fill = ' ';
};

// A place in a tag: a leaf and a slot in it; leaf 0 = none (past the end).
struct Pos {
    uint32_t leaf = 0;
    int slot = -1;
    bool valid() const { return leaf != 0; }
};

struct PathStep {
    NodePtr node;
    size_t idx = 0; // the entry (child) taken in an interior node; the slot in a leaf
};
using Path = std::vector<PathStep>;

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
} // namespace

struct Cdx::Impl {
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
    uint32_t freeHeadAtLock = 0; // as the write lock found them, to undo a change
    uint64_t fileSizeAtLock = 0;
    uint32_t freeHead = 0;
    uint32_t counter = 0;
    uint64_t epoch = 1;
    uint64_t fileSize = 0;
    // The header page through the file's mapping (local file systems), so the
    // change counter is checked at every move without a read call.
    const volatile uint8_t* head = nullptr;
    Tag dir; // the tag directory, header at 0
    std::vector<Tag> tags;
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
    // Which 64 KiB stretches of the mapping were touched since it was last
    // released (the kernel maps pages around a read in stretches of that size).
    static constexpr unsigned kStretchShift = 16;
    size_t stretchLimit = kRawCacheLimit * kPage >> kStretchShift;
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
        if (pages && off + len <= onDisk) {
            touch(off, len);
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
        if (pages && !flushOnUnlock && off + len <= onDisk) {
            touch(off, len);
            return file.writePagesAt(off, buf, len);
        }
        if (!file.writeAt(off, buf, len)) return false;
        onDisk = std::max<uint64_t>(onDisk, off + len);
        return true;
    }

    // Writes the held pages that lie past the file's end as the write lock
    // found it: nothing in the tree points to them until the other pages
    // follow, so a failure here (a full disk) leaves the index as it was.
    void flushGrowth() {
        std::vector<PendingWrite> keep;
        std::vector<PendingWrite> grow;
        for (PendingWrite& w : pending)
            (w.off >= fileSizeAtLock ? grow : keep).push_back(w);
        if (grow.empty()) return;
        std::sort(grow.begin(), grow.end(),
                  [](const PendingWrite& a, const PendingWrite& b) { return a.off < b.off; });
        for (const PendingWrite& w : grow) {
            if (!file.writeAt(w.off, w.bytes.data(), w.len))
                fail("cannot write index " + path + ": " + file.error());
            onDisk = std::max<uint64_t>(onDisk, w.off + w.len);
        }
        pending = std::move(keep);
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

    // Counts the stretches of the mapping a read or write touches; past the
    // limit the process lets go of the mapped pages, so its resident size
    // stays bounded as the raw page cache's is.
    void touch(uint64_t off, size_t len) {
        const uint64_t last = (off + len - 1) >> kStretchShift;
        for (uint64_t s = off >> kStretchShift; s <= last; ++s) {
            const size_t word = static_cast<size_t>(s >> 6);
            const uint64_t bit = uint64_t{1} << (s & 63);
            if (word >= touched.size()) touched.resize(word + 1 + word / 4);
            if (touched[word] & bit) continue;
            if (touchedCount >= stretchLimit) {
                file.releasePages();
                std::fill(touched.begin(), touched.end(), 0);
                touchedCount = 0;
            }
            touched[word] |= bit;
            ++touchedCount;
        }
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

    // Writes the held pages in offset order, runs of adjacent pages in one call.
    void flushPending() {
        if (pending.empty()) return;
        pendingOrder.resize(pending.size());
        for (uint32_t i = 0; i < pendingOrder.size(); ++i)
            pendingOrder[i] = i;
        std::sort(pendingOrder.begin(), pendingOrder.end(),
                  [&](uint32_t a, uint32_t b) { return pending[a].off < pending[b].off; });
        runBuffer.clear();
        uint64_t runStart = 0;
        bool ok = true;
        auto writeRun = [&] {
            if (ok && !runBuffer.empty()) ok = writeOut(runStart, runBuffer.data(), runBuffer.size());
            runBuffer.clear();
        };
        for (uint32_t i : pendingOrder) {
            const PendingWrite& w = pending[i];
            if (!runBuffer.empty() && runStart + runBuffer.size() != w.off) writeRun();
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
    NodePtr node(const Tag& t, uint32_t off) {
        checkNodeOffset(off);
        if (NodePtr* c = cache.find(off)) {
            if ((*c)->keyLen != t.info.keyLength || (*c)->fill != t.fill)
                fail("corrupt index " + path + ": one page used by two tags");
            return *c;
        }
        std::array<uint8_t, kPage> buf;
        const uint8_t* page = raw.find(off);
        if (!page) {
            if (optimistic) throw cdx::NeedLock{};
            readRaw(off, buf.data(), kPage);
            page = buf.data();
        }
        NodePtr n = takeNode();
        cdx::decodeNodeInto(*n, page, off, t.info.keyLength, t.fill);
        if (page == buf.data() && !pages) raw.put(off, page);
        remember(n);
        return n;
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

    void writeNode(const Tag& t, const NodePtr& n) {
        if (!writeIfFits(t, n)) fail("index page overflow while encoding");
    }

    // Encodes the node and writes it when it fits its page (one pass over a
    // leaf's entries); false, with nothing written, when it does not.
    bool writeIfFits(const Tag& t, const NodePtr& n) {
        uint8_t page[kPage];
        if (n->leaf()) {
            if (!cdx::encodeLeafIfFits(*n, t.info.keyLength, t.fill, page)) return false;
        } else {
            if (n->size() > cdx::interiorCapacity(t.info.keyLength)) return false;
            cdx::encodeInterior(*n, t.info.keyLength, page);
        }
        writeRaw(n->off, page, kPage);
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

    Tag readTagHeader(uint32_t off, bool isDirectory) {
        if (off % kPage != 0 || static_cast<uint64_t>(off) + 1024 > fileSize) {
            std::ostringstream s;
            s << "corrupt index " << path << ": bad tag header pointer 0x" << std::hex << std::uppercase
              << off;
            fail(s.str());
        }
        uint8_t h[1024];
        readRaw(off, h, sizeof h);
        Tag t;
        t.root = cdx::le32(h);
        size_t kl = cdx::le16(h + 12);
        if (kl < 1 || kl > 240) fail("corrupt index " + path + ": key length " + std::to_string(kl));
        if (isDirectory && std::memcmp(h + 20, "RCHB", 4) == 0 &&
            (cdx::le16(h + 16) != 1024 || cdx::le16(h + 18) != kPage))
            fail("index " + path + " uses a page size this driver does not read");
        t.info.keyLength = kl;
        t.info.headerOffset = off;
        uint8_t opt = h[14];
        t.info.unique = opt & 0x01;
        t.info.descending = cdx::le16(h + 502) == 1;
        const char* pool = reinterpret_cast<const char*>(h + 512);
        auto textAt = [pool](size_t pos) {
            if (pos >= 512) return std::string();
            size_t end = pos;
            while (end < 512 && pool[end] != 0)
                ++end;
            return std::string(pool + pos, end - pos);
        };
        size_t keyPos = cdx::le16(h + 508);
        t.info.keyExpr = textAt(keyPos);
        size_t forPos = cdx::le16(h + 504);
        if (forPos == 0) forPos = keyPos + t.info.keyExpr.size() + 1;
        t.info.forExpr = (opt & 0x08) || forPos != 0 ? textAt(forPos) : std::string();
        t.fill = ' ';
        return t;
    }

    void loadDirectory() {
        fileSize = static_cast<uint64_t>(std::max<int64_t>(file.size(), 0));
        onDisk = fileSize;
        if (fileSize < 1024) fail("corrupt index " + path + ": file shorter than its header");
        readFileHead();
        Tag d = readTagHeader(0, true);
        d.info.name = "";
        d.info.type = KeyType::Character;
        // Keep the key types already told to us for tags that are still there.
        std::vector<Tag> old = std::move(tags);
        dir = d;
        std::vector<Tag> found;
        uint64_t guard = fileSize / kPage + 1;
        for (Pos p = first(dir); p.valid(); p = next(dir, p)) {
            if (guard-- == 0) fail("corrupt index " + path + ": loop in the tag directory");
            NodePtr leaf = node(dir, p.leaf);
            uint32_t hdr = leaf->recs[p.slot];
            // A tag header in the directory's own header, or shared by two tags,
            // would let one tree's edits overwrite another's.
            if (hdr < 1024) fail("corrupt index " + path + ": a tag header inside the file header");
            for (const Tag& f : found)
                if (f.info.headerOffset == hdr) fail("corrupt index " + path + ": two tags share a header");
            Tag t = readTagHeader(hdr, false);
            std::string name(reinterpret_cast<const char*>(leaf->keys.data() + p.slot * dir.info.keyLength),
                             dir.info.keyLength);
            t.info.name = tp::trimRight(name);
            for (const Tag& o : old) {
                if (o.info.headerOffset == hdr && o.info.name == t.info.name) {
                    t.info.type = o.info.type;
                    t.fill = o.fill;
                }
            }
            found.push_back(std::move(t));
        }
        std::sort(found.begin(), found.end(),
                  [](const Tag& a, const Tag& b) { return a.info.headerOffset < b.info.headerOffset; });
        tags = std::move(found);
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

    // Re-reads the free-list head and counter; another writer moved them -> stale cache.
    void revalidate() {
        uint32_t f = freeHead, c = counter;
        readFileHead();
        if (f != freeHead || c != counter || directoryStale) {
            dropCache();
            directoryStale = true; // until the directory has been read whole
            loadDirectory();
            directoryStale = false;
        }
    }
    bool directoryStale = false;

    // -- tree navigation ----------------------------------------------------
    Tag& tagAt(size_t i) {
        if (i >= tags.size()) fail("no tag number " + std::to_string(i + 1));
        return tags[i];
    }

    NodePtr rootOf(const Tag& t) { return node(t, t.root); }

    // Leftmost or rightmost leaf.
    NodePtr edgeLeaf(const Tag& t, bool right) {
        NodePtr n = rootOf(t);
        for (size_t depth = 0; !n->leaf(); ++depth) {
            if (depth > kMaxDepth) fail("corrupt index " + path + ": tree too deep (loop)");
            if (n->size() == 0) fail("corrupt index " + path + ": empty interior node");
            n = node(t, right ? n->kids.back() : n->kids.front());
        }
        return n;
    }

    // Steps to a sibling leaf, skipping empty ones (bounded so a loop ends).
    NodePtr siblingLeaf(const Tag& t, const NodePtr& from, bool right) {
        NodePtr n = from;
        uint64_t guard = fileSize / kPage + 1;
        for (;;) {
            uint32_t off = right ? n->right : n->left;
            if (off == kNone) return nullptr;
            NodePtr s = node(t, off);
            if (!s->leaf()) fail("corrupt index " + path + ": leaf sibling is not a leaf");
            if (s->size() > 0) return s;
            if (guard-- == 0) fail("corrupt index " + path + ": loop in the leaf chain");
            n = s;
        }
    }

    Pos first(const Tag& t) {
        NodePtr n = edgeLeaf(t, false);
        if (n->size() == 0) n = siblingLeaf(t, n, true);
        return n ? Pos{n->off, 0} : Pos{};
    }
    Pos last(const Tag& t) {
        NodePtr n = edgeLeaf(t, true);
        if (n->size() == 0) n = siblingLeaf(t, n, false);
        return n ? Pos{n->off, static_cast<int>(n->size()) - 1} : Pos{};
    }

    void checkStep(const Tag& t, const NodePtr& a, size_t ia, const NodePtr& b, size_t ib, bool right) {
        size_t kl = t.info.keyLength;
        int c = cdx::compareEntry(a->keys.data() + ia * kl, a->recs[ia], b->keys.data() + ib * kl,
                                  b->recs[ib], kl);
        if ((right && c >= 0) || (!right && c <= 0)) fail("corrupt index " + path + ": keys out of order");
    }

    Pos next(const Tag& t, Pos p) {
        NodePtr n = node(t, p.leaf);
        if (p.slot + 1 < static_cast<int>(n->size())) return {p.leaf, p.slot + 1};
        if (p.slot < 0 || static_cast<size_t>(p.slot) >= n->size()) fail("cursor outside its leaf");
        NodePtr s = siblingLeaf(t, n, true);
        if (!s) return {};
        checkStep(t, n, p.slot, s, 0, true);
        return {s->off, 0};
    }

    Pos prev(const Tag& t, Pos p) {
        if (!p.valid()) return last(t);
        NodePtr n = node(t, p.leaf);
        if (p.slot > 0) return {p.leaf, p.slot - 1};
        NodePtr s = siblingLeaf(t, n, false);
        if (!s) return {};
        checkStep(t, n, 0, s, s->size() - 1, false);
        return {s->off, static_cast<int>(s->size()) - 1};
    }

    // Index of the first entry of a node for which pred holds (size() when none);
    // entries rise strictly (checked when the page was read), so a binary search does.
    template <class Pred> static size_t firstTrue(const Node& n, size_t kl, Pred& pred) {
        size_t lo = 0, hi = n.size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (pred(n.keys.data() + mid * kl, n.recs[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    // First entry for which pred(key, recno) holds; pred must be false then true in order.
    template <class Pred> Pos lowerBound(const Tag& t, Pred pred) {
        size_t kl = t.info.keyLength;
        NodePtr n = rootOf(t);
        for (size_t depth = 0; !n->leaf(); ++depth) {
            if (depth > kMaxDepth) fail("corrupt index " + path + ": tree too deep (loop)");
            size_t i = firstTrue(*n, kl, pred);
            if (i == n->size()) return {};
            n = node(t, n->kids[i]);
        }
        size_t i = firstTrue(*n, kl, pred);
        if (i < n->size()) return {n->off, static_cast<int>(i)};
        // Only in a tree whose interior entries disagree with the leaves; go on to the right.
        uint64_t guard = fileSize / kPage + 1;
        for (NodePtr s = siblingLeaf(t, n, true); s; s = siblingLeaf(t, s, true)) {
            if (guard-- == 0) fail("corrupt index " + path + ": loop in the leaf chain");
            for (size_t j = 0; j < s->size(); ++j)
                if (pred(s->keys.data() + j * kl, s->recs[j])) return {s->off, static_cast<int>(j)};
        }
        return {};
    }

    // Path from the root to the leaf where (key, recno) is or would go.
    Path pathTo(const Tag& t, const uint8_t* key, uint32_t recno) {
        size_t kl = t.info.keyLength;
        Path path;
        path.reserve(8);
        NodePtr n = rootOf(t);
        for (size_t depth = 0;; ++depth) {
            if (depth > kMaxDepth) fail("corrupt index " + path_() + ": tree too deep (loop)");
            auto atOrAfter = [&](const uint8_t* k, uint32_t r) {
                return cdx::compareEntry(k, r, key, recno, kl) >= 0;
            };
            size_t i = firstTrue(*n, kl, atOrAfter);
            if (n->leaf()) {
                path.push_back({n, i});
                return path;
            }
            if (n->size() == 0) fail("corrupt index " + path_() + ": empty interior node");
            if (i == n->size()) i = n->size() - 1;
            path.push_back({n, i});
            NodePtr c = node(t, n->kids[i]);
            for (const PathStep& s : path)
                if (s.node->off == c->off) fail("corrupt index " + path_() + ": loop in the tree");
            n = c;
        }
    }
    const std::string& path_() const { return path; }

    // -- page allocation ----------------------------------------------------
    uint32_t allocPage() {
        if (freeHead != 0 && freeHead != kNone) {
            uint32_t off = freeHead;
            checkNodeOffset(off);
            uint8_t b[4];
            readRaw(off, b, 4);
            uint32_t nxt = cdx::le32(b);
            if (nxt != 0 && nxt != kNone) checkNodeOffset(nxt);
            freeHead = nxt == kNone ? 0 : nxt;
            changed = true;
            cache.erase(off);
            raw.erase(off);
            return off;
        }
        return allocAtEnd(1);
    }
    uint32_t allocAtEnd(size_t pages) {
        uint64_t off = (fileSize + kPage - 1) / kPage * kPage;
        if (off + pages * kPage > 0xFFFFFE00ULL) fail("index " + path + " is full");
        std::vector<uint8_t> zero(pages * kPage, 0);
        writeRaw(off, zero.data(), zero.size());
        return static_cast<uint32_t>(off);
    }
    void freePage(uint32_t off) {
        uint8_t page[kPage] = {};
        cdx::putLe32(page, freeHead);
        writeRaw(off, page, kPage);
        freeHead = off;
        cache.erase(off);
        ++epoch;
    }

    NodePtr newNode(const Tag& t, bool leaf) {
        NodePtr n = takeNode();
        n->keys.clear();
        n->recs.clear();
        n->kids.clear();
        n->left = n->right = kNone;
        n->params = {};
        n->storedFree = n->computedFree = 0;
        n->off = allocPage();
        n->keyLen = t.info.keyLength;
        n->fill = t.fill;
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

    // -- tree changes --------------------------------------------------------
    bool fits(const Tag& t, const Node& n) {
        if (n.leaf()) return cdx::leafFits(n, 0, n.size(), t.info.keyLength, t.fill);
        return n.size() <= cdx::interiorCapacity(t.info.keyLength);
    }

    bool atMostHalfFull(const Tag& t, const Node& n) {
        const size_t kl = t.info.keyLength;
        if (!n.leaf()) return 2 * n.size() <= cdx::interiorCapacity(kl);
        const cdx::LeafParams p = cdx::leafParams(kl, cdx::maxRecno(n, 0, n.size()));
        return 2 * cdx::leafBytes(n, 0, n.size(), kl, t.fill, p) <= static_cast<long>(kPage - 24);
    }

    // Whether the entries of a and then b fit in one page, worked out without
    // building the merged node (most neighbours are too full to merge).
    bool mergeFits(const Tag& t, const Node& a, const Node& b) {
        const size_t kl = t.info.keyLength;
        if (!a.leaf()) return a.size() + b.size() <= cdx::interiorCapacity(kl);
        if (a.size() == 0 || b.size() == 0) return fits(t, a.size() ? a : b);
        const cdx::LeafParams p =
            cdx::leafParams(kl, std::max(cdx::maxRecno(a, 0, a.size()), cdx::maxRecno(b, 0, b.size())));
        long bytes =
            cdx::leafBytes(a, 0, a.size(), kl, t.fill, p) + cdx::leafBytes(b, 0, b.size(), kl, t.fill, p);
        // b's first key is counted whole; after a's last it shares their common prefix.
        const uint8_t* last = a.keys.data() + (a.size() - 1) * kl;
        const uint8_t* first = b.keys.data();
        bytes -= static_cast<long>(cdx::dupOf(last, first, kl, cdx::trailOf(first, kl, t.fill)));
        return bytes <= static_cast<long>(kPage - 24);
    }

    static void setEntryFromChild(Node& parent, size_t i, const Node& child, size_t kl) {
        std::memcpy(parent.keys.data() + i * kl, child.keys.data() + (child.size() - 1) * kl, kl);
        parent.recs[i] = child.recs.back();
    }

    // Nodes stay in the cache as changed, so they grow by one entry at a time
    // rather than doubling: the cache's memory stays what its pages need.
    static void insertEntry(Node& n, size_t i, const uint8_t* key, uint32_t rec, uint32_t kid, size_t kl) {
        if (n.keys.size() + kl > n.keys.capacity()) n.keys.reserve(n.keys.size() + kl);
        if (n.recs.size() == n.recs.capacity()) n.recs.reserve(n.recs.size() + 1);
        if (!n.leaf() && n.kids.size() == n.kids.capacity()) n.kids.reserve(n.kids.size() + 1);
        n.keys.insert(n.keys.begin() + i * kl, key, key + kl);
        n.recs.insert(n.recs.begin() + i, rec);
        if (!n.leaf()) n.kids.insert(n.kids.begin() + i, kid);
    }
    static void eraseEntry(Node& n, size_t i, size_t kl) {
        n.keys.erase(n.keys.begin() + i * kl, n.keys.begin() + (i + 1) * kl);
        n.recs.erase(n.recs.begin() + i);
        if (!n.leaf()) n.kids.erase(n.kids.begin() + i);
    }

    // Moves entries [from, end) of `a` to the front of `b`.
    static void moveTail(Node& a, size_t from, Node& b, size_t kl) {
        b.keys.insert(b.keys.begin(), a.keys.begin() + from * kl, a.keys.end());
        b.recs.insert(b.recs.begin(), a.recs.begin() + from, a.recs.end());
        if (!a.leaf()) b.kids.insert(b.kids.begin(), a.kids.begin() + from, a.kids.end());
        a.keys.resize(from * kl);
        a.recs.resize(from);
        if (!a.leaf()) a.kids.resize(from);
        a.keys.shrink_to_fit();
        a.recs.shrink_to_fit();
        a.kids.shrink_to_fit();
    }

    void relinkLeftOf(uint32_t off, uint32_t newLeft, bool leaf) { relink(off, 4, newLeft, leaf); }
    void relinkRightOf(uint32_t off, uint32_t newRight, bool leaf) { relink(off, 8, newRight, leaf); }

    // Sets one sibling pointer (page byte 4: left, 8: right) of a neighbour
    // in its page as it stands: a split changes only that pointer of the page
    // beside it, which need not be decoded and encoded again for it.
    void relink(uint32_t off, size_t at, uint32_t to, bool leaf) {
        if (off == kNone) return;
        checkNodeOffset(off);
        uint8_t page[kPage];
        if (const uint8_t* r = raw.find(off))
            std::memcpy(page, r, kPage);
        else
            readRaw(off, page, kPage);
        const uint16_t attr = cdx::le16(page);
        if (attr > 3 || ((attr & 2) != 0) != leaf)
            fail("corrupt index " + path + ": a sibling pointer leads to another kind of page");
        cdx::putLe32(page + at, to);
        NodePtr s;
        if (NodePtr* c = cache.find(off)) {
            s = writable(*c);
            (at == 4 ? s->left : s->right) = to;
        }
        writeRaw(off, page, kPage);
        if (s) remember(s);
        ++epoch;
    }

    // Resets the parents' entries to the last entries of the changed children, upward from level `lvl`.
    void refreshUp(const Tag& t, Path& path, size_t lvl) {
        size_t kl = t.info.keyLength;
        for (size_t l = lvl; l > 0; --l) {
            Node& child = *path[l].node;
            if (child.size() == 0) return;
            const Node& was = *path[l - 1].node;
            size_t i = path[l - 1].idx;
            const uint8_t* last = child.keys.data() + (child.size() - 1) * kl;
            if (std::memcmp(was.keys.data() + i * kl, last, kl) == 0 && was.recs[i] == child.recs.back())
                return;
            NodePtr parent = writable(path[l - 1].node);
            setEntryFromChild(*parent, i, child, kl);
            markLevel(*parent, l - 1);
            path[l - 1].node = parent;
            writeNode(t, parent);
        }
    }

    // Where a leaf must be split: 0 when all its entries fit one page, else the
    // first entry of the right half, as near the middle as lets both halves
    // fit. Each entry's stored bytes are measured once; a half's size then
    // follows from sums (its first entry is stored whole).
    size_t leafSplit(const Tag& t, const Node& n) {
        const size_t kl = t.info.keyLength, count = n.size();
        const long room = static_cast<long>(kPage - 24);
        fresh.resize(count + 1);
        whole.resize(count + 1);
        maxFrom.resize(count + 1);
        fresh[0] = 0; // running sums: fresh[i] = bytes of entries [0, i) after their predecessor
        maxFrom[count] = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* k = n.keys.data() + i * kl;
            const size_t trail = cdx::trailOf(k, kl, t.fill);
            whole[i] = static_cast<long>(kl - trail);
            const size_t dup = i > 0 ? cdx::dupOf(k - kl, k, kl, trail) : 0;
            fresh[i + 1] = fresh[i] + static_cast<long>(kl - trail - dup);
        }
        for (size_t i = count; i-- > 0;)
            maxFrom[i] = std::max(maxFrom[i + 1], n.recs[i]);
        auto infoBytes = [&](uint32_t maxRec) { return static_cast<long>(cdx::leafParams(kl, maxRec).n); };
        if (fresh[count] + static_cast<long>(count) * infoBytes(maxFrom[0]) <= room) return 0;
        // Running maximum of the left part, filled as far as the search needs it.
        auto fitsSplit = [&](size_t s, uint32_t maxLeft) {
            const long left = fresh[s] + static_cast<long>(s) * infoBytes(maxLeft);
            const long right =
                fresh[count] - fresh[s + 1] + whole[s] + static_cast<long>(count - s) * infoBytes(maxFrom[s]);
            return left <= room && right <= room;
        };
        leftMax.resize(count + 1);
        leftMax[0] = 0;
        for (size_t i = 0; i < count; ++i)
            leftMax[i + 1] = std::max(leftMax[i], n.recs[i]);
        for (size_t d = 0; d < count; ++d) {
            for (long s : {static_cast<long>(count / 2) - static_cast<long>(d),
                           static_cast<long>(count / 2) + static_cast<long>(d)}) {
                if (s < 1 || s >= static_cast<long>(count)) continue;
                if (fitsSplit(static_cast<size_t>(s), leftMax[static_cast<size_t>(s)]))
                    return static_cast<size_t>(s);
            }
        }
        fail("cannot split an index leaf");
    }
    std::vector<long> fresh, whole;
    std::vector<uint32_t> maxFrom, leftMax;

    // A node's root bit follows from where the walk found it (the top of the
    // path is the tag's root), never from the page's own word: a page that
    // lost or gained the bit is written back right.
    static void markLevel(Node& n, size_t lvl) {
        n.attr = static_cast<uint16_t>((n.attr & 2) | (lvl == 0 ? 1 : 0));
    }

    // The node at path[lvl] was changed in memory (a copy); write it, splitting as needed.
    void settle(const Tag& t, Path& path, size_t lvl) {
        size_t kl = t.info.keyLength;
        NodePtr n = path[lvl].node;
        markLevel(*n, lvl);
        size_t leafCut = 0;
        if (n->leaf() ? (leafCut = leafSplit(t, *n)) == 0 : n->size() <= cdx::interiorCapacity(kl)) {
            writeNode(t, n);
            refreshUp(t, path, lvl);
            return;
        }
        if (lvl == 0) {
            // The root keeps its page: its entries move to a new page under it.
            NodePtr moved = newNode(t, n->leaf());
            moved->keys = n->keys;
            moved->recs = n->recs;
            moved->kids = n->kids;
            moved->left = moved->right = kNone;
            markLevel(*moved, 1);
            auto root = std::make_shared<Node>();
            root->off = n->off;
            root->keyLen = kl;
            root->fill = t.fill;
            root->attr = 1;
            root->left = root->right = kNone;
            root->keys.assign(kl, 0);
            root->recs.assign(1, 0);
            root->kids.assign(1, moved->off);
            setEntryFromChild(*root, 0, *moved, kl);
            path[lvl].node = moved;
            path.insert(path.begin() + lvl, PathStep{root, 0});
            ++lvl;
            n = moved;
        }
        // Split into n and a new right neighbour r, each as full as fits from the middle.
        const size_t cut = n->leaf() ? leafCut : n->size() / 2;
        NodePtr r = newNode(t, n->leaf());
        moveTail(*n, cut, *r, kl);
        r->left = n->off;
        r->right = n->right;
        relinkLeftOf(n->right, r->off, n->leaf());
        n->right = r->off;
        writeNode(t, r);
        writeNode(t, n);
        markLevel(*r, lvl);
        NodePtr parent = writable(path[lvl - 1].node);
        size_t pi = path[lvl - 1].idx;
        setEntryFromChild(*parent, pi, *n, kl);
        insertEntry(*parent, pi + 1, r->keys.data() + (r->size() - 1) * kl, r->recs.back(), r->off, kl);
        path[lvl - 1].node = parent;
        path.resize(lvl);
        settle(t, path, lvl - 1);
    }

    // The node at path[lvl] lost an entry (copy in memory); write it, merging,
    // freeing or splitting as needed. A compact leaf can grow when it loses an
    // entry (the key after the removed one may share less with its new
    // predecessor), so a leaf that no longer fits its page is split as an
    // insertion would split it.
    void shrink(const Tag& t, Path& path, size_t lvl) {
        size_t kl = t.info.keyLength;
        NodePtr n = path[lvl].node;
        markLevel(*n, lvl);
        if (n->leaf() && !fits(t, *n)) {
            settle(t, path, lvl);
            return;
        }
        if (lvl == 0) {
            if (n->size() == 0 && !n->leaf()) {
                n->attr = 3; // an emptied interior root becomes an empty root leaf
                n->kids.clear();
            }
            // A root with a single child takes the child's place.
            for (size_t depth = 0; !n->leaf() && n->size() == 1; ++depth) {
                if (depth > kMaxDepth || n->kids[0] == n->off)
                    fail("corrupt index " + path_() + ": loop in the tree");
                NodePtr only = node(t, n->kids[0]);
                auto up = std::make_shared<Node>(*only);
                up->off = n->off;
                up->attr = static_cast<uint16_t>(only->attr | 1);
                up->left = up->right = kNone;
                freePage(only->off);
                n = up;
            }
            writeNode(t, n);
            return;
        }
        NodePtr parent = writable(path[lvl - 1].node);
        size_t pi = path[lvl - 1].idx;
        if (n->size() == 0) {
            relinkRightOf(n->left, n->right, n->leaf());
            relinkLeftOf(n->right, n->left, n->leaf());
            freePage(n->off);
            eraseEntry(*parent, pi, kl);
            path[lvl - 1].node = parent;
            path.resize(lvl);
            shrink(t, path, lvl - 1);
            return;
        }
        // Merge with a neighbour under the same parent when both fit in one page;
        // only a node at most half full is worth it (a fuller one is left as it
        // is, and its neighbours are not even read).
        for (int side : {+1, -1}) {
            if (!atMostHalfFull(t, *n)) break;
            long si = static_cast<long>(pi) + side;
            if (si < 0 || si >= static_cast<long>(parent->size())) continue;
            NodePtr sib = node(t, parent->kids[si]);
            Node& leftN = side > 0 ? *n : *sib;
            const Node& rightN = side > 0 ? *sib : *n;
            if (leftN.leaf() != rightN.leaf() || !mergeFits(t, leftN, rightN)) continue;
            Node merged = leftN;
            merged.keys.insert(merged.keys.end(), rightN.keys.begin(), rightN.keys.end());
            merged.recs.insert(merged.recs.end(), rightN.recs.begin(), rightN.recs.end());
            merged.kids.insert(merged.kids.end(), rightN.kids.begin(), rightN.kids.end());
            auto keep = std::make_shared<Node>(std::move(merged));
            keep->right = rightN.right;
            markLevel(*keep, lvl);
            uint32_t gone = rightN.off;
            relinkLeftOf(rightN.right, keep->off, keep->leaf());
            freePage(gone);
            writeNode(t, keep);
            size_t keepIdx = side > 0 ? pi : static_cast<size_t>(si);
            setEntryFromChild(*parent, keepIdx, *keep, kl);
            eraseEntry(*parent, keepIdx + 1, kl);
            path[lvl - 1].node = parent;
            path[lvl - 1].idx = keepIdx;
            path.resize(lvl);
            shrink(t, path, lvl - 1);
            return;
        }
        writeNode(t, n);
        refreshUp(t, path, lvl);
    }

    bool insertKey(Tag& t, const uint8_t* key, uint32_t recno) {
        size_t kl = t.info.keyLength;
        if (t.info.unique) {
            Pos p = lowerBound(t, [&](const uint8_t* k, uint32_t) { return std::memcmp(k, key, kl) >= 0; });
            if (p.valid() && std::memcmp(node(t, p.leaf)->keys.data() + p.slot * kl, key, kl) == 0)
                return false;
        }
        Path path = pathTo(t, key, recno);
        PathStep& leafStep = path.back();
        const Node& leaf = *leafStep.node;
        if (leafStep.idx < leaf.size() && cdx::compareEntry(leaf.keys.data() + leafStep.idx * kl,
                                                            leaf.recs[leafStep.idx], key, recno, kl) == 0)
            return false;
        NodePtr n = writable(leafStep.node);
        insertEntry(*n, leafStep.idx, key, recno, 0, kl);
        leafStep.node = n;
        settle(t, path, path.size() - 1);
        return true;
    }

    bool removeKey(Tag& t, const uint8_t* key, uint32_t recno) {
        size_t kl = t.info.keyLength;
        Path path = pathTo(t, key, recno);
        PathStep& leafStep = path.back();
        const Node& leaf = *leafStep.node;
        if (leafStep.idx >= leaf.size() || cdx::compareEntry(leaf.keys.data() + leafStep.idx * kl,
                                                             leaf.recs[leafStep.idx], key, recno, kl) != 0)
            return false;
        NodePtr n = writable(leafStep.node);
        eraseEntry(*n, leafStep.idx, kl);
        leafStep.node = n;
        shrink(t, path, path.size() - 1);
        return true;
    }

    // Every page of a tag's tree, for freeing it.
    void collectPages(const Tag& t, uint32_t off, std::vector<uint32_t>& out,
                      std::unordered_set<uint32_t>& seen, size_t depth) {
        if (depth > kMaxDepth) fail("corrupt index " + path + ": tree too deep (loop)");
        if (!seen.insert(off).second) fail("corrupt index " + path + ": page reached twice");
        NodePtr n = node(t, off);
        out.push_back(off);
        if (!n->leaf())
            for (uint32_t k : n->kids)
                collectPages(t, k, out, seen, depth + 1);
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
        if (shared) {
            if (!file.lockWait(kLockOffset, 1, write))
                fail("cannot lock index " + path + ": " + file.error());
            try {
                revalidate();
            } catch (...) {
                file.unlock(kLockOffset, 1);
                throw;
            }
        }
        lockDepth = 1;
        writeLocked = write;
        changed = false;
        wroteThrough = false;
        freeHeadAtLock = freeHead;
        fileSizeAtLock = fileSize;
    }

    void unlock() {
        if (lockDepth <= 0) return;
        if (--lockDepth > 0) return;
        bool wasWrite = writeLocked;
        writeLocked = false;
        bool ok = true;
        std::string err;
        if (wasWrite && !pending.empty()) {
            try {
                flushPending();
            } catch (const CdxError& e) {
                // Cached pages may no longer match the file.
                ok = false;
                err = e.what();
                dropCache();
            }
        }
        if (wasWrite && changed) {
            // Bumped even after a failed write, so other processes drop what they cached.
            if (shared) ++counter;
            uint8_t b[8];
            cdx::putLe32(b, freeHead);
            cdx::putBe32(b + 4, counter);
            if (!file.writeHeadAt(4, b, 8)) {
                if (ok) err = file.error();
                ok = false;
            } else if (ok && flushOnUnlock && !file.sync()) {
                ok = false;
                err = file.error();
            }
            changed = false;
        }
        if (shared) file.unlock(kLockOffset, 1);
        if (!ok)
            fail(err.rfind("cannot write index ", 0) == 0 ? err : "cannot write index " + path + ": " + err);
    }
};

// ---------------------------------------------------------------------------
// Cdx

namespace {
struct LockGuard {
    LockGuard(Cdx::Impl& d, bool write) : d_(d) { d_.lock(write); }
    ~LockGuard() noexcept(false) {
        if (std::uncaught_exceptions() > 0) {
            try {
                d_.unlock();
            } catch (...) {
            }
        } else {
            d_.unlock();
        }
    }
    Cdx::Impl& d_;
};

void writeTagHeader(Cdx::Impl& d, uint32_t off, const TagInfo& info, uint32_t root, bool directory) {
    uint8_t h[1024] = {};
    cdx::putLe32(h, root);
    if (directory) {
        cdx::putLe32(h + 4, d.freeHead);
        cdx::putBe32(h + 8, d.counter);
    }
    cdx::putLe16(h + 12, static_cast<uint16_t>(info.keyLength));
    uint8_t opt = directory ? 0xE0 : 0x60;
    if (info.unique) opt |= 0x01;
    if (!info.forExpr.empty()) opt |= 0x08;
    h[14] = opt;
    h[15] = 0x01;
    cdx::putLe16(h + 16, 1024);
    cdx::putLe16(h + 18, static_cast<uint16_t>(kPage));
    if (directory) std::memcpy(h + 20, "RCHB", 4);
    cdx::putLe16(h + 502, info.descending ? 1 : 0);
    size_t keyLen = info.keyExpr.size() + 1;
    size_t forLen = info.forExpr.size() + 1;
    if (keyLen + forLen > 512) throw CdxError("key and condition expressions are too long");
    cdx::putLe16(h + 504, static_cast<uint16_t>(keyLen));
    cdx::putLe16(h + 506, static_cast<uint16_t>(forLen));
    cdx::putLe16(h + 508, 0);
    cdx::putLe16(h + 510, static_cast<uint16_t>(keyLen));
    std::memcpy(h + 512, info.keyExpr.data(), info.keyExpr.size());
    std::memcpy(h + 512 + keyLen, info.forExpr.data(), info.forExpr.size());
    d.writeRaw(off, h, sizeof h);
}
} // namespace

Cdx::Cdx() : d_(std::make_unique<Impl>()) {}
Cdx::~Cdx() = default;

void Cdx::open(const std::string& path, bool shared, bool readOnly) {
    close();
    Impl& d = *d_;
    d.path = path;
    d.shared = shared;
    d.readOnly = readOnly;
    if (!d.file.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite))
        throw CdxError("cannot open index " + path + ": " + d.file.error());
    if (::flock(d.file.fd(), (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        d.file.close();
        throw CdxError("index " + path + " is in use");
    }
    try {
        if (shared) d.file.lockWait(kLockOffset, 1, false);
        d.loadDirectory();
        if (shared) d.file.unlock(kLockOffset, 1);
        d.head = d.file.mapHead(kPage);
        d.mapFile();
    } catch (...) {
        d.file.close();
        d.tags.clear();
        d.cache.clear();
        d.raw.clear();
        throw;
    }
}

void Cdx::create(const std::string& path, bool shared) {
    close();
    Impl& d = *d_;
    d.path = path;
    d.shared = shared;
    d.readOnly = false;
    if (!d.file.create(path, false)) throw CdxError("cannot create index " + path + ": " + d.file.error());
    if (::flock(d.file.fd(), (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        d.file.close();
        throw CdxError("index " + path + " is in use");
    }
    try {
        // The file is empty: nothing to re-validate, so the byte lock is taken by hand.
        if (shared && !d.file.lockWait(kLockOffset, 1, true))
            throw CdxError("cannot lock index " + path + ": " + d.file.error());
        struct Unlock {
            Impl& d;
            bool on;
            ~Unlock() {
                if (on) d.file.unlock(kLockOffset, 1);
            }
        } unlockLater{d, shared};
        d.file.truncate(0);
        d.fileSize = 0;
        d.onDisk = 0;
        d.freeHead = 0;
        d.counter = 0;
        d.cache.clear();
        d.raw.clear();
        d.tags.clear();
        TagInfo di;
        di.keyLength = 10;
        d.fileSize = 0;
        writeTagHeader(d, 0, di, 0x400, true);
        Node root;
        root.off = 0x400;
        root.attr = 3;
        uint8_t page[kPage];
        cdx::encodeLeaf(root, 10, ' ', page);
        d.writeRaw(0x400, page, kPage);
        d.dir = Tag{};
        d.dir.info = di;
        d.dir.root = 0x400;
        d.dir.fill = ' ';
        ++d.epoch;
        if (d.flushOnUnlock && !d.file.sync())
            throw CdxError("cannot write index " + path + ": " + d.file.error());
        d.changed = false;
        d.head = d.file.mapHead(kPage);
        d.mapFile();
    } catch (...) {
        d.file.close();
        throw;
    }
}

void Cdx::close() {
    Impl& d = *d_;
    try {
        d.flushPending();
    } catch (const CdxError&) {
    }
    d.pending.clear();
    d.head = nullptr;
    d.pages = nullptr;
    d.onDisk = 0;
    d.file.close();
    d.tags.clear();
    d.cache.clear();
    d.raw.clear();
    d.lockDepth = 0;
    d.writeLocked = false;
    ++d.epoch;
}

bool Cdx::isOpen() const {
    return d_->file.isOpen();
}
const std::string& Cdx::path() const {
    return d_->path;
}
size_t Cdx::tagCount() const {
    return d_->tags.size();
}
TagInfo Cdx::tag(size_t index) const {
    if (index >= d_->tags.size()) throw CdxError("no tag number " + std::to_string(index + 1));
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
        throw CdxError("tag " + t.info.name + " has key length " + std::to_string(t.info.keyLength) +
                       ", not that of a numeric or date key");
    t.info.type = type;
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
    d_->optimisticReads = on;
}
void Cdx::setMappedHold(size_t bytes) {
    d_->stretchLimit = std::max<size_t>(1, bytes >> Impl::kStretchShift);
}
bool Cdx::mapped() const {
    return d_->pages != nullptr;
}
void Cdx::setFlushOnUnlock(bool on) {
    d_->flushOnUnlock = on;
}
uint32_t Cdx::changeCounter() const {
    return d_->counter;
}

namespace {
// Drops the page cache when the scope is left by an exception: part of a change
// may not have reached the file, so it is read afresh next time.
struct DropCacheOnError {
    explicit DropCacheOnError(Cdx::Impl& d) : d_(d) {}
    ~DropCacheOnError() {
        if (std::uncaught_exceptions() > count_) {
            d_.dropCache();
        }
    }
    Cdx::Impl& d_;
    int count_ = std::uncaught_exceptions();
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
    // A tag of the same name is replaced.
    if (int old = findTag(def.name); old >= 0) dropTag(static_cast<size_t>(old));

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

void Cdx::dropTag(size_t index) {
    Impl& d = *d_;
    DropCacheOnError guard(d);
    LockGuard g(d, true);
    Tag t = d.tagAt(index);
    std::string dirKey = tp::padRight(t.info.name, d.dir.info.keyLength);
    d.removeKey(d.dir, reinterpret_cast<const uint8_t*>(dirKey.data()), t.info.headerOffset);
    if (!d.shared) {
        // Other processes cannot be reading it: its pages can be reused.
        std::vector<uint32_t> pages;
        std::unordered_set<uint32_t> seen;
        d.collectPages(t, t.root, pages, seen, 0);
        for (uint32_t p : pages)
            d.freePage(p);
        d.freePage(t.info.headerOffset);
        d.freePage(t.info.headerOffset + kPage);
    }
    d.tags.erase(d.tags.begin() + static_cast<long>(index));
    ++d.epoch;
}

bool Cdx::insertKey(size_t tag, std::string_view key, uint32_t recno) {
    Impl& d = *d_;
    LockGuard g(d, true);
    Tag& t = d.tagAt(tag);
    if (key.size() != t.info.keyLength) throw CdxError("key of the wrong length for tag " + t.info.name);
    try {
        return d.insertKey(t, reinterpret_cast<const uint8_t*>(key.data()), recno);
    } catch (...) {
        // Nothing of a failed change is written: every write of this write lock
        // is dropped (the other tags' changes of the same row too).
        d.discardPending();
        throw;
    }
}

bool Cdx::removeKey(size_t tag, std::string_view key, uint32_t recno) {
    Impl& d = *d_;
    LockGuard g(d, true);
    Tag& t = d.tagAt(tag);
    if (key.size() != t.info.keyLength) throw CdxError("key of the wrong length for tag " + t.info.name);
    try {
        return d.removeKey(t, reinterpret_cast<const uint8_t*>(key.data()), recno);
    } catch (...) {
        // Nothing of a failed change is written: every write of this write lock
        // is dropped (the other tags' changes of the same row too).
        d.discardPending();
        throw;
    }
}

void Cdx::writeNewPages() {
    Impl& d = *d_;
    if (d.writeLocked && d.lockDepth > 0) d.flushGrowth();
}

bool Cdx::discardWrites() {
    Impl& d = *d_;
    if (!d.writeLocked || d.lockDepth <= 0) return true;
    return d.discardPending();
}

uint64_t Cdx::keyCount(size_t tag) {
    Impl& d = *d_;
    LockGuard g(d, false);
    const Tag& t = d.tagAt(tag);
    uint64_t count = 0;
    uint64_t guard = d.fileSize / kPage + 1;
    NodePtr n = d.edgeLeaf(t, false);
    while (n) {
        if (guard-- == 0) throw CdxError("corrupt index " + d.path + ": loop in the leaf chain");
        count += n->size();
        if (n->right == kNone) break;
        n = d.node(t, n->right);
        if (!n->leaf()) throw CdxError("corrupt index " + d.path + ": leaf sibling is not a leaf");
    }
    return count;
}

std::vector<std::string> Cdx::verifyTag(size_t tag) {
    Impl& d = *d_;
    LockGuard g(d, false);
    const Tag& t = d.tagAt(tag);
    const size_t kl = t.info.keyLength;
    std::vector<std::string> problems;
    auto hex = [](uint32_t v) {
        std::ostringstream s;
        s << "0x" << std::hex << std::uppercase << v;
        return s.str();
    };
    // Breadth first, level by level; each level must equal its sibling chain.
    std::vector<uint32_t> levelNodes{t.root};
    bool isRootLevel = true;
    std::unordered_set<uint32_t> seen;
    for (size_t depth = 0; !levelNodes.empty(); ++depth) {
        if (depth > kMaxDepth) {
            problems.push_back("tree too deep");
            break;
        }
        std::vector<uint32_t> below;
        bool leafLevel = false;
        std::vector<uint8_t> lastKey;
        uint32_t lastRec = 0;
        for (size_t i = 0; i < levelNodes.size(); ++i) {
            uint32_t off = levelNodes[i];
            if (!seen.insert(off).second) {
                problems.push_back("page " + hex(off) + " reached twice");
                return problems;
            }
            NodePtr n = d.node(t, off);
            if (i == 0) leafLevel = n->leaf();
            if (n->leaf() != leafLevel)
                problems.push_back("page " + hex(off) + ": leaves and interior mixed");
            if (n->root() != isRootLevel) problems.push_back("page " + hex(off) + ": wrong root bit");
            uint32_t wantLeft = i > 0 ? levelNodes[i - 1] : kNone;
            uint32_t wantRight = i + 1 < levelNodes.size() ? levelNodes[i + 1] : kNone;
            if (n->left != wantLeft || n->right != wantRight)
                problems.push_back("page " + hex(off) + ": sibling pointers do not match the level");
            if (n->size() == 0 && !(isRootLevel && n->leaf()))
                problems.push_back("page " + hex(off) + ": empty");
            if (n->leaf()) {
                cdx::LeafParams p = n->params;
                if (p.rb + p.db + p.tb != 8 * p.n) problems.push_back("page " + hex(off) + ": leaf bits");
                if (n->storedFree != n->computedFree) problems.push_back("page " + hex(off) + ": free count");
            }
            for (size_t j = 0; j < n->size(); ++j) {
                const uint8_t* k = n->keys.data() + j * kl;
                if (!lastKey.empty() && cdx::compareEntry(lastKey.data(), lastRec, k, n->recs[j], kl) >= 0)
                    problems.push_back("page " + hex(off) + ": keys out of order");
                lastKey.assign(k, k + kl);
                lastRec = n->recs[j];
            }
            if (!n->leaf()) {
                for (size_t j = 0; j < n->size(); ++j) {
                    NodePtr c = d.node(t, n->kids[j]);
                    // The entry must equal the last entry of the child's subtree.
                    NodePtr walk = c;
                    size_t guard = 0;
                    while (!walk->leaf() && walk->size() > 0 && guard++ < kMaxDepth)
                        walk = d.node(t, walk->kids.back());
                    if (walk->size() == 0 || cdx::compareEntry(n->keys.data() + j * kl, n->recs[j],
                                                               walk->keys.data() + (walk->size() - 1) * kl,
                                                               walk->recs.back(), kl) != 0)
                        problems.push_back("page " + hex(off) + ": entry " + std::to_string(j) +
                                           " is not its child's last key");
                    below.push_back(n->kids[j]);
                }
            }
        }
        levelNodes = std::move(below);
        isRootLevel = false;
    }
    return problems;
}

std::vector<std::string> Cdx::verifyFile() {
    Impl& d = *d_;
    LockGuard g(d, false);
    std::vector<std::string> problems;
    auto hex = [](uint64_t v) {
        std::ostringstream s;
        s << "0x" << std::hex << std::uppercase << v;
        return s.str();
    };
    // Every page that belongs somewhere: the file header, the tag headers and the trees.
    std::unordered_set<uint32_t> used{0, static_cast<uint32_t>(kPage)};
    auto tree = [&](const Tag& t) {
        std::vector<uint32_t> pages;
        std::unordered_set<uint32_t> seen;
        try {
            d.collectPages(t, t.root, pages, seen, 0);
        } catch (const CdxError&) {
            // The tree's own check says what is wrong with it.
        }
        used.insert(pages.begin(), pages.end());
    };
    tree(d.dir);
    for (const Tag& t : d.tags) {
        used.insert(t.info.headerOffset);
        used.insert(t.info.headerOffset + static_cast<uint32_t>(kPage));
        tree(t);
    }
    // The free list: in range, on page bounds, no loop, no page that is also in use.
    std::unordered_set<uint32_t> free;
    uint32_t off = d.freeHead;
    while (off != 0 && off != kNone) {
        if (off % kPage != 0 || off < 1024 || static_cast<uint64_t>(off) + kPage > d.fileSize) {
            problems.push_back("free list: bad page pointer " + hex(off));
            break;
        }
        if (!free.insert(off).second) {
            problems.push_back("free list: loop at page " + hex(off));
            break;
        }
        if (used.count(off)) problems.push_back("free list: page " + hex(off) + " is also in use");
        uint8_t b[4];
        d.readRaw(off, b, 4);
        off = cdx::le32(b);
    }
    // Tag headers that the directory does not list: tags lost to the program.
    for (uint64_t p = 1024; p + 1024 <= d.fileSize; p += kPage) {
        const auto at = static_cast<uint32_t>(p);
        if (used.count(at) || free.count(at)) continue;
        uint8_t h[1024];
        d.readRaw(p, h, sizeof h);
        const size_t kl = cdx::le16(h + 12), exprLen = cdx::le16(h + 510);
        const bool looksLikeTag = h[15] == 0x01 && (h[14] & 0xE0) == 0x60 && kl >= 1 && kl <= 240 &&
                                  cdx::le16(h + 502) <= 1 && exprLen >= 2 && exprLen <= 512 &&
                                  cdx::le16(h + 508) == 0 && h[512 + exprLen - 1] == 0 && h[512] >= 0x20 &&
                                  cdx::le32(h) % kPage == 0 && cdx::le32(h) >= 1024;
        if (!looksLikeTag) continue;
        std::string expr(reinterpret_cast<const char*>(h + 512), exprLen - 1);
        for (char& c : expr)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
        problems.push_back("the tag with header at " + hex(at) + " (key " + expr +
                           ") is not in the tag directory");
        p += kPage; // its second page
    }
    return problems;
}

// ---------------------------------------------------------------------------
// Cursor

CdxCursor::CdxCursor(Cdx& cdx, size_t tag) : cdx_(cdx), tag_(tag) {}

namespace {
// Runs a read operation. Shared, with nothing locked yet: when the change counter
// has not moved and every page needed is cached, the cached pages are the index as
// it stood at the last change, and the operation runs without the byte lock (one
// read of the counter instead of lock, read, unlock). A page missing from the
// cache means a disk read, which is only done under the read lock: the operation
// then runs again, locked.
template <class F> auto readOp(Cdx::Impl& d, F&& f) -> decltype(f()) {
    if (d.optimisticReads && d.shared && d.lockDepth == 0 && d.file.isOpen() && d.countersUnchanged()) {
        d.optimistic = true;
        d.lockDepth = 1;
        try {
            auto r = f();
            d.optimistic = false;
            d.lockDepth = 0;
            return r;
        } catch (const cdx::NeedLock&) {
            d.optimistic = false;
            d.lockDepth = 0;
        } catch (...) {
            d.optimistic = false;
            d.lockDepth = 0;
            throw;
        }
    }
    LockGuard g(d, false);
    return f();
}
} // namespace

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
    epoch_ = d.epoch;
    leaf_ = leaf;
    slot_ = slot;
}

bool CdxCursor::first() {
    Cdx::Impl& d = *cdx_.d_;
    return readOp(d, [&] {
        const Tag& t = d.tagAt(tag_);
        Pos p = t.info.descending ? d.last(t) : d.first(t);
        place(d, tag_, p.leaf, p.slot);
        return valid_;
    });
}

bool CdxCursor::last() {
    Cdx::Impl& d = *cdx_.d_;
    return readOp(d, [&] {
        const Tag& t = d.tagAt(tag_);
        Pos p = t.info.descending ? d.first(t) : d.last(t);
        place(d, tag_, p.leaf, p.slot);
        return valid_;
    });
}

bool CdxCursor::step(bool forward) {
    if (!valid_) return false;
    Cdx::Impl& d = *cdx_.d_;
    return readOp(d, [&] {
        const Tag& t = d.tagAt(tag_);
        const size_t kl = t.info.keyLength;
        const auto* k = reinterpret_cast<const uint8_t*>(key_.data());
        const uint32_t r = recno_;
        bool physNext = forward != t.info.descending;
        Pos p;
        if (epoch_ == d.epoch && d.cache.contains(leaf_)) {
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
    return readOp(d, [&] {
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
    return readOp(d, [&] {
        const Tag& t = d.tagAt(tag_);
        const size_t kl = t.info.keyLength;
        if (key.size() != kl) throw CdxError("key of the wrong length for tag " + t.info.name);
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

// ---------------------------------------------------------------------------
// Dump

std::string formatKey(KeyType type, std::string_view key) {
    char buf[64];
    switch (type) {
    case KeyType::Numeric:
        std::snprintf(buf, sizeof buf, "%.2f", numberFromKey(key));
        return buf;
    case KeyType::Date:
        return "D[" + dateFromKey(key).dtos() + "]";
    case KeyType::Logical:
        return (!key.empty() && key[0] == 'T') ? ".T." : ".F.";
    case KeyType::Character:
        break;
    }
    std::string out = "[";
    for (unsigned char c : key) {
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    out += "]";
    return out;
}

std::string indexDumpLine(const Cdx& cdx) {
    std::string name = cdx.path();
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return "INDEX " + name + " tags=" + std::to_string(cdx.tagCount());
}

std::string maskedKey(KeyType type, std::string_view key) {
    if (type == KeyType::Character) return "[" + std::string(key.size(), '*') + "]";
    return std::string(formatKey(type, key).size(), '*');
}

void dumpTags(Cdx& cdx, std::ostream& out, const DeletedFn& deleted, const ExpectedKeyFn& expected,
              const HiddenKeysFn& hidden) {
    for (size_t i = 0; i < cdx.tagCount(); ++i) {
        const TagInfo info = cdx.tag(i);
        const bool mask = hidden && hidden(i);
        std::string body;
        uint64_t count = 0, mismatches = 0;
        CdxCursor c(cdx, i);
        char num[32];
        for (bool ok = c.first(); ok; ok = c.next()) {
            ++count;
            std::snprintf(num, sizeof num, "%8u ", c.recno());
            body += num;
            body += deleted && deleted(c.recno()) ? "* " : "  ";
            body += mask ? maskedKey(info.type, c.key()) : formatKey(info.type, c.key());
            body += '\n';
            if (expected) {
                std::optional<std::string> want = expected(i, c.recno());
                if (!want || *want != c.key()) ++mismatches;
            }
        }
        out << "TAG " << i + 1 << ' ' << info.name << " key=[" << info.keyExpr << "] for=[" << info.forExpr
            << "] type=" << static_cast<char>(info.type) << " len=" << info.keyLength
            << " unique=" << (info.unique ? 'Y' : 'N') << " descending=" << (info.descending ? 'Y' : 'N')
            << " keys=" << count << '\n'
            << body;
        if (expected)
            out << "KEYCHECK " << info.name << " entries=" << count << " mismatches=" << mismatches << '\n';
    }
}

} // namespace tp::table
