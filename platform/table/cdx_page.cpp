// The page format of compound index files: byte order helpers, compact leaves
// (info records, duplicate and trailing counts, keys packed from the page's
// end) and interior nodes, encoded and decoded with every count checked.
#include <algorithm>
#include <bit>
#include <sstream>

#include "platform/table/cdx.h"
#include "platform/table/cdx_internal.h"

namespace tp::table {

namespace cdx {

// Reads and writes the on-disk forms of compound index pages: byte-order helpers, interior nodes
// stored as fixed-width key, record and child entries, and compact leaves whose info entries pack
// a record number with duplicate and trailing byte counts while key bytes fill from the page end
// downward. leafParams picks the bit widths, and leafBytes and leafFits size a span of keys before
// encodeLeafIfFits writes it. decodeNodeInto reverses either form, checks every count taken from
// the page against its room, and requires entries to rise strictly.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Interior entries keep their record and child numbers big-endian, unlike the little-endian header
// fields, so be32 and putBe32 serve only those.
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

// After the 12-byte header, each interior entry takes the key plus a 4-byte record and a 4-byte
// child, so a 10-byte key allows (kPage - 12) / 18 entries.
size_t interiorCapacity(size_t keyLen) {
    return (kPage - 12) / (keyLen + 8);
}

// The duplicate and trailing counts each get as many bits as the key length needs, and the record
// field gets the rest, widened a byte at a time until maxRecno fits or it reaches 32 bits.
// Example: keyLen 10 gives b=4, n=3, rb=16; maxRecno 70000 >> 16 is nonzero, so n becomes 4 and rb
// 24, and 70000 >> 24 is 0, so it stops.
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

// For each key it counts n info bytes plus only the bytes shared neither with the previous key nor
// with trailing fill. The span's first key shares nothing, as it would as the first key of its own
// page.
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

// A leaf's room is the page less its 24-byte header. The widths come from the span's own largest
// record number, as encodeLeafIfFits chooses them for a whole node.
bool leafFits(const Node& n, size_t from, size_t to, size_t kl, uint8_t fill) {
    LeafParams p = leafParams(kl, maxRecno(n, from, to));
    return leafBytes(n, from, to, kl, fill, p) <= static_cast<long>(kPage - 24);
}

void encodeLeaf(const Node& n, size_t kl, uint8_t fill, uint8_t* page, const LeafParams* forced) {
    if (!encodeLeafIfFits(n, kl, fill, page, forced)) throw CdxError("leaf overflow while encoding");
}

// Returns false as soon as the next info entry and its fresh key bytes would cross, leaving the
// page partly written. A non-null forced keeps the caller's widths instead of deriving them from
// this node's records.
bool encodeLeafIfFits(const Node& n, size_t kl, uint8_t fill, uint8_t* page, const LeafParams* forced) {
    std::memset(page, 0, kPage);
    LeafParams p = forced ? *forced : leafParams(kl, maxRecno(n, 0, n.size()));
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
        // The single 8-byte store is used only while 8 bytes stay below keyPos, so it never
        // reaches key bytes already written.
        if (std::endian::native == std::endian::little && info + 8 <= keyPos) {
            std::memcpy(page + info, &v, 8); // bytes past p.n: the next entry's, or cleared below
        } else {
            for (int b = 0; b < p.n; ++b)
                page[info + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        info += p.n;
    }
    // The gap left between the last info entry and the lowest key is the free byte count that the
    // header records.
    std::memset(page + info, 0, keyPos - info);
    putLeafHeader(page, n.attr, n.size(), n.left, n.right, keyPos - info, p);
    return true;
}

void putLeafHeader(uint8_t* page, uint16_t attr, size_t count, uint32_t left, uint32_t right,
                   size_t freeBytes, const LeafParams& p) {
    putLe16(page, attr);
    putLe16(page + 2, static_cast<uint16_t>(count));
    putLe32(page + 4, left);
    putLe32(page + 8, right);
    putLe16(page + 12, static_cast<uint16_t>(freeBytes));
    // The masks are stored beside the widths; decodeNodeInto compares them back and records a
    // mismatch in masksMatch.
    const uint64_t recMask = (p.rb >= 64) ? ~0ULL : ((1ULL << p.rb) - 1);
    putLe32(page + 14, static_cast<uint32_t>(recMask));
    page[18] = static_cast<uint8_t>((1u << p.db) - 1);
    page[19] = static_cast<uint8_t>((1u << p.tb) - 1);
    page[20] = static_cast<uint8_t>(p.rb);
    page[21] = static_cast<uint8_t>(p.db);
    page[22] = static_cast<uint8_t>(p.tb);
    page[23] = static_cast<uint8_t>(p.n);
}

// Entries follow the 12-byte header back to back: the key, then the big-endian record, then the
// big-endian child. A node larger than interiorCapacity throws before any entry is written.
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

// Every derived field is reset so a reused node keeps nothing stale. Unknown attribute bits and
// any count that could not fit are rejected before the buffers are sized, so a damaged count
// cannot cause a huge allocation. Failures throw CdxError naming the page offset in hex.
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
    n->masksMatch = true;
    n->onDiskKnown = false;
    n->kids.clear();
    if (n->attr > kNodeAllBits) fail("unknown node attributes");
    // The count comes from the page: bounded by what the page can hold before it sizes anything.
    if (!n->leaf() && count > interiorCapacity(kl)) fail("key count beyond the page");
    // A leaf's count is bounded here by one byte per entry; the exact bound using the stored entry
    // width follows once nb is read.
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
        // Checking the widths before use keeps every shift and mask within 64 bits and each info
        // entry within the 8 bytes one load reads.
        if (nb < 1 || nb > 8 || rb + db + tb > 8 * nb || rb > 32 || db > 8 || tb > 8)
            fail("bad leaf parameters");
        n->masksMatch = recMask == (rb == 32 ? 0xFFFFFFFFu : (1u << rb) - 1) && dupMask == (1u << db) - 1 &&
                        trailMask == (1u << tb) - 1;
        if (24 + count * static_cast<size_t>(nb) > kPage) fail("key count beyond the page");
        size_t keyPos = kPage;
        size_t infoEnd = 24 + count * nb;
        const uint8_t* info = page + 24;
        // The 8-byte load also picks up the following entries' bytes, so infoMask keeps only the
        // low nb bytes. The fallback loop builds the same little-endian value from the highest
        // byte down.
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
            // Duplicate bytes are copied from the key decoded just before, so the first key of a
            // page cannot have any.
            if (i == 0 && dup != 0) fail("first key refers to a previous key");
            size_t fresh = kl - dup - trail;
            // Fresh bytes are taken from the page end downward in entry order and must stay above
            // the info table. The space left in between becomes computedFree, kept beside the
            // stored free count.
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
        // Equal keys are ordered by record number, as compareEntry orders them, so an equal key
        // with an equal or lower record is rejected.
        if (c > 0 || (c == 0 && n->recs[i - 1] >= n->recs[i])) fail("keys out of order");
    }
}

std::shared_ptr<Node> decodeNode(const uint8_t* page, uint32_t off, size_t kl, uint8_t fill) {
    auto n = std::make_shared<Node>();
    decodeNodeInto(*n, page, off, kl, fill);
    return n;
}

// Orders first by key bytes, then by record number, and returns exactly -1, 0 or 1; for example,
// equal keys with records 5 and 9 give -1.
int compareEntry(const uint8_t* k1, uint32_t r1, const uint8_t* k2, uint32_t r2, size_t kl) {
    int c = std::memcmp(k1, k2, kl);
    if (c != 0) return c < 0 ? -1 : 1;
    return r1 < r2 ? -1 : r1 > r2;
}

} // namespace cdx

} // namespace tp::table
