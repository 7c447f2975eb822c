#pragma once
// Page layout of compound index files, shared by the index engine and its tests.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tp::table::cdx {

constexpr size_t kPage = 512;

// Thrown inside a lock-free read when it needs a page that is not cached.
struct NeedLock {};
constexpr uint32_t kNone = 0xFFFFFFFF;

// The attribute bits of a tree page (its bytes 0-1): a root, a leaf, both (the
// only page of a tree), or neither (an interior page below the root). A page
// whose attributes hold any other bit is no tree page.
constexpr uint16_t kNodeRoot = 0x01;
constexpr uint16_t kNodeLeaf = 0x02;
constexpr uint16_t kNodeAllBits = kNodeRoot | kNodeLeaf;

uint16_t le16(const uint8_t* p);
uint32_t le32(const uint8_t* p);
uint32_t be32(const uint8_t* p);
void putLe16(uint8_t* p, uint16_t v);
void putLe32(uint8_t* p, uint32_t v);
void putBe32(uint8_t* p, uint32_t v);

// The checksum of the files of ours beside an index (journals, the change note): FNV-1a, 64 bits.
inline uint64_t fnv(const uint8_t* p, size_t n) {
    uint64_t h = 14695981039346656037ULL;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    putLe32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Bits of a compact leaf's info records: bytes per record, record, duplicate and trailing bits.
struct LeafParams {
    int n = 3;
    int rb = 16;
    int db = 4;
    int tb = 4;
};

// One decoded page: entries are keys (keyLen bytes each, fill restored) with their
// record numbers, and in an interior node the child page of each entry.
struct Node {
    uint32_t off = 0;
    uint16_t attr = 0; // kNodeRoot, kNodeLeaf
    uint32_t left = kNone;
    uint32_t right = kNone;
    size_t keyLen = 0;
    uint8_t fill = ' ';
    std::vector<uint8_t> keys;
    std::vector<uint32_t> recs;
    std::vector<uint32_t> kids;
    LeafParams params;      // as read (leaves)
    long storedFree = 0;    // as read (leaves)
    long computedFree = 0;  // from the decoded contents (leaves)
    bool masksMatch = true; // the stored masks are those of the stored bit counts (leaves)
    // A digest of the page as the file holds it, when read under a write lock
    // (what a journal names as the page's contents before the change).
    bool onDiskKnown = false;
    uint64_t onDiskLo = 0, onDiskHi = 0;

    bool leaf() const { return attr & kNodeLeaf; }
    bool root() const { return attr & kNodeRoot; }
    size_t size() const { return recs.size(); }
};
using NodePtr = std::shared_ptr<Node>;

size_t interiorCapacity(size_t keyLen);
// Parameters for a leaf of this key length whose highest record number is maxRecno.
LeafParams leafParams(size_t keyLen, uint32_t maxRecno);
uint32_t maxRecno(const Node& n, size_t from, size_t to);
// Bytes entries [from, to) take below the leaf header with the given parameters.
long leafBytes(const Node& n, size_t from, size_t to, size_t keyLen, uint8_t fill, const LeafParams& p);
bool leafFits(const Node& n, size_t from, size_t to, size_t keyLen, uint8_t fill);
// Bytes of fill at the end of a key, and bytes a key shares with the one before
// it (not counting its trailing fill): what a compact leaf leaves out. Both
// run eight bytes at a time, being the inner loops of every leaf encoding,
// measure and bulk build.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline size_t trailOf(const uint8_t* k, size_t kl, uint8_t fill) {
    size_t t = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = 0x0101010101010101ULL * fill;
        for (; t + 8 <= kl; t += 8) {
            const uint64_t x = load64(k + kl - t - 8) ^ pattern;
            if (x) return t + static_cast<size_t>(std::countl_zero(x) >> 3);
        }
    }
    while (t < kl && k[kl - 1 - t] == fill)
        ++t;
    return t;
}

inline size_t dupOf(const uint8_t* prev, const uint8_t* k, size_t kl, size_t trail) {
    const size_t limit = kl - trail;
    size_t d = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; d + 8 <= limit; d += 8) {
            const uint64_t x = load64(prev + d) ^ load64(k + d);
            if (x) return d + static_cast<size_t>(std::countr_zero(x) >> 3);
        }
    }
    while (d < limit && prev[d] == k[d])
        ++d;
    return d;
}
// Encodes into a 512-byte page; `forced` sets the leaf parameters (bulk builds).
void encodeLeaf(const Node& n, size_t keyLen, uint8_t fill, uint8_t* page,
                const LeafParams* forced = nullptr);
// The same, answering false instead of throwing when the entries do not fit.
bool encodeLeafIfFits(const Node& n, size_t keyLen, uint8_t fill, uint8_t* page,
                      const LeafParams* forced = nullptr);
void encodeInterior(const Node& n, size_t keyLen, uint8_t* page);
// The 24 header bytes of a compact leaf.
void putLeafHeader(uint8_t* page, uint16_t attr, size_t count, uint32_t left, uint32_t right,
                   size_t freeBytes, const LeafParams& p);
// Decodes and checks a page; throws CdxError when it is corrupt.
void decodeNodeInto(Node& node, const uint8_t* page, uint32_t off, size_t keyLen, uint8_t fill);
std::shared_ptr<Node> decodeNode(const uint8_t* page, uint32_t off, size_t keyLen, uint8_t fill);
int compareEntry(const uint8_t* k1, uint32_t r1, const uint8_t* k2, uint32_t r2, size_t keyLen);

} // namespace tp::table::cdx
