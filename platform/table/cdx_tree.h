#pragma once
// The trees of a compound index file over its page store: the tag directory
// and the tags, walks and searches (here, inline, as every move of a cursor
// runs them), and the edits of insertion and removal (cdx_tree.cpp). The
// tree's shape comes from the tag's root and the walk from it; it edits
// decoded pages and hands them to the store.
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/cdx_store.h"

namespace tp::table {

using cdx::kNodeAllBits;
using cdx::kNodeLeaf;
using cdx::kNodeRoot;
using cdx::kNone;
using cdx::kPage;
using cdx::Node;
using cdx::NodePtr;

namespace cdx {
constexpr size_t kMaxDepth = 32;

struct Tag {
    TagInfo info;
    uint32_t root = 0;
    uint8_t fill = ' ';
    bool typeKnown = false; // the owner has told the key type (the fill of its keys)
};

// A place in a tag: a leaf and a slot in it; leaf 0 = none (past the end).
struct Pos {
    uint32_t leaf = 0;
    int slot = -1;
    bool valid() const { return leaf != 0; }
};

// A row that is there and cannot be read (a failing disk): a failure of the
// index's reads like any other, which the row check tells apart by its type
// (it stops, and is made again later: its claim or mark stays).
class RowUnreadable : public CdxIoError {
public:
    explicit RowUnreadable(const std::string& what) : CdxIoError(what, 0) {}
};

struct PathStep {
    NodePtr node;
    size_t idx = 0; // the entry (child) taken in an interior node; the slot in a leaf
};
using Path = std::vector<PathStep>;
} // namespace cdx

using cdx::kLockOffset;
using cdx::kMaxDepth;
using cdx::Path;
using cdx::PathStep;
using cdx::Pos;
using cdx::Tag;

struct Cdx::Impl : cdx::PageStore {
    Tag dir; // the tag directory, header at 0
    std::vector<Tag> tags;

    void reload() override { loadDirectory(); }
    void formatEmpty() override; // cdx_tree.cpp
    void forgetTrees() override {
        dir = Tag{};
        tags.clear();
    }
    std::vector<uint32_t> tagHeaders() const override {
        std::vector<uint32_t> out;
        for (const Tag& t : tags)
            out.push_back(t.info.headerOffset);
        return out;
    }
    std::vector<std::string> treeProblems(const std::vector<uint32_t>* trees) override; // cdx_verify.cpp
    // The checks of `check` for one tree (cdx_verify.cpp); with the type not
    // told, a tag of 8-byte keys is checked as text and else as numbers:
    // `as` is then the tag with the fill its pages were found sound with.
    std::vector<std::string> checkTree(const Tag& t);
    std::vector<std::string> checkTreeOfUnknownType(const Tag& t, Tag& as);
    // Every row checked against the tags, and keyed again (cdx_rows.cpp).
    void learnKeyTypes() override;
    Digest rowKeys(uint32_t recno, const std::string& row) override;
    RowsChecked checkRows(bool keyAgainWrong) override;
    struct RowScan;
    struct WrongRow;
    // The key a row gives in a tag (none: its condition leaves it out); a key
    // expression that fails on the row is the index's failure.
    std::optional<std::string> keyOfRow(const TagInfo& tag, const std::string& row, uint32_t recno);
    void tallyRowKeys(RowScan& scan);
    void tallyEntries(RowScan& scan);
    std::vector<uint32_t> rowsOutOfTally(const RowScan& scan);
    std::vector<WrongRow> gatherEntries(const RowScan& scan, const std::vector<uint32_t>& recnos);
    bool rowSound(const RowScan& scan, const WrongRow& w, const std::string* bytes);
    // How many entries (key, recno) a tag holds.
    size_t entriesOf(const Tag& t, const std::string& key, uint32_t recno);
    bool soundNow(const RowScan& scan, const WrongRow& w);
    // Of `rows`, those not sound on a fresh look (moved out), a group under each read lock.
    std::vector<WrongRow> stillWrong(const RowScan& scan, std::vector<WrongRow>& rows);
    bool lockRowWaiting(uint32_t recno);
    void keyAgain(const RowScan& scan, const WrongRow& w);
    // A row that a change note or a row check names: true with its bytes;
    // false when the table has no such row (any more: it has no keys). One
    // that is there and cannot be read throws RowUnreadable.
    bool readNamedRow(uint32_t recno, std::string& bytes);
    [[noreturn]] void rowUnreadable(uint32_t recno) const;
    // The change note's rows (cdx_note.cpp): whether any row holds the key;
    // whether a row's entries in the tags its note names are what its bytes give.
    bool keyHeldElsewhere(const Tag& t, const std::string& key);
    bool noteRowSound(const cdx::NoteRow& r, const std::string* bytes);
    std::vector<cdx::NoteRow> noteRowsWrong(const std::vector<cdx::NoteRow>& rows) override;
    // Whether a named row that the table does not have is on its way: its
    // lock is held (an append names its row before it writes it). Else the
    // row is read again under its lock (`exists`, `bytes`): it may have landed since.
    bool rowArriving(uint32_t recno, std::string& bytes, bool& exists);
    bool keyNoteRowAgain(const cdx::NoteRow& row) override;
    // Every leaf of a tag in chain order (a loop in the chain is an error).
    void walkLeaves(const Tag& t, const std::function<void(const Node&)>& visit);
    // The entries of every tag for rows past `lastRow` (Cdx::entriesPast).
    std::vector<CdxEntry> entriesPast(uint32_t lastRow);
    // The same a stretch of leaves at a time, each stretch under a read lock
    // of its own that starts after the last entry of the one before; `from`:
    // the first entry of the leaf not visited yet.
    void walkInStretches(uint32_t header, const std::function<void(const Node&, size_t from)>& visit);
    // The tag whose header is at `header` (null: none, as the directory was last read).
    const Tag* tagByHeader(uint32_t header) const;
    // The free list: range, page bounds, loops, pages also in `used`; its pages into *freeOut.
    std::vector<std::string> checkFreeList(const std::unordered_set<uint32_t>& used,
                                           std::unordered_set<uint32_t>* freeOut = nullptr);
    // What other DBFCDX programs read differently in the file head and the tag
    // headers, or refuse, though this driver reads it (cdx_verify.cpp).
    std::vector<std::string> checkHeaders();

