// Structural checks of an index: key counts, each tag's tree level by level,
// and the file beyond the trees (free list, tag headers the directory lost).
#include <algorithm>
#include <cstring>
#include <sstream>
#include <unordered_set>

#include "platform/table/cdx_tree.h"

namespace tp::table {

// Counts the entries of every leaf reachable by right-sibling pointers from the leaf edgeLeaf
// gives, holding the LockGuard for the whole walk.
uint64_t Cdx::keyCount(size_t tag) {
    Impl& d = *d_;
    LockGuard g(d, false);
    const Tag& t = d.tagAt(tag);
    uint64_t count = 0;
    // A chain can hold no more leaves than the file has pages. For example, a file of 10 pages
    // allows 11 steps, so a longer walk must be going round a loop.
    uint64_t guard = d.fileEnd() / kPage + 1;
    NodePtr n = d.edgeLeaf(t, false);
    while (n) {
        if (guard-- == 0) throw CdxError("corrupt index " + d.indexPath() + ": loop in the leaf chain");
        count += n->size();
        if (n->right == kNone) break;
        n = d.node(t, n->right);
        // A right sibling that is not a leaf means the chain has left the leaf level, so the count
        // would mix in interior entries.
        if (!n->leaf()) throw CdxError("corrupt index " + d.indexPath() + ": leaf sibling is not a leaf");
    }
    return count;
}

// Returns the problems as text, one per line; an empty vector means checkTree found nothing wrong.
std::vector<std::string> Cdx::verifyTag(size_t tag) {
    Impl& d = *d_;
    LockGuard g(d, false);
    return d.checkTree(d.tagAt(tag));
}

// Walks the tree breadth first. The children of one level, in entry order, become the next level's
// list, so each node's expected siblings follow from its place in that list.
std::vector<std::string> Cdx::Impl::checkTree(const Tag& t) {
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
    // Shared by every level. A page met a second time ends the whole check at once, since
    // following it again could loop without end.
    std::unordered_set<uint32_t> seen;
    for (size_t depth = 0; !levelNodes.empty(); ++depth) {
        if (depth > kMaxDepth) {
            problems.push_back("tree too deep");
            break;
        }
        std::vector<uint32_t> below;
        bool leafLevel = false;
        // Kept across all the pages of one level and reset only per level, so ordering is checked
        // across page boundaries as well as within a page.
        std::vector<uint8_t> lastKey;
        uint32_t lastRec = 0;
        for (size_t i = 0; i < levelNodes.size(); ++i) {
            uint32_t off = levelNodes[i];
            if (!seen.insert(off).second) {
                problems.push_back("page " + hex(off) + " reached twice");
                return problems;
            }
            NodePtr n = node(t, off);
            // The first page decides whether the level is leaves. Every later page on the level
            // must agree with it.
            if (i == 0) leafLevel = n->leaf();
            if (n->leaf() != leafLevel)
                problems.push_back("page " + hex(off) + ": leaves and interior mixed");
            if (n->root() != isRootLevel) problems.push_back("page " + hex(off) + ": wrong root bit");
            // The first page of a level must have no left sibling and the last no right sibling;
            // every other page must point at its neighbours in the list.
            uint32_t wantLeft = i > 0 ? levelNodes[i - 1] : kNone;
            uint32_t wantRight = i + 1 < levelNodes.size() ? levelNodes[i + 1] : kNone;
            if (n->left != wantLeft || n->right != wantRight)
                problems.push_back("page " + hex(off) + ": sibling pointers do not match the level");
            // Only the root may be empty, and only when it is also a leaf; that is the shape of a
            // tag with no keys.
            if (n->size() == 0 && !(isRootLevel && n->leaf()))
                problems.push_back("page " + hex(off) + ": empty");
            if (n->leaf()) {
                cdx::LeafParams p = n->params;
                // The three bit widths must add up to exactly eight times p.n; any other sum is
                // reported.
                if (p.rb + p.db + p.tb != 8 * p.n) problems.push_back("page " + hex(off) + ": leaf bits");
                if (n->storedFree != n->computedFree) problems.push_back("page " + hex(off) + ": free count");
                // Other DBFCDX programs take the masks as stored: one that is
                // not its bit count's reads other record numbers or counts.
                if (!n->masksMatch)
                    problems.push_back("page " + hex(off) + ": leaf masks disagree with their bit counts");
            }
            for (size_t j = 0; j < n->size(); ++j) {
                const uint8_t* k = n->keys.data() + j * kl;
                // Compares the key and then the record number. A result of zero or more means a
                // duplicate or a step backwards, so entries must rise strictly along the whole
                // level.
                if (!lastKey.empty() && cdx::compareEntry(lastKey.data(), lastRec, k, n->recs[j], kl) >= 0)
                    problems.push_back("page " + hex(off) + ": keys out of order");
                lastKey.assign(k, k + kl);
                lastRec = n->recs[j];
            }
            if (!n->leaf()) {
                for (size_t j = 0; j < n->size(); ++j) {
                    NodePtr c = node(t, n->kids[j]);
                    // The entry must equal the last entry of the child's subtree.
                    NodePtr walk = c;
                    size_t guard = 0;
                    // Follows the last child down to a leaf, stopping early at an empty interior
                    // page. The guard keeps a cycle of last children from running forever.
                    while (!walk->leaf() && walk->size() > 0 && guard++ < kMaxDepth)
                        walk = node(t, walk->kids.back());
                    // An empty page at the bottom of the walk is reported as a mismatch, because
                    // it has no last key to compare with.
                    if (walk->size() == 0 || cdx::compareEntry(n->keys.data() + j * kl, n->recs[j],
                                                               walk->keys.data() + (walk->size() - 1) * kl,
                                                               walk->recs.back(), kl) != 0)
                        problems.push_back("page " + hex(off) + ": entry " + std::to_string(j) +
                                           " is not its child's last key");
                    below.push_back(n->kids[j]);
                }
            }
        }
        // The children gathered from this level become the next level to check. Once a leaf level
        // adds none, the loop ends.
        levelNodes = std::move(below);
        isRootLevel = false;
    }
    return problems;
}

// Marks every page that something owns, then checks the free list and tag headers against that
// set. It then scans the rest of the file for tag headers that the directory no longer lists.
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
            // A tree that fails to decode is left to verifyTag to report. Here only the pages it
            // yields count as used.
            d.collectPages(t, t.root, pages, seen, 0);
        } catch (const CdxError&) {
            // The tree's own check says what is wrong with it.
        }
        used.insert(pages.begin(), pages.end());
    };
    tree(d.dir);
    for (const Tag& t : d.tags) {
        used.insert(t.info.headerOffset);
        // A tag header takes two pages, so both are marked.
        used.insert(t.info.headerOffset + static_cast<uint32_t>(kPage));
        tree(t);
    }
    std::unordered_set<uint32_t> free;
    for (const std::string& p : d.checkFreeList(used, &free))
        problems.push_back(p);
    for (const std::string& p : d.checkHeaders())
        problems.push_back(p);
    // Tag headers that the directory does not list: tags lost to the program.
    for (uint64_t p = 1024; p + 1024 <= d.fileEnd(); p += kPage) {
        const auto at = static_cast<uint32_t>(p);
        if (used.count(at) || free.count(at)) continue;
        uint8_t h[1024];
        d.readRaw(p, h, sizeof h);
        const size_t kl = cdx::le16(h + 12), exprLen = cdx::le16(h + 510);
        // Accepts only bytes shaped like a tag header. The key length must be 1 to 240, and the
        // expression length 2 to 512 with a zero as its last byte. The key must start the pool
        // (the word at 508 is zero, which checkHeaders reads as the key position), begin with a
        // printable byte, and the root pointer must sit on a page bound at 1024 or later.
        const bool looksLikeTag = h[15] == 0x01 && (h[14] & 0xE0) == 0x60 && kl >= 1 && kl <= 240 &&
                                  cdx::le16(h + 502) <= 1 && exprLen >= 2 && exprLen <= 512 &&
                                  cdx::le16(h + 508) == 0 && h[512 + exprLen - 1] == 0 && h[512] >= 0x20 &&
                                  cdx::le32(h) % kPage == 0 && cdx::le32(h) >= 1024;
        if (!looksLikeTag) continue;
        std::string expr(reinterpret_cast<const char*>(h + 512), exprLen - 1);
        // A copy of a listed tag (a replacement that never reached the
        // directory) loses nothing: only a tag that no listed one stands for is.
        const std::string forExpr(reinterpret_cast<const char*>(h + 512 + exprLen),
                                  strnlen(reinterpret_cast<const char*>(h + 512 + exprLen), 512 - exprLen));
        const bool listed = std::any_of(d.tags.begin(), d.tags.end(), [&](const Tag& t) {
            return t.info.keyExpr == expr && t.info.forExpr == forExpr;
        });
        if (listed) {
            // Steps over the header's second page, which cannot itself start a header.
            p += kPage;
            continue;
        }
        // Control and non-ASCII bytes become '?' so that the message stays printable.
        for (char& c : expr)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
        problems.push_back("the tag with header at " + hex(at) + " (key " + expr +
                           ") is not in the tag directory");
        p += kPage; // its second page
    }
    return problems;
}

} // namespace tp::table

