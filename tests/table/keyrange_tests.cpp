// A key range walked a row at a time, its entries read from the index a part at a time: every
// row whose entry lies in the range once, in the range's own order, whatever the table stands in
// between two parts and whatever another opening changes meanwhile. A walk the file server
// refuses a read (or a damaged index stops) says so, and never ends short as if whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/runtime/text.h"
#include "platform/table/cdx.h"
#include "platform/table/cdx_internal.h"
#include "platform/table/keyrange.h"
#include "platform/table/table.h"
#include "table_test_util.h"
#include "tests/support/casename.h"

using namespace tp;
using namespace tp::table;
using namespace tp::table::testing;

namespace {

// The name of the row that is the `i`th of its group: N0000, N0001, ...
std::string nameOf(int i) {
    std::string digits = std::to_string(i);
    return "N" + std::string(4 - digits.size(), '0') + digits;
}

class RangeWalk : public FolderTest {
protected:
    // Rows 1..`count` in group "A" (names N0000, N0001, ...), then `count` more in group "B";
    // tag GRP on GRP+NAME, tag NAME on NAME.
    void make(int count) {
        ASSERT_TRUE(Table::create("walk", {{"GRP", 'C', 2, 0}, {"NAME", 'C', 10, 0}}));
        Table t;
        ASSERT_TRUE(t.open("walk", {ShareMode::Exclusive, false}));
        for (const char* group : {"A", "B"})
            for (int i = 0; i < count; ++i) {
                ASSERT_TRUE(t.append());
                ASSERT_TRUE(t.fieldPut("GRP", std::string(group)));
                ASSERT_TRUE(t.fieldPut("NAME", nameOf(i)));
            }
        ASSERT_TRUE(
            t.createOrders({{"GRP", "GRP+NAME", "", false, false}, {"NAME", "NAME", "", false, false}}));
        ASSERT_TRUE(t.close());
    }
};

// The names of the rows of group "A", in the walk's order; between two rows the table is moved
// to another order and row, as a caller's work on the row may move it.
std::vector<std::string> walkGroupA(Table& t) {
    std::vector<std::string> names;
    t.setOrder("GRP");
    for (RangeRows rows(t, Value(std::string("A"))); rows.standOnRow(t); rows.next()) {
        names.push_back(trimRight(t.getString("NAME")));
        t.setOrder("NAME");
        t.goBottom();
    }
    return names;
}

TEST_F(RangeWalk, EveryRowOfALongRangeOnceInItsOwnOrder) {
    const int count = static_cast<int>(RangeRows::kPart) * 3 + 5;
    ASSERT_NO_FATAL_FAILURE(make(count));
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back(nameOf(i));

    Table t;
    ASSERT_TRUE(t.open("walk", {ShareMode::Shared, false}));
    EXPECT_EQ(walkGroupA(t), expected);

    // A second entry of the first row, where a later part reads it (the other program left an
    // old key beside the new one): the row comes once, at its first entry.
    {
        Cdx cdx;
        cdx.open(dir_.file("walk.cdx"), true);
        const std::string late = padRight("A", 2) + padRight("N" + std::to_string(count - 2) + "Z", 10);
        ASSERT_TRUE(cdx.insertKey(static_cast<size_t>(cdx.findTag("GRP")), late, 1));
        cdx.close();
    }
    Table again;
    ASSERT_TRUE(again.open("walk", {ShareMode::Shared, false}));
    EXPECT_EQ(walkGroupA(again), expected);
}

// Another opening removes the entry the walk read last, and one of the next part's, between two
// parts: the walk goes on at the entry after it, and reads no row twice.
TEST_F(RangeWalk, AnEntryRemovedBetweenTwoPartsLosesNoOtherRow) {
    const int count = static_cast<int>(RangeRows::kPart) * 2;
    ASSERT_NO_FATAL_FAILURE(make(count));
    Table t, other;
    ASSERT_TRUE(t.open("walk", {ShareMode::Shared, false}));
    ASSERT_TRUE(other.open("walk", {ShareMode::Shared, false}));
    t.setOrder("GRP");
    std::vector<std::string> names;
    const long lastOfPart = static_cast<long>(RangeRows::kPart);
    for (RangeRows rows(t, Value(std::string("A"))); rows.standOnRow(t); rows.next()) {
        names.push_back(trimRight(t.getString("NAME")));
        if (t.recNo() != lastOfPart) continue;
        for (const long moved : {lastOfPart, lastOfPart + 3}) {
            ASSERT_TRUE(other.goTo(moved));
            ASSERT_TRUE(other.rlock());
            ASSERT_TRUE(other.fieldPut("GRP", std::string("C")));
            ASSERT_TRUE(other.commit());
            ASSERT_TRUE(other.unlock());
        }
    }
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i)
        if (i != lastOfPart + 2) expected.push_back(nameOf(i));
    EXPECT_EQ(names, expected);
}

} // namespace

