/*
 * Edits the B-trees of a compound index file: it writes tag headers, formats an empty directory,
 * and inserts and removes (key, recno) entries. insertKey and removeKey walk pathTo down to a
 * leaf, edit a writable copy of it in place in the path, then pass the path to settle (splits
 * upward, growing the tree under a root page that never moves) or shrink (frees emptied nodes,
 * merges small ones with a sibling, collapses a one-child root). Every parent entry copies its
 * child's last key and recno; setEntryFromChild and refreshUp keep that true after each edit. Leaf
 * room is measured with the compact-leaf byte helpers of cdx against kPage - 24 bytes.
 */
#include <cstring>
#include <unordered_set>

#include "platform/table/cdx_tree.h"

namespace tp::table {

// Builds the whole 1024-byte header in a zeroed buffer and writes it in one call, so unset fields
// and the NULs ending both expressions are zeros. The free-list head and change counter (the
// counter big-endian) are only written for the directory.
void writeTagHeader(Cdx::Impl& d, uint32_t off, const TagInfo& info, uint32_t root, bool directory) {
    uint8_t h[1024] = {};
    cdx::putLe32(h, root);
    if (directory) {
        cdx::putLe32(h + 4, d.freeListHead());
        cdx::putBe32(h + 8, d.changeCounter());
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
    // Each length counts its terminating NUL, and the pool from 512 to 1023 holds 512 bytes: a
    // 300-character key with a 211-character condition needs 301 + 212 = 513 and throws.
    if (keyLen + forLen > 512) throw CdxMisuse("key and condition expressions are too long");
    // readTagHeader takes 504 as the condition's start in the pool, and with the key at position 0
    // that start equals keyLen.
    cdx::putLe16(h + 504, static_cast<uint16_t>(keyLen));
    cdx::putLe16(h + 506, static_cast<uint16_t>(forLen));
    cdx::putLe16(h + 508, 0);
    cdx::putLe16(h + 510, static_cast<uint16_t>(keyLen));
    std::memcpy(h + 512, info.keyExpr.data(), info.keyExpr.size());
    std::memcpy(h + 512 + keyLen, info.forExpr.data(), info.forExpr.size());
    d.writeHeaderPages(off, h);
}
// Only key length 10 and the root at 0x400 are set; the root leaf sits right after the 1024-byte
// directory header and starts empty with root and leaf bits. The in-memory directory is rebuilt to
// match and all known tags are dropped.
void Cdx::Impl::formatEmpty() {
    TagInfo di;
    di.keyLength = 10;
    writeTagHeader(*this, 0, di, 0x400, true);
    Node root;
    root.off = 0x400;
    root.attr = kNodeRoot | kNodeLeaf;
    uint8_t page[kPage];
    cdx::encodeLeaf(root, 10, ' ', page);
    writeRaw(0x400, page, kPage);
    dir = Tag{};
    dir.info = di;
    dir.root = 0x400;
    dir.fill = ' ';
    tags.clear();
}

// Leaves are measured in encoded bytes, interior nodes by entry count against the capacity for
// this key length.
bool Cdx::Impl::fits(const Tag& t, const Node& n) {
    if (n.leaf()) return cdx::leafFits(n, 0, n.size(), t.info.keyLength, t.fill);
    return n.size() <= cdx::interiorCapacity(t.info.keyLength);
}

bool Cdx::Impl::atMostHalfFull(const Tag& t, const Node& n) {
    const size_t kl = t.info.keyLength;
    if (!n.leaf()) return 2 * n.size() <= cdx::interiorCapacity(kl);
    const cdx::LeafParams p = cdx::leafParams(kl, cdx::maxRecno(n, 0, n.size()));
    // The leaf parameters come from the largest recno present, since that sets the per-entry info
    // width for the whole page.
    return 2 * cdx::leafBytes(n, 0, n.size(), kl, t.fill, p) <= static_cast<long>(kPage - 24);
}

bool Cdx::Impl::mergeFits(const Tag& t, const Node& a, const Node& b) {
    const size_t kl = t.info.keyLength;
    if (!a.leaf()) return a.size() + b.size() <= cdx::interiorCapacity(kl);
    if (a.size() == 0 || b.size() == 0) return fits(t, a.size() ? a : b);
    // A merged leaf is encoded with one set of parameters, so both halves are sized with the
    // larger of their two maximum recnos.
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

// Precondition: child is not empty, since its last key and recs.back() are read.
void Cdx::Impl::setEntryFromChild(Node& parent, size_t i, const Node& child, size_t kl) {
    std::memcpy(parent.keys.data() + i * kl, child.keys.data() + (child.size() - 1) * kl, kl);
    parent.recs[i] = child.recs.back();
}

void Cdx::Impl::insertEntry(Node& n, size_t i, const uint8_t* key, uint32_t rec, uint32_t kid, size_t kl) {
    if (n.keys.size() + kl > n.keys.capacity()) n.keys.reserve(n.keys.size() + kl);
    if (n.recs.size() == n.recs.capacity()) n.recs.reserve(n.recs.size() + 1);
    if (!n.leaf() && n.kids.size() == n.kids.capacity()) n.kids.reserve(n.kids.size() + 1);
    n.keys.insert(n.keys.begin() + i * kl, key, key + kl);
    n.recs.insert(n.recs.begin() + i, rec);
    // Leaves keep kids empty, so kid is ignored for them.
    if (!n.leaf()) n.kids.insert(n.kids.begin() + i, kid);
}

void Cdx::Impl::eraseEntry(Node& n, size_t i, size_t kl) {
    n.keys.erase(n.keys.begin() + i * kl, n.keys.begin() + (i + 1) * kl);
    n.recs.erase(n.recs.begin() + i);
    if (!n.leaf()) n.kids.erase(n.kids.begin() + i);
}

// Entries are prepended to b, so b must hold entries that follow a's. The shrink_to_fit calls
// release a's spare capacity, matching the one-at-a-time growth of insertEntry.
void Cdx::Impl::moveTail(Node& a, size_t from, Node& b, size_t kl) {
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

// Stops early when the child is empty (nothing to copy) or when the parent's entry already
// matches; the parent is then unchanged, so nothing above it needs a new entry either.
void Cdx::Impl::refreshUp(const Tag& t, Path& path, size_t lvl) {
    size_t kl = t.info.keyLength;
    for (size_t l = lvl; l > 0; --l) {
        Node& child = *path[l].node;
        if (child.size() == 0) return;
        const Node& was = *path[l - 1].node;
        size_t i = path[l - 1].idx;
        const uint8_t* last = child.keys.data() + (child.size() - 1) * kl;
        if (std::memcmp(was.keys.data() + i * kl, last, kl) == 0 && was.recs[i] == child.recs.back()) return;
        NodePtr parent = writable(path[l - 1].node);
        setEntryFromChild(*parent, i, child, kl);
        markLevel(*parent, l - 1);
        // The path now holds the writable parent, so the next round and the caller see the edited
        // node.
        path[l - 1].node = parent;
        writeNode(t, parent);
    }
}

// fresh[i + 1] adds entry i's stored bytes (key minus trailing fill minus prefix shared with entry
// i - 1); whole[i] is entry i stored in full. A right half starting at s is fresh[count] - fresh[s
// + 1] + whole[s]. For example, with kl 4, keys "ab  " and "ac  " give whole 2 and 2, fresh 0, 2,
// 3, so the split at 1 leaves 2 bytes on each side before info bytes.
size_t Cdx::Impl::leafSplit(const Tag& t, const Node& n) {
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
    // maxFrom[i] is the largest recno in [i, count), which sets the info width of a right half
    // starting at i.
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
    // leftMax[i] is the largest recno in [0, i), the info width of a left half ending before i.
    for (size_t i = 0; i < count; ++i)
        leftMax[i + 1] = std::max(leftMax[i], n.recs[i]);
    // Tries cuts outward from the middle: for count 10 the order is 5, 5, 4, 6, 3, 7, and so on.
    // Cuts 0 and count are skipped so both halves keep entries.
    for (size_t d = 0; d < count; ++d) {
        for (long s : {static_cast<long>(count / 2) - static_cast<long>(d),
                       static_cast<long>(count / 2) + static_cast<long>(d)}) {
            if (s < 1 || s >= static_cast<long>(count)) continue;
            if (fitsSplit(static_cast<size_t>(s), leftMax[static_cast<size_t>(s)]))
                return static_cast<size_t>(s);
        }
    }
    // Reached only when no cut leaves both halves within the page.
    corrupt("cannot split an index leaf");
}

void Cdx::Impl::markLevel(Node& n, size_t lvl) {
    // Every attribute bit other than leaf is dropped: a leaf carrying the root bit at level 2 is
    // written back as a plain leaf.
    n.attr = static_cast<uint16_t>((n.attr & kNodeLeaf) | (lvl == 0 ? kNodeRoot : 0));
}

void Cdx::Impl::settle(const Tag& t, Path& path, size_t lvl) {
    size_t kl = t.info.keyLength;
    NodePtr n = path[lvl].node;
    markLevel(*n, lvl);
    size_t leafCut = 0;
    // leafCut is set inside the condition and only for leaves; it is reused below as the split
    // point.
    if (n->leaf() ? (leafCut = leafSplit(t, *n)) == 0 : n->size() <= cdx::interiorCapacity(kl)) {
        writeNode(t, n);
        refreshUp(t, path, lvl);
        return;
    }
    // The tag header points at the root's offset, so the root keeps its page and becomes a
    // one-entry interior node. The path gains a step at level 0 and lvl moves down one, so the
    // moved node then splits like any child.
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
        root->attr = kNodeRoot;
        root->left = root->right = kNone;
        // These are placeholders that setEntryFromChild overwrites with the moved node's last
        // entry.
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
    // r is threaded into the sibling chain between n and n's old right neighbour.
    moveTail(*n, cut, *r, kl);
    r->left = n->off;
    r->right = n->right;
    relinkLeftOf(n->right, n->off, r->off, n->leaf());
    n->right = r->off;
    writeNode(t, r);
    writeNode(t, n);
    markLevel(*r, lvl);
    NodePtr parent = writable(path[lvl - 1].node);
    size_t pi = path[lvl - 1].idx;
    // Entry pi now holds n's new last key, and r's entry goes right after it with r's page as its
    // child.
    setEntryFromChild(*parent, pi, *n, kl);
    insertEntry(*parent, pi + 1, r->keys.data() + (r->size() - 1) * kl, r->recs.back(), r->off, kl);
    path[lvl - 1].node = parent;
    // The parent gained an entry and may overflow, so settle runs again one level up.
    path.resize(lvl);
    settle(t, path, lvl - 1);
}

void Cdx::Impl::shrink(const Tag& t, Path& path, size_t lvl) {
    size_t kl = t.info.keyLength;
    NodePtr n = path[lvl].node;
    markLevel(*n, lvl);
    if (n->leaf() && !fits(t, *n)) {
        settle(t, path, lvl);
        return;
    }
    if (lvl == 0) {
        if (n->size() == 0 && !n->leaf()) {
            n->attr = kNodeRoot | kNodeLeaf; // an emptied interior root becomes an empty root leaf
            n->kids.clear();
        }
        // A root with a single child takes the child's place.
        for (size_t depth = 0; !n->leaf() && n->size() == 1; ++depth) {
            if (depth > kMaxDepth || n->kids[0] == n->off)
                corrupt("corrupt index " + indexPath() + ": loop in the tree");
            NodePtr only = node(t, n->kids[0]);
            checkChild(t, *n, 0, *only);
            // The child's contents take the root's offset so the root page stays put, and the
            // child's own page is freed.
            auto up = std::make_shared<Node>(*only);
            up->off = n->off;
            up->attr = static_cast<uint16_t>(only->attr | kNodeRoot);
            up->left = up->right = kNone;
            freePage(only->off);
            n = up;
        }
        writeNode(t, n);
        return;
    }
    NodePtr parent = writable(path[lvl - 1].node);
    size_t pi = path[lvl - 1].idx;
    // An emptied non-root node is unlinked from both neighbours and freed; its parent entry is
    // erased and the parent is shrunk in turn, since it lost an entry.
    if (n->size() == 0) {
        relinkRightOf(n->left, n->off, n->right, n->leaf());
        relinkLeftOf(n->right, n->off, n->left, n->leaf());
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
        // The right sibling is tried first, then the left. n does not change between the turns, so
        // one failed test ends both.
        if (!atMostHalfFull(t, *n)) break;
        long si = static_cast<long>(pi) + side;
        if (si < 0 || si >= static_cast<long>(parent->size())) continue;
        NodePtr sib = node(t, parent->kids[si]);
        checkChild(t, *parent, static_cast<size_t>(si), *sib);
        Node& leftN = side > 0 ? *n : *sib;
        const Node& rightN = side > 0 ? *sib : *n;
        if (leftN.leaf() != rightN.leaf() || !mergeFits(t, leftN, rightN)) continue;
        // The left node of the pair survives, holding both nodes' entries; the right one's page is
        // freed. For example, with pi 3 and side -1, entry 2 takes the merged last key and entry 3
        // is erased.
        Node merged = leftN;
        merged.keys.insert(merged.keys.end(), rightN.keys.begin(), rightN.keys.end());
        merged.recs.insert(merged.recs.end(), rightN.recs.begin(), rightN.recs.end());
        merged.kids.insert(merged.kids.end(), rightN.kids.begin(), rightN.kids.end());
        auto keep = std::make_shared<Node>(std::move(merged));
        keep->right = rightN.right;
        markLevel(*keep, lvl);
        uint32_t gone = rightN.off;
        relinkLeftOf(rightN.right, rightN.off, keep->off, keep->leaf());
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
    // No merge was made: n is written as it is and its new last entry is carried to its parents.
    writeNode(t, n);
    refreshUp(t, path, lvl);
}

// The change note is recorded before any page changes; the directory tree (header 0) gets no key
// note. Returns false, with the tree untouched, for a duplicate.
bool Cdx::Impl::insertKey(Tag& t, const uint8_t* key, uint32_t recno) {
    size_t kl = t.info.keyLength;
    noteTree(t.info.headerOffset);
    if (t.info.headerOffset != 0) noteKeyChange(recno, t.info.headerOffset, nullptr, 0);
    if (t.info.unique) {
        // For a unique tag, any entry with an equal key blocks the insert, whatever its recno: the
        // first key not below `key` is looked up and compared.
        Pos p = lowerBound(t, [&](const uint8_t* k, uint32_t) { return std::memcmp(k, key, kl) >= 0; });
        if (p.valid() && std::memcmp(node(t, p.leaf)->keys.data() + p.slot * kl, key, kl) == 0) return false;
    }
    Path path = pathTo(t, key, recno);
    PathStep& leafStep = path.back();
    const Node& leaf = *leafStep.node;
    // The exact (key, recno) pair already present is also refused.
    if (leafStep.idx < leaf.size() &&
        cdx::compareEntry(leaf.keys.data() + leafStep.idx * kl, leaf.recs[leafStep.idx], key, recno, kl) == 0)
        return false;
    NodePtr n = writable(leafStep.node);
    insertEntry(*n, leafStep.idx, key, recno, 0, kl);
    leafStep.node = n;
    settle(t, path, path.size() - 1);
    return true;
}

bool Cdx::Impl::removeKey(Tag& t, const uint8_t* key, uint32_t recno) {
    size_t kl = t.info.keyLength;
    noteTree(t.info.headerOffset);
    // Unlike an insertion, the note carries the key being removed.
    if (t.info.headerOffset != 0) noteKeyChange(recno, t.info.headerOffset, key, kl);
    Path path = pathTo(t, key, recno);
    PathStep& leafStep = path.back();
    const Node& leaf = *leafStep.node;
    // A missing entry returns false and changes no page.
    if (leafStep.idx >= leaf.size() ||
        cdx::compareEntry(leaf.keys.data() + leafStep.idx * kl, leaf.recs[leafStep.idx], key, recno, kl) != 0)
        return false;
    NodePtr n = writable(leafStep.node);
    eraseEntry(*n, leafStep.idx, kl);
    leafStep.node = n;
    shrink(t, path, path.size() - 1);
    return true;
}

} // namespace tp::table