namespace tp::table {

// Follows the free chain from freeListHead: the first four bytes of each page give the next, and 0
// or kNone ends it. A bad pointer or a loop stops the walk; a page that is also in use is reported
// and the walk goes on.
std::vector<std::string> Cdx::Impl::checkFreeList(const std::unordered_set<uint32_t>& used,
                                                  std::unordered_set<uint32_t>* freeOut) {
    std::vector<std::string> problems;
    auto hex = [](uint64_t v) {
        std::ostringstream s;
        s << "0x" << std::hex << std::uppercase << v;
        return s.str();
    };
    // In range, on page bounds, no loop, no page that is also in use.
    std::unordered_set<uint32_t> free;
    uint32_t off = freeListHead();
    while (off != 0 && off != kNone) {
        // Widening to 64 bits keeps an offset near 4 GiB from wrapping round in the comparison
        // with fileEnd.
        if (off % kPage != 0 || off < 1024 || static_cast<uint64_t>(off) + kPage > fileEnd()) {
            problems.push_back("free list: bad page pointer " + hex(off));
            break;
        }
        if (!free.insert(off).second) {
            problems.push_back("free list: loop at page " + hex(off));
            break;
        }
        if (used.count(off)) problems.push_back("free list: page " + hex(off) + " is also in use");
        uint8_t b[4];
        readRaw(off, b, 4);
        off = cdx::le32(b);
    }
    // Hands back the pages visited, even when the walk stopped early. verifyFile then skips them
    // in its header scan.
    if (freeOut) *freeOut = std::move(free);
    return problems;
}

namespace {

// A text of the expression pool as other DBFCDX programs copy it: at most
// `len` bytes, to the first zero byte, trailing blanks dropped.
std::string poolText(const uint8_t* pool, size_t from, size_t len) {
    std::string s;
    // Stops at the pool's end, at `len` bytes or at a zero byte, whichever comes first. For
    // example, "NAME  " followed by a zero, with len 20, gives "NAME".
    for (size_t i = from; i < 512 && i < from + len && pool[i] != 0; ++i)
        s.push_back(static_cast<char>(pool[i]));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string printable(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return s;
}

} // namespace

// Reads the file's first header and then each listed tag's header. Each finding names a way in
// which other DBFCDX programs would read the header differently from this code.
std::vector<std::string> Cdx::Impl::checkHeaders() {
    std::vector<std::string> problems;
    auto byte = [](unsigned v) {
        std::ostringstream s;
        s << "0x" << std::hex << std::uppercase << (v < 16 ? "0" : "") << v;
        return s.str();
    };
    uint8_t h[1024];
    readRaw(0, h, sizeof h);
    const bool rchb = std::memcmp(h + 20, "RCHB", 4) == 0;
    if (rchb && h[15] == 0x21)
        problems.push_back("index head: version byte 0x21 with \"RCHB\": other DBFCDX programs read its page "
                           "pointers as page numbers and refuse the index");
    if ((h[14] & 0x80) == 0)
        problems.push_back("tag directory: option byte " + byte(h[14]) +
                           " lacks the directory's bit 0x80: other DBFCDX programs refuse the index");
    for (const Tag& t : tags) {
        const std::string where = "tag " + t.info.name + ": ";
        readRaw(t.info.headerOffset, h, sizeof h);
        const uint8_t opt = h[14];
        if (opt & 0x80)
            problems.push_back(where + "option byte " + byte(opt) +
                               " marks it as a tag directory: other DBFCDX programs read its keys as text");
        if (opt & 0x04)
            problems.push_back(where + "option byte " + byte(opt) +
                               " marks it as a custom tag: other DBFCDX programs do not keep its keys");
        if ((h[15] == 0x01 || h[15] == 0x21) && h[499] == 1)
            problems.push_back(
                where + "byte 499 marks it case-insensitive: other DBFCDX programs upper-case its keys");
        // The expression pool as other DBFCDX programs read it: by its words,
        // the key expression always from the pool's start.
        size_t forPos = cdx::le16(h + 504), forLen = cdx::le16(h + 506);
        size_t keyPos = cdx::le16(h + 508), keyLen = cdx::le16(h + 510);
        const uint8_t* pool = h + 512;
        // The condition counts only when the pool holds text at its position, so an overlap with
        // an empty condition is not reported.
        const bool forText = forPos < 512 && pool[forPos] != 0;
        const bool overlap =
            keyPos < forPos ? keyPos + keyLen > forPos && forText : forPos + forLen > keyPos && forText;
        // An unusable layout ends this tag's check, since its expressions cannot then be compared.
        if (keyLen + forLen > 512 || forPos + forLen > 512 || keyPos + keyLen > 512 || overlap) {
            problems.push_back(where +
                               "the words of its expression pool (bytes 504-511) do not fit the pool: "
                               "other DBFCDX programs refuse the index");
            continue;
        }
        // When both positions are 0 and both lengths are set, the condition is taken to follow the
        // key. For example, keyLen 12 moves forPos to 12.
        if (keyPos == 0 && keyLen != 0 && forPos == 0 && forLen != 0) forPos = keyLen;
        // A zero length runs to the other expression's start when that comes later, or else to the
        // pool's end. For example, keyPos 0 and forPos 20 give keyLen 20.
        if (keyLen == 0) keyLen = (forPos >= keyPos ? forPos : 512) - keyPos;
        if (forLen == 0) forLen = (forPos <= keyPos ? keyPos : 512) - forPos;
        const std::string key = poolText(pool, 0, keyLen);
        const std::string cond =
            forPos < 512 && pool[forPos] != 0 ? poolText(pool, forPos, forLen) : std::string();
        // Trailing blanks are dropped from our own texts too, so that they compare on the same
        // terms as poolText.
        std::string ours = t.info.keyExpr, oursFor = t.info.forExpr;
        while (!ours.empty() && ours.back() == ' ')
            ours.pop_back();
        while (!oursFor.empty() && oursFor.back() == ' ')
            oursFor.pop_back();
        if (key != ours)
            problems.push_back(where + "other DBFCDX programs read its key expression as [" + printable(key) +
                               "] (the words of its expression pool)");
        if (cond != oursFor)
            problems.push_back(where + "other DBFCDX programs read its condition as [" + printable(cond) +
                               "] (the words of its expression pool)");
    }
    return problems;
}

// Tags whose type is known, or whose keys are not 8 bytes, are checked as they stand. `as`
// receives the tag with the fill that the check settled on.
std::vector<std::string> Cdx::Impl::checkTreeOfUnknownType(const Tag& t, Tag& as) {
    as = t;
    if (t.typeKnown || t.info.keyLength != 8) return checkTree(t);
    // Numbers and dates leave trailing zero bytes out, text trailing blanks:
    // read with the wrong fill, sound keys can look out of order, and the
    // page that shows it does not even decode.
    auto attempt = [&](uint8_t fill) {
        as.fill = fill;
        std::vector<std::string> found;
        // Cached pages were decoded with the other fill, so the cache is emptied before and after
        // each attempt.
        dropCache();
        try {
            found = checkTree(as);
        } catch (const CdxError& e) {
            found.push_back(e.what());
        }
        dropCache();
        return found;
    };
    std::vector<std::string> problems = attempt(' ');
    // Zero fill is tried only when blank fill finds problems. If it finds none, the tree is sound
    // and `as` keeps fill 0; otherwise blank fill and its findings stand.
    if (!problems.empty() && attempt(0).empty()) return {};
    as.fill = ' ';
    return problems;
}

// A null `trees` checks every tree. Otherwise only the trees whose header offsets are listed are
// checked, with 0 standing for the tag directory. The pages of the checked trees join the header
// pages for the free-list check.
std::vector<std::string> Cdx::Impl::treeProblems(const std::vector<uint32_t>* trees) {
    std::vector<std::string> problems;
    std::unordered_set<uint32_t> used{0, static_cast<uint32_t>(kPage)};
    for (const Tag& t : tags) {
        used.insert(t.info.headerOffset);
        used.insert(t.info.headerOffset + static_cast<uint32_t>(kPage));
    }
    auto checkOne = [&](const Tag& t, const std::string& name) {
        std::vector<std::string> found;
        try {
            Tag as;
            found = checkTreeOfUnknownType(t, as);
            std::vector<uint32_t> pages;
            std::unordered_set<uint32_t> seen;
            // Collects the pages using the fill that the check chose, so that keys read with zero
            // fill decode here too.
            collectPages(as, as.root, pages, seen, 0);
            dropCache();
            used.insert(pages.begin(), pages.end());
        } catch (const CdxError& e) {
            found.push_back(e.what());
        }
        for (const std::string& p : found)
            problems.push_back(name + p);
    };
    if (!trees || std::find(trees->begin(), trees->end(), 0u) != trees->end())
        checkOne(dir, "tag directory: ");
    for (const Tag& t : tags)
        if (!trees || std::find(trees->begin(), trees->end(), t.info.headerOffset) != trees->end())
            checkOne(t, "tag " + t.info.name + ": ");
    for (const std::string& p : checkFreeList(used))
        problems.push_back(p);
    return problems;
}

} // namespace tp::table