namespace {

// What a walk read before it ended: the record numbers it stood on, and whether it said it could
// not read on (with the driver's words for why).
struct Walked {
    std::vector<long> recnos;
    bool failed = false;
    std::string why;
};

// The whole table in its current order, a skip at a time. A skip that cannot read stays on the
// row it stood on, short of the end.
Walked skipWalk(Table& t) {
    Walked w;
    if (!t.goTop()) return {{}, true, t.errorText()};
    while (!t.eof()) {
        const long at = t.recNo();
        w.recnos.push_back(at);
        if (t.skip()) continue;
        w.failed = true;
        w.why = t.errorText();
        EXPECT_FALSE(t.eof()) << "a row that could not be read taken for the end";
        EXPECT_EQ(t.recNo(), at);
        break;
    }
    return w;
}

// Group "A" of tag GRP through RangeRows.
Walked rangeWalk(Table& t) {
    Walked w;
    t.setOrder("GRP");
    RangeRows rows(t, Value(std::string("A")));
    for (; rows.standOnRow(t); rows.next())
        w.recnos.push_back(t.recNo());
    w.failed = rows.failed();
    w.why = rows.whyFailed();
    EXPECT_FALSE(w.failed && rows.atEnd());
    return w;
}

struct RefusedRead {
    const char* what;
    ShareMode mode;
    const char* order; // empty: natural order
    Walked (*walk)(Table&);
    bool remote; // every read a call, the index's too, as on a file server
};

void PrintTo(const RefusedRead& c, std::ostream* os) {
    *os << c.what;
}

class RefusedReads : public RangeWalk, public ::testing::WithParamInterface<RefusedRead> {
protected:
    void TearDown() override {
        File::failReadsAfter(0);
        File::setTreatAsRemote(false);
        RangeWalk::TearDown();
    }
};

// The file server refuses each read of the walk in turn, and every one after it (as a server that
// drops a connection does): the walk ends whole and right, or it says it could not read and what
// it read is the start of the whole, never a shorter list given as whole.
TEST_P(RefusedReads, EveryReadRefusedInTurnEndsTheWalkSayingSoNeverShort) {
    const RefusedRead& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make(static_cast<int>(RangeRows::kPart) + 10));
    File::setTreatAsRemote(c.remote);
    // Each walk on an opening of its own, made before the fault: what an opening keeps (rows read
    // ahead, index pages) would spare a walk the reads to refuse.
    const auto walk = [&c](long refused) {
        Table t;
        EXPECT_TRUE(t.open("walk", {c.mode, true}));
        EXPECT_TRUE(t.setOrder(c.order));
        File::failReadsAfter(refused);
        const Walked w = c.walk(t);
        File::failReadsAfter(0);
        return w;
    };
    const Walked whole = walk(0);
    ASSERT_FALSE(whole.failed) << whole.why;
    ASSERT_GT(whole.recnos.size(), RangeRows::kPart);
    int failures = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 5000);
        SCOPED_TRACE("read " + std::to_string(n) + " refused");
        const Walked w = walk(n);
        if (!w.failed) {
            // The walk made fewer reads than n: it is whole, and so is every walk after it.
            EXPECT_EQ(w.recnos, whole.recnos);
            break;
        }
        ++failures;
        EXPECT_NE(w.why.find("Input/output error"), std::string::npos) << w.why;
        // What it read is the start of the whole (all of it, where only the end could not be
        // told: a walk cannot know there is no row after the one it could not read past).
        ASSERT_LE(w.recnos.size(), whole.recnos.size());
        EXPECT_TRUE(std::equal(w.recnos.begin(), w.recnos.end(), whole.recnos.begin()));
    }
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, RefusedReads,
    ::testing::Values(
        RefusedRead{"skips in file order, shared", ShareMode::Shared, "", skipWalk, false},
        RefusedRead{"skips in an index order, shared", ShareMode::Shared, "NAME", skipWalk, true},
        RefusedRead{"a key range, shared", ShareMode::Shared, "GRP", rangeWalk, false},
        RefusedRead{"a key range, its index read by calls", ShareMode::Shared, "GRP", rangeWalk, true}),
    [](const ::testing::TestParamInfo<RefusedRead>& info) { return tp::test::caseName(info.param.what); });