    NodePtr node(const Tag& t, uint32_t off) { return page(t.info.keyLength, t.fill, off); }
    void writeNode(const Tag& t, const NodePtr& n) { writePage(t.info.keyLength, t.fill, n); }
    bool writeIfFits(const Tag& t, const NodePtr& n) { return writePageIfFits(t.info.keyLength, t.fill, n); }
    NodePtr newNode(const Tag& t, bool leaf) { return newPage(t.info.keyLength, t.fill, leaf); }

    // -- the directory --------------------------------------------------------
    Tag readTagHeader(uint32_t off, bool isDirectory) {
        uint8_t h[1024];
        readHeaderPages(off, h);
        Tag t;
        t.root = cdx::le32(h);
        size_t kl = cdx::le16(h + 12);
        if (kl < 1 || kl > 240)
            corrupt("corrupt index " + indexPath() + ": key length " + std::to_string(kl));
        if (isDirectory && std::memcmp(h + 20, "RCHB", 4) == 0 &&
            (cdx::le16(h + 16) != 1024 || cdx::le16(h + 18) != kPage))
            corrupt("index " + indexPath() + " uses a page size this driver does not read");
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

    // The directory from the file's header on (the store has read the file's size and head).
    void loadDirectory() {
        Tag d = readTagHeader(0, true);
        d.info.name = "";
        d.info.type = KeyType::Character;
        // Keep the key types already told to us for tags that are still there.
        std::vector<Tag> old = std::move(tags);
        dir = d;
        // The directory's entries first, then their headers, read together where they lie close.
        std::vector<std::pair<uint32_t, std::string>> entries;
        std::vector<uint32_t> headers;
        uint64_t guard = fileEnd() / kPage + 1;
        for (Pos p = first(dir); p.valid(); p = next(dir, p)) {
            if (guard-- == 0) corrupt("corrupt index " + indexPath() + ": loop in the tag directory");
            NodePtr leaf = node(dir, p.leaf);
            uint32_t hdr = leaf->recs[p.slot];
            // A tag header in the directory's own header, or shared by two tags,
            // would let one tree's edits overwrite another's.
            if (hdr < 1024) corrupt("corrupt index " + indexPath() + ": a tag header inside the file header");
            if (std::find(headers.begin(), headers.end(), hdr) != headers.end())
                corrupt("corrupt index " + indexPath() + ": two tags share a header");
            std::string name(reinterpret_cast<const char*>(leaf->keys.data() + p.slot * dir.info.keyLength),
                             dir.info.keyLength);
            entries.emplace_back(hdr, tp::trimRight(name));
            headers.push_back(hdr);
        }
        readAheadHeaders(headers);
        std::vector<Tag> found;
        for (auto& [hdr, name] : entries) {
            Tag t = readTagHeader(hdr, false);
            t.info.name = std::move(name);
            for (const Tag& o : old) {
                if (o.info.headerOffset == hdr && o.info.name == t.info.name) {
                    t.info.type = o.info.type;
                    t.fill = o.fill;
                    t.typeKnown = o.typeKnown;
                }
            }
            found.push_back(std::move(t));
        }
        std::sort(found.begin(), found.end(),
                  [](const Tag& a, const Tag& b) { return a.info.headerOffset < b.info.headerOffset; });
        tags = std::move(found);
    }

    // -- walks ------------------------------------------------------------------
    Tag& tagAt(size_t i) {
        if (i >= tags.size()) corrupt("no tag number " + std::to_string(i + 1));
        return tags[i];
    }

    NodePtr rootOf(const Tag& t) { return node(t, t.root); }

    // Leftmost or rightmost leaf.
    NodePtr edgeLeaf(const Tag& t, bool right) {
        NodePtr n = rootOf(t);
        for (size_t depth = 0; !n->leaf(); ++depth) {
            if (depth > kMaxDepth) corrupt("corrupt index " + indexPath() + ": tree too deep (loop)");
            if (n->size() == 0) corrupt("corrupt index " + indexPath() + ": empty interior node");
            n = node(t, right ? n->kids.back() : n->kids.front());
        }
        return n;
    }

    // Steps to a sibling leaf, skipping empty ones (bounded so a loop ends).
    NodePtr siblingLeaf(const Tag& t, const NodePtr& from, bool right) {
        NodePtr n = from;
        uint64_t guard = fileEnd() / kPage + 1;
        for (;;) {
            uint32_t off = right ? n->right : n->left;
            if (off == kNone) return nullptr;
            NodePtr s = node(t, off);
            if (!s->leaf()) corrupt("corrupt index " + indexPath() + ": leaf sibling is not a leaf");
            if (s->size() > 0) return s;
            if (guard-- == 0) corrupt("corrupt index " + indexPath() + ": loop in the leaf chain");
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
        if ((right && c >= 0) || (!right && c <= 0))
            corrupt("corrupt index " + indexPath() + ": keys out of order");
    }

    Pos next(const Tag& t, Pos p) {
        NodePtr n = node(t, p.leaf);
        if (p.slot + 1 < static_cast<int>(n->size())) return {p.leaf, p.slot + 1};
        if (p.slot < 0 || static_cast<size_t>(p.slot) >= n->size()) corrupt("cursor outside its leaf");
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
            if (depth > kMaxDepth) corrupt("corrupt index " + indexPath() + ": tree too deep (loop)");
            size_t i = firstTrue(*n, kl, pred);
            if (i == n->size()) return {};
            n = node(t, n->kids[i]);
        }
        size_t i = firstTrue(*n, kl, pred);
        if (i < n->size()) return {n->off, static_cast<int>(i)};
        // Only in a tree whose interior entries disagree with the leaves; go on to the right.
        uint64_t guard = fileEnd() / kPage + 1;
        for (NodePtr s = siblingLeaf(t, n, true); s; s = siblingLeaf(t, s, true)) {
            if (guard-- == 0) corrupt("corrupt index " + indexPath() + ": loop in the leaf chain");
            for (size_t j = 0; j < s->size(); ++j)
                if (pred(s->keys.data() + j * kl, s->recs[j])) return {s->off, static_cast<int>(j)};
        }
        return {};
    }

    // Path from the root to the leaf where (key, recno) is or would go: the
    // walk of a change, which checks each page it reaches (checkChild).
    Path pathTo(const Tag& t, const uint8_t* key, uint32_t recno) {
        size_t kl = t.info.keyLength;
        Path path;
        path.reserve(8);
        NodePtr n = rootOf(t);
        for (size_t depth = 0;; ++depth) {
            if (depth > kMaxDepth) corrupt("corrupt index " + indexPath() + ": tree too deep (loop)");
            auto atOrAfter = [&](const uint8_t* k, uint32_t r) {
                return cdx::compareEntry(k, r, key, recno, kl) >= 0;
            };
            size_t i = firstTrue(*n, kl, atOrAfter);
            if (n->leaf()) {
                path.push_back({n, i});
                return path;
            }
            if (n->size() == 0) corrupt("corrupt index " + indexPath() + ": empty interior node");
            if (i == n->size()) i = n->size() - 1;
            path.push_back({n, i});
            NodePtr c = node(t, n->kids[i]);
            for (const PathStep& s : path)
                if (s.node->off == c->off) corrupt("corrupt index " + indexPath() + ": loop in the tree");
            checkChild(t, *n, i, *c);
            n = c;
        }
    }

    // What `check` finds wrong with a child and the parent entry that leads to
    // it, as far as the two pages show it: the entry is the child's last
    // entry, the child's sibling pointers lead to the pages beside it under
    // the same parent (or nowhere at the edge of the level), and the child
    // holds entries. A change does not build on a tree that fails them.
    void checkChild(const Tag& t, const Node& parent, size_t i, const Node& child) const {
        if (isForeign()) return;
        const size_t kl = t.info.keyLength;
        if (child.size() == 0) damaged(child.off, "empty");
        if (cdx::compareEntry(parent.keys.data() + i * kl, parent.recs[i],
                              child.keys.data() + (child.size() - 1) * kl, child.recs.back(), kl) != 0)
            damaged(parent.off, "entry " + std::to_string(i) + " is not its child's last key");
        const bool leftKnown = i > 0 || parent.left == kNone,
                   rightKnown = i + 1 < parent.size() || parent.right == kNone;
        const uint32_t left = i > 0 ? parent.kids[i - 1] : kNone,
                       right = i + 1 < parent.size() ? parent.kids[i + 1] : kNone;
        if ((leftKnown && child.left != left) || (rightKnown && child.right != right))
            damaged(child.off, "sibling pointers do not match the level");
        if (i > 0 && cdx::compareEntry(parent.keys.data() + (i - 1) * kl, parent.recs[i - 1],
                                       child.keys.data(), child.recs.front(), kl) >= 0)
            damaged(child.off, "keys out of order");
    }

    // -- edits ------------------------------------------------------------------
    bool fits(const Tag& t, const Node& n);

    bool atMostHalfFull(const Tag& t, const Node& n);

    // Whether the entries of a and then b fit in one page, worked out without
    // building the merged node (most neighbours are too full to merge).
    bool mergeFits(const Tag& t, const Node& a, const Node& b);

    static void setEntryFromChild(Node& parent, size_t i, const Node& child, size_t kl);

    // Nodes stay in the cache as changed, so they grow by one entry at a time
    // rather than doubling: the cache's memory stays what its pages need.
    static void insertEntry(Node& n, size_t i, const uint8_t* key, uint32_t rec, uint32_t kid, size_t kl);
    static void eraseEntry(Node& n, size_t i, size_t kl);

    // Moves entries [from, end) of `a` to the front of `b`.
    static void moveTail(Node& a, size_t from, Node& b, size_t kl);

    // Resets the parents' entries to the last entries of the changed children, upward from level `lvl`.
    void refreshUp(const Tag& t, Path& path, size_t lvl);

    // Where a leaf must be split: 0 when all its entries fit one page, else the
    // first entry of the right half, as near the middle as lets both halves
    // fit. Each entry's stored bytes are measured once; a half's size then
    // follows from sums (its first entry is stored whole).
    size_t leafSplit(const Tag& t, const Node& n);
    std::vector<long> fresh, whole;
    std::vector<uint32_t> maxFrom, leftMax;

    // A node's root bit follows from where the walk found it (the top of the
    // path is the tag's root), never from the page's own word: a page that
    // lost or gained the bit is written back right.
    static void markLevel(Node& n, size_t lvl);

    // The node at path[lvl] was changed in memory (a copy); write it, splitting as needed.
    void settle(const Tag& t, Path& path, size_t lvl);

    // The node at path[lvl] lost an entry (copy in memory); write it, merging,
    // freeing or splitting as needed. A compact leaf can grow when it loses an
    // entry (the key after the removed one may share less with its new
    // predecessor), so a leaf that no longer fits its page is split as an
    // insertion would split it.
    void shrink(const Tag& t, Path& path, size_t lvl);

    bool insertKey(Tag& t, const uint8_t* key, uint32_t recno);

    bool removeKey(Tag& t, const uint8_t* key, uint32_t recno);

    // Every page of a tag's tree, for freeing it.
    void collectPages(const Tag& t, uint32_t off, std::vector<uint32_t>& out,
                      std::unordered_set<uint32_t>& seen, size_t depth) {
        if (depth > kMaxDepth) corrupt("corrupt index " + indexPath() + ": tree too deep (loop)");
        if (!seen.insert(off).second) corrupt("corrupt index " + indexPath() + ": page reached twice");
        NodePtr n = node(t, off);
        out.push_back(off);
        if (!n->leaf())
            for (uint32_t k : n->kids)
                collectPages(t, k, out, seen, depth + 1);
    }
};

// Takes the index lock for a scope; a failed final write is thrown unless the
// scope is already left by an exception.
struct LockGuard {
    LockGuard(cdx::PageStore& d, bool write) : d_(d) { d_.lock(write); }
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
    cdx::PageStore& d_;
};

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

// Writes a tag header (the directory's at offset 0, with the free-list head and counter).
void writeTagHeader(Cdx::Impl& d, uint32_t off, const TagInfo& info, uint32_t root, bool directory);

} // namespace tp::table