// Writes the tag at `header` anew as a tree of one entry a leaf, every entry of a row past `last`
// made one of row `to` in its leaf: the pages a damaged index can hold, which no writer makes (a
// page never holds one entry twice, a build drops repeated entries, an insert refuses them). The
// levels above name each leaf by its entry as it was, so that every page still reads as sound.
// The new pages go past the file's end; the old ones are left unused.
void oneEntryALeaf(const std::string& path, uint32_t header, uint32_t last, uint32_t to) {
    std::string bytes = readFile(path);
    auto at = [&bytes](size_t i) { return reinterpret_cast<uint8_t*>(bytes.data() + i); };
    const size_t keyLength = cdx::le16(at(header + 12));
    struct Entry {
        std::string key;
        uint32_t recno; // as the leaf holds it
        uint32_t named; // as the level above names it
    };
    std::vector<Entry> entries;
    for (std::vector<uint32_t> level{cdx::le32(at(header))}; !level.empty();) {
        std::vector<uint32_t> below;
        for (const uint32_t off : level) {
            const cdx::NodePtr node = cdx::decodeNode(at(off), off, keyLength, ' ');
            below.insert(below.end(), node->kids.begin(), node->kids.end());
            for (size_t i = 0; node->leaf() && i < node->size(); ++i)
                entries.push_back(
                    {std::string(reinterpret_cast<const char*>(node->keys.data()) + i * keyLength, keyLength),
                     node->recs[i] > last ? to : node->recs[i], node->recs[i]});
        }
        level = below;
    }
    // A node's page and its last entry, which the level above names it by.
    struct Page {
        uint32_t off;
        std::string key;
        uint32_t recno;
    };
    auto newPage = [&bytes] {
        const auto off = static_cast<uint32_t>((bytes.size() + cdx::kPage - 1) / cdx::kPage * cdx::kPage);
        bytes.resize(off + cdx::kPage, '\0');
        return off;
    };
    // Puts the nodes of one level into their pages, each linked to its siblings.
    auto link = [&](std::vector<cdx::Node>& nodes, std::vector<Page>& pages, bool leaves) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].left = i > 0 ? pages[i - 1].off : cdx::kNone;
            nodes[i].right = i + 1 < nodes.size() ? pages[i + 1].off : cdx::kNone;
            if (nodes.size() == 1) nodes[i].attr |= cdx::kNodeRoot;
            if (leaves)
                cdx::encodeLeaf(nodes[i], keyLength, ' ', at(pages[i].off));
            else
                cdx::encodeInterior(nodes[i], keyLength, at(pages[i].off));
        }
    };
    std::vector<cdx::Node> nodes;
    std::vector<Page> pages;
    for (const Entry& e : entries) {
        cdx::Node leaf;
        leaf.attr = cdx::kNodeLeaf;
        leaf.keyLen = keyLength;
        leaf.keys.assign(e.key.begin(), e.key.end());
        leaf.recs = {e.recno};
        nodes.push_back(std::move(leaf));
        pages.push_back({newPage(), e.key, e.named});
    }
    link(nodes, pages, true);
    while (pages.size() > 1) {
        std::vector<cdx::Node> upper;
        std::vector<Page> upperPages;
        // Sixteen children a node: well within an interior page of these keys.
        for (size_t first = 0; first < pages.size(); first += 16) {
            cdx::Node node;
            node.keyLen = keyLength;
            for (size_t i = first; i < std::min(pages.size(), first + 16); ++i) {
                node.keys.insert(node.keys.end(), pages[i].key.begin(), pages[i].key.end());
                node.recs.push_back(pages[i].recno);
                node.kids.push_back(pages[i].off);
            }
            upperPages.push_back({newPage(), pages[std::min(pages.size(), first + 16) - 1].key,
                                  pages[std::min(pages.size(), first + 16) - 1].recno});
            upper.push_back(std::move(node));
        }
        link(upper, upperPages, false);
        pages = std::move(upperPages);
    }
    cdx::putLe32(at(header), pages.front().off);
    writeFile(path, bytes);
}

// A damaged tag that holds one entry (key and row) more times than a part reads: a walk that went
// on from the entry read last would read the same part for ever. It ends, saying the index is
// damaged, and what it read is the start of the range.
TEST_F(RangeWalk, AnEntryHeldMoreTimesThanAPartReadsEndsTheWalkSayingTheIndexIsDamaged) {
    ASSERT_NO_FATAL_FAILURE(make(3));
    {
        // Row 2's entry, and as many more of its key as a part reads, for rows the table does not
        // have; then those rows made row 2.
        Table keys;
        ASSERT_TRUE(keys.open("walk", {ShareMode::Exclusive, false}));
        const int tag = keys.orderPos("GRP");
        const long rows = keys.lastRec();
        std::vector<std::string> rowKeys;
        for (long r = 1; r <= rows; ++r)
            rowKeys.push_back(keys.expectedKey(tag, r).value_or(std::string()));
        ASSERT_TRUE(keys.close());
        KeyBatch batch(rowKeys.front().size());
        for (size_t r = 0; r < rowKeys.size(); ++r)
            batch.add(rowKeys[r], static_cast<uint32_t>(r + 1));
        for (uint32_t extra = 1; extra <= RangeRows::kPart; ++extra)
            batch.add(rowKeys[1], static_cast<uint32_t>(rows) + extra);
        Cdx cdx;
        cdx.open(dir_.file("walk.cdx"), false);
        cdx.addTag(TagSpec{"GRP", "GRP+NAME", "", KeyType::Character, rowKeys.front().size()}, batch);
        const uint32_t header = cdx.tag(static_cast<size_t>(cdx.findTag("GRP"))).headerOffset;
        cdx.close();
        oneEntryALeaf(dir_.file("walk.cdx"), header, static_cast<uint32_t>(rows), 2);
    }
    Table t;
    ASSERT_TRUE(t.open("walk", {ShareMode::Shared, false}));
    const Walked w = rangeWalk(t);
    EXPECT_TRUE(w.failed);
    EXPECT_NE(w.why.find("corrupt index"), std::string::npos) << w.why;
    const std::vector<long> range{1, 2, 3};
    ASSERT_LT(w.recnos.size(), range.size());
    EXPECT_TRUE(std::equal(w.recnos.begin(), w.recnos.end(), range.begin()));
}

// A move reads and writes nothing: with a change not yet written it is refused, standing where it
// stood, and the change's commit writes it.
TEST_F(RangeWalk, AMoveWithAChangeNotYetWrittenIsRefusedAndItsCommitWritesIt) {
    ASSERT_NO_FATAL_FAILURE(make(3));
    const std::function<bool(Table&)> moves[] = {
        [](Table& t) { return t.goTop(); },
        [](Table& t) { return t.goBottom(); },
        [](Table& t) { return t.goTo(3); },
        [](Table& t) { return t.skip(); },
        [](Table& t) { return t.skip(-1); },
        [](Table& t) { return t.setOrder("NAME"); },
        [](Table& t) { return t.seek(Value(std::string("A"))); },
    };
    int i = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE("move " + std::to_string(++i));
        Table t;
        ASSERT_TRUE(t.open("walk", {ShareMode::Shared, false}));
        ASSERT_TRUE(t.setOrder("GRP"));
        ASSERT_TRUE(t.goTo(2));
        ASSERT_TRUE(t.rlock());
        const std::string name = "M" + std::to_string(i);
        ASSERT_TRUE(t.fieldPut("NAME", name));
        EXPECT_FALSE(move(t));
        EXPECT_EQ(t.status(), Status::BadArgument);
        EXPECT_EQ(t.recNo(), 2);
        EXPECT_EQ(trimRight(t.getString("NAME")), name);
        ASSERT_TRUE(t.commit()) << t.errorText();
        EXPECT_TRUE(t.unlock());
        Table other;
        ASSERT_TRUE(other.open("walk", {ShareMode::Shared, true}));
        ASSERT_TRUE(other.goTo(2));
        EXPECT_EQ(trimRight(other.getString("NAME")), name);
    }
}

} // namespace
